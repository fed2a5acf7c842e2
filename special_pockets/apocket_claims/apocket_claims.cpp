/*
 * Keeps the special-pocket results in two separate stores, face tokens and pocket records; nothing
 * here ties one to the other, so the caller must register a pocket's tokens and its record in
 * separate calls.
 */
#include "special_pockets/apocket_claims.h"

#include "store/face_registry.h"

namespace kelvane {

namespace {

class ApocketClaimsModule : public ApocketClaims {
 public:
  using ApocketClaims::ApocketClaims;

  void register_faces(const std::vector<std::string>& tokens) override {
    // The survey hands over every face of a pocket; none is filtered here, as island_claims does.
    for (const auto& token : tokens) registered_faces_.claim(token);
  }
  bool is_registered(const std::string& token) const override { return registered_faces_.is_used(token); }
  std::set<std::string> get_all_registered() const override { return registered_faces_.get_used_tokens(); }

  // A null pointer is stored like any other, so readers must test each entry before using it.
  void register_apocket_data(ApocketRecordPtr data) override { apocket_data_.push_back(std::move(data)); }
  std::vector<ApocketRecordPtr> get_apocket_data() const override { return apocket_data_; }

  // Both stores are emptied together, so no token outlasts the record it was registered with.
  void clear_registry() override {
    registered_faces_.clear();
    apocket_data_.clear();
  }
  std::size_t count() const override { return registered_faces_.count(); }

 private:
  FaceRegistry registered_faces_;
  std::vector<ApocketRecordPtr> apocket_data_;
};

}  // namespace

}  // namespace kelvane

KELVANE_MODULE(kelvane::ApocketClaimsModule)
