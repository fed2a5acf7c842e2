// Face heights in setup coordinates and the room an island leaves on its floor, as the island and finish
// agents name them.
#include "core/shared/face_heights.h"
#include "core/finish/finish.h"
#include "core/shared/island_scan.h"

namespace kelvane::core::finish {

std::pair<double, double> _island_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                       const host::Matrix3D& pt_transform) {
  return face_z_range_wcs(face, pt_transform);
}

std::tuple<double, double, double> _finish_get_face_z_range_wcs_tuple(const host::Ptr<host::BRepFace>& face,
                                                                      const host::Matrix3D& pt_transform) {
  const auto [min_z, max_z] = face_z_range_wcs(face, pt_transform);
  // The middle lies halfway between the extreme vertices, whatever the face's shape: 1.0 and 3.0
  // give (2.0, 1.0, 3.0). Without vertices the two markers cancel to 0.0, so that case shows only
  // in a lowest value above the highest.
  return {(min_z + max_z) / 2.0, min_z, max_z};
}

double _island_get_min_gap_on_floor(const host::Ptr<host::Application>& /*app*/,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& floor_face) {
  // The floor face goes along with the loop, so the caller need not gather the other loops.
  return island_gap_on_floor(target_loop, floor_face);
}

double _finish_get_min_gap_on_floor(const host::Ptr<host::Application>& /*app*/,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& /*floor_face*/,
                                    const std::vector<host::Ptr<host::BRepLoop>>& all_loops) {
  // Here the caller's list decides what counts as a neighbour: a loop left out of it cannot narrow
  // the gap.
  return island_gap_among(target_loop, all_loops);
}

}  // namespace kelvane::core::finish
