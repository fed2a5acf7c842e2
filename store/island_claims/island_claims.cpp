#include "store/island_claims.h"

#include "special_pockets/apocket_claims.h"

namespace kelvane {

namespace {

class IslandClaimsModule : public IslandClaims {
 public:
  using IslandClaims::IslandClaims;

  FaceRegistry& get_global_registry() override { return global_registry_; }
  void clear_global_registry() override { global_registry_.clear(); }
  void register_island_faces(const std::vector<std::string>& face_tokens) override {
    global_registry_.register_tokens(face_tokens);
  }

  std::set<std::string> special_pocket_tokens() override {
    try {
      host::ModuleLoader& modules = host::loader();
      // The package member is the instance the survey fills; a plain-name copy is a second, separate module.
      host::Ptr<host::Module> found = modules.loaded("pocketing.apocket_claims");
      if (!found) found = modules.loaded("apocket_claims");
      host::Ptr<ApocketClaims> claims = found ? std::dynamic_pointer_cast<ApocketClaims>(found)
                                              : modules.loadAs<ApocketClaims>("pocketing.apocket_claims");
      if (claims) return claims->get_all_registered();
    } catch (...) {
      // Without the special-pocket registry, pockets are filtered by island claims alone.
    }
    return {};
  }

 private:
  FaceRegistry global_registry_;
};

}  // namespace

}  // namespace kelvane

KELVANE_MODULE(kelvane::IslandClaimsModule)
