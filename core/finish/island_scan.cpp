// The island finish's island scan (the shared one) and the finish family's simpler scan: island loops by their
// partner faces, with the gaps between the islands of a floor.
#include "core/shared/island_scan.h"
#include "core/finish/finish.h"
#include "core/shared/face_heights.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

namespace {

// Strict margin between a floor's top and a neighbour's top, in the unit of the face heights: over
// a floor at 1.00, a neighbour at 1.005 counts as level and one at 1.02 as an island.
constexpr double kRise = 0.01;

}  // namespace

IslandScan _island_scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                                const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  return scan_islands(models, setup_z_axis, pt_transform, vec_transform);
}

FinishIslandScan _finish_scan_islands(const host::Ptr<host::ObjectCollection>& models,
                                      const host::Vector3D& setup_z_axis, const host::Matrix3D& pt_transform,
                                      const host::Matrix3D& /*vec_transform*/) {
  FinishIslandScan scan;
  auto app = host::Application::get();
  for (const auto& body : _finish_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (!is_up_facing_plane(face, setup_z_axis)) continue;
      std::vector<host::Ptr<host::BRepLoop>> island_loops;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        // One higher neighbour is enough to make the inner loop an island. The break keeps the
        // loop from entering the list once per rising edge. A hole whose walls end at the floor's
        // level adds nothing.
        for (const auto& co : loop->coEdges()) {
          // An edge without a partner has no face across it to compare, so it is passed over
          // before `require` sees it.
          if (!co->partner()) continue;
          auto neighbour = require(face_across(co), "face");
          const double floor_top = std::get<2>(_finish_get_face_z_range_wcs_tuple(face, pt_transform));
          const double neighbour_top = std::get<2>(_finish_get_face_z_range_wcs_tuple(neighbour, pt_transform));
          if (neighbour_top > floor_top + kRise) {
            island_loops.push_back(loop);
            break;
          }
        }
      }
      // Gaps wait until the floor's list is complete, because each gap call takes all the island
      // loops of that floor.
      for (const auto& loop : island_loops) {
        const double gap = _finish_get_min_gap_on_floor(app, loop, face, island_loops);
        // The size before the insert serves as a running key across all floors and bodies: two
        // islands on one floor and one on the next get 0, 1 and 2.
        const int index = static_cast<int>(scan.face_gap_map.size());
        scan.face_gap_map[index] = gap;
        // Every island sets the same key, so `groups` stays empty only when no island was found.
        scan.groups[1] = true;
      }
    }
  }
  return scan;
}

}  // namespace kelvane::core::finish
