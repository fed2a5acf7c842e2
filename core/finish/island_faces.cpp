// The faces of one island (the shared climb) and the highest point over a set of faces.
#include "core/finish/finish.h"
#include "core/shared/island_scan.h"

namespace kelvane::core::finish {

IslandFaceSet _island_collect_all_faces(const host::Ptr<host::BRepFace>& floor_face,
                                        const host::Ptr<host::BRepLoop>& loop, double floor_z,
                                        const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  return collect_island_faces(floor_face, loop, floor_z, pt_transform, vec_transform);
}

double _island_calc_faces_max_z(const std::vector<host::Ptr<host::BRepFace>>& faces,
                                const host::Matrix3D& pt_transform) {
  double max_z = -99999.0;
  for (const auto& face : faces) {
    // A face whose height the host cannot give adds none: the group's other faces still give its top.
    try {
      const double top = _island_get_face_z_range_wcs(face, pt_transform).second;
      if (top > max_z) max_z = top;
    } catch (const std::exception&) {
    }
  }
  return max_z;
}

}  // namespace kelvane::core::finish
