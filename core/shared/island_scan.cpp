// The islands of the setup's models: every inner loop of an up-facing floor that bounds a boss, filed under
// its height and base lift with the narrowest gap around it.
#include "core/shared/island_scan.h"

#include <cmath>
#include <set>

#include "common/rounding.h"
#include "core/shared/face_heights.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core {

// Turns the inner loops of up-facing planes into islands and merges those with equal keys into
// groups. scan_islands climbs a loop into faces, drops it when no vertical wall is found or its
// top cannot be reached, and files the rest under rounded heights. island_top_face supplies the
// face for that reach test: the first up-facing plane within 0.01 cm of max_z, else the face with
// the highest top. The map holds indices into the groups, and the token sets and gap flags run
// parallel to them, so a new group must extend all of them together.
host::Ptr<host::BRepFace> island_top_face(const IslandFaceSet& island, const host::Vector3D& setup_z_axis,
                                          const host::Matrix3D& pt_transform) {
  constexpr double kLevel = 0.01;
  host::Ptr<host::BRepFace> highest;
  double highest_z = kNoHeight;
  for (const auto& face : island.all_faces) {
    const double top = face_z_range_wcs(face, pt_transform).second;
    if (is_up_facing_plane(face, setup_z_axis) && std::abs(top - island.max_z) <= kLevel) return face;
    if (!highest || top > highest_z) {
      highest = face;
      highest_z = top;
    }
  }
  return highest;
}

IslandScan scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                        const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  IslandScan scan;
  std::map<IslandGroupKey, size_t> group_of;
  std::vector<std::set<std::string>> group_tokens;
  std::vector<bool> has_gap;
  for (const auto& body : bodies_of(models, false)) {
    for (const auto& face : body->faces()) {
      if (!is_up_facing_plane(face, setup_z_axis)) continue;
      const auto [floor_min_z, floor_max_z] = face_z_range_wcs(face, pt_transform);
      const double floor_z = (floor_min_z + floor_max_z) / 2.0;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        const IslandFaceSet island = collect_island_faces(face, loop, floor_z, pt_transform, vec_transform);
        // A loop around a hole comes back with the flag false and ends here. This has to precede
        // the reach test: an empty set has a null top face, which face_is_reachable would let
        // through.
        if (!island.has_vertical_wall || island.all_faces.empty()) continue;
        if (!face_is_reachable(island_top_face(island, setup_z_axis, pt_transform), setup_z_axis)) continue;
        const double total_height = island.max_z - floor_z;
        const double base_lift = island.base_lift_z > floor_z ? island.base_lift_z - floor_z : 0.0;
        // Centimetres become millimetres before rounding. A top at 3.5 over a floor at 1.0, with
        // walls starting at 1.2, gives the key (25, 2, 10).
        const IslandGroupKey key{kelvane::round_half_even(total_height * 10, 4),
                                 kelvane::round_half_even(base_lift * 10, 4),
                                 kelvane::round_half_even(floor_z * 10, 4)};
        // The size is read before the group is appended, so it is the index the new group will
        // take; a key already present keeps its old index.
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
        // Bound after the append above, which may move the groups in memory and would leave an
        // earlier reference dangling.
        IslandGroup& group = scan.groups[index].second;
        // A face of the island no vertical tool gets to (text cut into its side, a face under an overhang) is
        // no part of what the island operations machine.
        for (const auto& f : island.all_faces)
          if (face_is_reachable(f, setup_z_axis) && group_tokens[index].insert(f->entityToken()).second)
            group.all_faces.push_back(f);
        if (island.max_z > group.max_z) group.max_z = island.max_z;
        const double gap = island_gap_on_floor(loop, face);
        // The first island's gap is taken as it is, later ones only when not wider: 1.2 followed
        // by 0.8 leaves 0.8.
        group.gap = has_gap[index] && group.gap < gap ? group.gap : gap;
        has_gap[index] = true;
      }
    }
  }
  return scan;
}

}  // namespace kelvane::core
