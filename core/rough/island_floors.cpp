// The island floors and face heights of the shared toolkit, as the rough agent names them.
#include "core/rough/rough.h"
#include "core/shared/face_heights.h"

namespace kelvane::core::rough {

std::pair<double, double> _rough_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                      const host::Matrix3D& pt_transform) {
  return face_z_range_wcs(face, pt_transform);
}

std::vector<IslandFloor> _rough_scan_island_floors(const host::Ptr<host::ObjectCollection>& models,
                                                   const host::Vector3D& setup_z_axis,
                                                   const host::Matrix3D& pt_transform,
                                                   const host::Matrix3D& /*vec_transform*/) {
  return scan_island_floors(models, setup_z_axis, pt_transform);
}

}  // namespace kelvane::core::rough
