// Island floors: up-facing planes with at least one island standing on an inner loop.
#include "core/shared/island_floors.h"

#include "common/rounding.h"
#include "core/shared/face_heights.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Picks out the up-facing planes of the models' bodies that carry an island, and records their
// level, depth and narrowest gap. A face has to pass the plane test, the island test and the
// upward ray before its gap is measured. Levels are Z after pt_transform, while the plane and ray
// tests take the untransformed face with setup_z_axis, so that axis must be given in model
// coordinates.
constexpr double kRise = 0.01;

bool has_real_island(const host::Ptr<host::BRepFace>& face, double floor_z, const host::Matrix3D& pt_transform) {
  const std::string token = face->entityToken();
  for (const auto& loop : face->loops()) {
    if (loop->isOuter()) continue;
    for (const auto& co : loop->coEdges()) {
      for (const auto& adj : edge_of(co)->faces()) {
        if (adj->entityToken() == token) continue;
        // A hole's wall ends at the floor and does not count. On a floor at 2.0, a neighbour
        // topping out at 2.5 makes an island, one at 2.005 does not.
        if (face_z_range_wcs(adj, pt_transform).second > floor_z + kRise) return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<IslandFloor> scan_island_floors(const host::Ptr<host::ObjectCollection>& models,
                                            const host::Vector3D& setup_z_axis, const host::Matrix3D& pt_transform) {
  const auto bodies = bodies_of(models, false);
  auto app = host::Application::get();
  const double model_top_z = models_top(bodies, pt_transform);
  std::vector<IslandFloor> floors;
  for (const auto& body : bodies) {
    for (const auto& face : body->faces()) {
      if (!is_up_facing_plane(face, setup_z_axis)) continue;
      const auto [min_z, max_z] = face_z_range_wcs(face, pt_transform);
      const double floor_z = (min_z + max_z) / 2.0;
      if (!has_real_island(face, floor_z, pt_transform)) continue;
      if (!floor_is_reachable(face, setup_z_axis, body)) continue;
      IslandFloor floor;
      floor.face = face;
      floor.z_level = kelvane::round_half_even(floor_z, 4);
      // Measured from the rounded level and from the top of all bodies together: a floor at
      // 1.99996 under a top of 5.0 gets level 2.0 and depth 3.0, even when its own body is lower.
      floor.depth = model_top_z - floor.z_level;
      floor.critical_gap = _shared_get_floor_critical_gap(app, face, pt_transform);
      floors.push_back(std::move(floor));
    }
  }
  return floors;
}

}  // namespace kelvane::core
