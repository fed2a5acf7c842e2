#include "common/hole_cone.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

const std::set<std::string>& FreeformMillModule::_build_surface_blacklist(const ModelsPtr& models,
                                                                          const host::Vector3D& z_axis) {
  SURFACE_BLACKLIST = {};
  for (const auto& face : all_faces_of(models)) {
    try {
      if (!face) continue;
      const std::string token = face->entityToken();
      if (_is_undercut(face, z_axis) || slope_above(_calculate_slope(face, z_axis), NEAR_VERTICAL)) {
        SURFACE_BLACKLIST.insert(token);
        continue;
      }
      auto geom = face->geometry();
      if (geom && geom->surfaceType() == host::SurfaceTypes::CylinderSurfaceType &&
          (_is_vertical_cylinder(face, z_axis) || _is_cylinder_hole(face, z_axis)))
        SURFACE_BLACKLIST.insert(token);
      // A hole's chamfer or drill point is cut by the hole's own operations.
      if (geom && geom->surfaceType() == host::SurfaceTypes::ConeSurfaceType &&
          kelvane::is_hole_cone(face, VEC_TRANSFORM))
        SURFACE_BLACKLIST.insert(token);
    } catch (...) {
      // A face the host cannot read is left to the strategies' own tests.
    }
  }
  return SURFACE_BLACKLIST;
}

void FreeformMillModule::use_setup_blacklist(const ModelsPtr& models, const host::Vector3D& z_axis,
                                             const std::optional<std::set<std::string>>& /*survey_blacklist*/) {
  // The survey's small fillets and chamfers stay candidates: a pocket's small floor round gets no other
  // operation that can form it, and a round left out splits the walls it joins into single-face groups.
  _build_surface_blacklist(models, z_axis);
}

bool FreeformMillModule::_is_surface_blacklisted(const FacePtr& face) const {
  try {
    return face && SURFACE_BLACKLIST.count(face->entityToken()) > 0;
  } catch (...) {
    // A face whose token the host cannot read (a HostError, a gone face) is not on the blacklist.
    return false;
  }
}

Faces FreeformMillModule::unblacklisted_faces_of(const ModelsPtr& models) const {
  return _filter_blacklisted_surfaces(all_faces_of(models));
}

Faces FreeformMillModule::_filter_blacklisted_surfaces(const Faces& faces) const {
  Faces out;
  for (const auto& face : faces)
    if (!_is_surface_blacklisted(face)) out.push_back(face);
  return out;
}

}  // namespace kelvane::freeform
