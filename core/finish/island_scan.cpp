// The islands of the setup's models: every inner loop of an up-facing floor that bounds a boss, filed under
// its height and base lift with the narrowest gap around it; and the finish family's simpler scan.
#include <map>
#include <set>

#include "common/rounding.h"
#include "core/finish/finish.h"
#include "core/shared/walk.h"

namespace core::finish {

namespace {

constexpr double kUpFacing = 0.9999;
constexpr double kRise = 0.01;

// A planar face whose normal at its pointOnFace (model space, as the host gives it) lies along the setup Z.
bool is_floor_face(const host::Ptr<host::BRepFace>& face, const host::Vector3D& setup_z_axis) {
  if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) return false;
  return normal_at_point_on_face(face).dotProduct(setup_z_axis) >= kUpFacing;
}

}  // namespace

IslandScan _island_scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                                const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  IslandScan scan;
  auto app = host::Application::get();
  std::map<IslandGroupKey, size_t> group_of;
  std::vector<std::set<std::string>> group_tokens;
  std::vector<bool> has_gap;
  for (const auto& body : _island_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (!is_floor_face(face, setup_z_axis)) continue;
      const auto [floor_min_z, floor_max_z] = _island_get_face_z_range_wcs(face, pt_transform);
      const double floor_z = (floor_min_z + floor_max_z) / 2.0;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        const IslandFaceSet island = _island_collect_all_faces(face, loop, floor_z, pt_transform, vec_transform);
        if (!island.has_vertical_wall || island.all_faces.empty()) continue;
        const double total_height = island.max_z - floor_z;
        const double base_lift = island.base_lift_z > floor_z ? island.base_lift_z - floor_z : 0.0;
        const IslandGroupKey key{kelvane::round_half_even(total_height * 10, 4),
                                 kelvane::round_half_even(base_lift * 10, 4), kelvane::round_half_even(floor_z * 10, 4)};
        auto [slot, is_new] = group_of.try_emplace(key, scan.groups.size());
        if (is_new) {
          IslandGroup group;
          group.floor_z = floor_z;
          group.max_z = island.max_z;
          group.base_lift_mm = std::get<1>(key);
          group.total_h_mm = std::get<0>(key);
          scan.groups.emplace_back(key, std::move(group));
          group_tokens.emplace_back();
          has_gap.push_back(false);
        }
        const size_t index = slot->second;
        IslandGroup& group = scan.groups[index].second;
        for (const auto& f : island.all_faces)
          if (group_tokens[index].insert(f->entityToken()).second) group.all_faces.push_back(f);
        if (island.max_z > group.max_z) group.max_z = island.max_z;
        const double gap = _island_get_min_gap_on_floor(app, loop, face);
        group.gap = has_gap[index] && group.gap < gap ? group.gap : gap;
        has_gap[index] = true;
      }
    }
  }
  return scan;
}

FinishIslandScan _finish_scan_islands(const host::Ptr<host::ObjectCollection>& models,
                                      const host::Vector3D& setup_z_axis, const host::Matrix3D& pt_transform,
                                      const host::Matrix3D& /*vec_transform*/) {
  FinishIslandScan scan;
  auto app = host::Application::get();
  for (const auto& body : _finish_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (!is_floor_face(face, setup_z_axis)) continue;
      std::vector<host::Ptr<host::BRepLoop>> island_loops;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        for (const auto& co : loop->coEdges()) {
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
      for (const auto& loop : island_loops) {
        const double gap = _finish_get_min_gap_on_floor(app, loop, face, island_loops);
        const int index = static_cast<int>(scan.face_gap_map.size());
        scan.face_gap_map[index] = gap;
        scan.groups[1] = true;
      }
    }
  }
  return scan;
}

}  // namespace core::finish
