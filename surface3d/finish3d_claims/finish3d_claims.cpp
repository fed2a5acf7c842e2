/*
 * Keeps one set of claimed face keys that the finishing strategies test their candidates against
 * and add to. key_of reduces a face or a token to a string, so claiming and testing compare the
 * same thing. The per-strategy methods forward to the shared ones and record no strategy name.
 * Filtering claims nothing, so a strategy must register its faces before the next one filters.
 */
#include "surface3d/finish3d_claims.h"

#include <optional>

#include "host/api/brep.h"

namespace kelvane {

namespace {

// The claim key of an element; none for a null face.
std::optional<std::string> key_of(const FaceOrToken& element) {
  if (const auto* face = std::get_if<host::Ptr<host::BRepFace>>(&element)) {
    if (!*face) return std::nullopt;
    return (*face)->entityToken();
  }
  return std::get<std::string>(element);
}

class Finish3dClaimsModule : public Finish3dClaims {
 public:
  using Finish3dClaims::Finish3dClaims;

  FaceRegistry& get_global_registry() override { return global_registry_; }
  void clear_global_registry() override { global_registry_.clear(); }
  std::size_t get_registered_count() const override { return global_registry_.count(); }

  void register_faces(const std::vector<FaceOrToken>& faces) override {
    for (const auto& element : faces)
      if (auto key = key_of(element)) global_registry_.claim(*key);
  }
  std::vector<FaceOrToken> filter(const std::vector<FaceOrToken>& faces) const override {
    // Faces are tested against the registry and not against each other, so a face listed twice is
    // kept twice.
    std::vector<FaceOrToken> kept;
    for (const auto& element : faces)
      if (!is_used(element)) kept.push_back(element);
    return kept;
  }
  bool is_used(const FaceOrToken& face) const override {
    auto key = key_of(face);
    // A null face has no key and counts as unused, so filter passes it through and its callers
    // must expect it.
    return key && global_registry_.is_used(*key);
  }

  void register_blend_faces(const std::vector<FaceOrToken>& faces) override { register_faces(faces); }
  std::vector<FaceOrToken> filter_blend_faces(const std::vector<FaceOrToken>& faces) const override { return faces; }
  bool is_blend_done(const FaceOrToken& face) const override { return is_used(face); }
  std::vector<FaceOrToken> filter_scallop_faces(const std::vector<FaceOrToken>& faces) const override {
    return filter(faces);
  }
  void register_scallop_faces(const std::vector<FaceOrToken>& faces) override { register_faces(faces); }
  std::vector<FaceOrToken> filter_contour_faces(const std::vector<FaceOrToken>& faces) const override {
    return filter(faces);
  }
  void register_contour_faces(const std::vector<FaceOrToken>& faces) override { register_faces(faces); }
  std::vector<FaceOrToken> filter_parallel_faces(const std::vector<FaceOrToken>& faces) const override {
    return filter(faces);
  }
  void register_parallel_faces(const std::vector<FaceOrToken>& faces) override { register_faces(faces); }

 private:
  // Claims last until clear_global_registry is called or the module goes away, so a new run that
  // must start with free faces has to clear them first. Changes made through the reference from
  // get_global_registry show in every method here.
  FaceRegistry global_registry_;
};

}  // namespace

}  // namespace kelvane

KELVANE_MODULE(kelvane::Finish3dClaimsModule)
