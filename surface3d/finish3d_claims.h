// finish3d_claims (package `surfacing`): how the 3D finishing strategies share out the freeform faces of a
// setup, each face finished by at most one, in the order Blend, Scallop, Contour, Parallel. Priority comes
// from the order of calls alone: each strategy filters out what any earlier one claimed, then claims its own.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "host/api/loader.h"
#include "store/face_registry.h"

namespace host {
class BRepFace;
}

namespace kelvane {

// A face, or an entity token standing for one. A face and its own token are the same claim.
using FaceOrToken = std::variant<host::Ptr<host::BRepFace>, std::string>;

class Finish3dClaims : public host::Module {
 public:
  using host::Module::Module;

  // ---- the registry
  // The module's registry itself.
  virtual FaceRegistry& get_global_registry() = 0;
  virtual void clear_global_registry() = 0;
  // Number of distinct claimed keys.
  virtual std::size_t get_registered_count() const = 0;

  // ---- registry operations on faces or tokens
  // Claims each element's key as it is (a face's token, else the string itself; the empty one too). A null
  // face is skipped. A failure reading a token reaches the caller.
  virtual void register_faces(const std::vector<FaceOrToken>& faces) = 0;
  // The elements whose key is unclaimed, as the same elements in input order.
  virtual std::vector<FaceOrToken> filter(const std::vector<FaceOrToken>& faces) const = 0;
  virtual bool is_used(const FaceOrToken& face) const = 0;

  // ---- per strategy, in priority order
  // Blend claims first and is filtered by nothing.
  virtual void register_blend_faces(const std::vector<FaceOrToken>& faces) = 0;
  virtual std::vector<FaceOrToken> filter_blend_faces(const std::vector<FaceOrToken>& faces) const = 0;
  // True once any strategy claimed the face, not Blend alone.
  virtual bool is_blend_done(const FaceOrToken& face) const = 0;
  virtual std::vector<FaceOrToken> filter_scallop_faces(const std::vector<FaceOrToken>& faces) const = 0;
  virtual void register_scallop_faces(const std::vector<FaceOrToken>& faces) = 0;
  virtual std::vector<FaceOrToken> filter_contour_faces(const std::vector<FaceOrToken>& faces) const = 0;
  virtual void register_contour_faces(const std::vector<FaceOrToken>& faces) = 0;
  virtual std::vector<FaceOrToken> filter_parallel_faces(const std::vector<FaceOrToken>& faces) const = 0;
  virtual void register_parallel_faces(const std::vector<FaceOrToken>& faces) = 0;
};

}  // namespace kelvane
