// Islands standing on up-facing floors, each collected from its footprint loop upward and filed under its
// height and base lift, as the over-island scan needs them.
#include <cmath>
#include <map>
#include <set>

#include "common/rounding.h"
#include "core/pockets/walk.h"
#include "core/rough/faces.h"

namespace core::rough {

namespace {

// Judged at one point of the face, in setup coordinates. 0.0035 (about 0.2 degrees) lets the kernel's
// tolerance on modelled walls through.
constexpr double kVertical = 0.0035;
constexpr double kHorizontal = 0.9999;
constexpr double kLevel = 0.01;
// A hole's wall runs down from the floor; a boss's wall may start a little below it where the floor is rough.
constexpr double kBelowFloor = 0.05;

double z_dot(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& vec_transform) {
  host::Vector3D n = pockets::normal_at_point_on_face(face);
  n.transformBy(vec_transform);
  return std::abs(n.dotProduct(host::Vector3D::create(0, 0, 1)));
}

struct IslandFaceSet {
  std::vector<host::Ptr<host::BRepFace>> all_faces;
  bool has_vertical_wall = false;
  double max_z = 0;
  double base_lift_z = 0;
};

// False when the loop bounds a hole or a recess rather than a boss: its first wall faces into the loop or runs
// down below the floor. A test the host cannot make rejects nothing.
bool bounds_a_boss(const host::Ptr<host::BRepFace>& floor_face, const std::string& floor_token,
                   const host::Ptr<host::BRepEdge>& edge, double floor_z, const host::Matrix3D& pt_transform,
                   const host::Matrix3D& vec_transform) {
  try {
    auto ev = edge->evaluator();
    double sp = 0, ep = 0;
    ev->getParameterExtents(sp, ep);
    const double mid = (sp + ep) / 2.0;
    host::Vector3D tangent;
    ev->getFirstDerivative(mid, tangent);
    host::Vector3D inward = tangent.crossProduct(pockets::normal_at_point_on_face(floor_face));
    inward.normalize();
    host::Point3D mid_pt;
    ev->getPointAtParameter(mid, mid_pt);
    host::Vector3D step = inward.copy();
    step.scaleBy(0.001);
    host::Point3D test_pt = mid_pt.copy();
    test_pt.translateBy(step);
    if (floor_face->isPointOnFace(test_pt)) inward.scaleBy(-1.0);

    host::Ptr<host::BRepFace> first_wall;
    for (const auto& f : edge->faces()) {
      if (f->entityToken() != floor_token) {
        first_wall = f;
        break;
      }
    }
    if (!first_wall) return true;
    host::Vector3D wall_normal = pockets::normal_at_point_on_face(first_wall);
    wall_normal.transformBy(vec_transform);
    host::Vector3D wall_xy = host::Vector3D::create(wall_normal.x, wall_normal.y, 0);
    if (wall_xy.length() <= 0.001) return true;
    wall_xy.normalize();
    host::Vector3D inward_wcs = inward.copy();
    inward_wcs.transformBy(vec_transform);
    inward_wcs.z = 0;
    if (inward_wcs.length() <= 0.001) return true;
    inward_wcs.normalize();
    if (wall_xy.dotProduct(inward_wcs) > 0.1) return false;
    return _rough_get_face_z_range_wcs(first_wall, pt_transform).first >= floor_z - kBelowFloor;
  } catch (const std::exception&) {
    return true;
  }
}

bool is_vertical_face(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& vec_transform) {
  try {
    return z_dot(face, vec_transform) < kVertical;
  } catch (const std::exception&) {
    return false;
  }
}

IslandFaceSet collect_island_faces(const host::Ptr<host::BRepFace>& floor_face, const host::Ptr<host::BRepLoop>& loop,
                                   double floor_z, const host::Matrix3D& pt_transform,
                                   const host::Matrix3D& vec_transform) {
  const IslandFaceSet empty{{}, false, floor_z, floor_z};
  const std::string floor_token = floor_face->entityToken();
  std::set<std::string> collected;
  std::vector<host::Ptr<host::BRepFace>> collected_faces;
  bool has_vertical = false;
  double max_z = floor_z, vertical_wall_min_z = 99999.0;
  auto skip = [&](const host::Ptr<host::BRepFace>& f) {
    const std::string token = f->entityToken();
    return token == floor_token || collected.count(token) != 0;
  };

  for (const auto& co : loop->coEdges()) {
    auto edge = co->edge();
    if (!bounds_a_boss(floor_face, floor_token, edge, floor_z, pt_transform, vec_transform)) return empty;
    for (const auto& adj : edge->faces()) {
      if (skip(adj)) continue;
      std::vector<host::Ptr<host::BRepFace>> to_visit{adj};
      while (!to_visit.empty()) {
        auto current = to_visit.back();
        to_visit.pop_back();
        if (skip(current)) continue;
        const auto [f_min_z, f_max_z] = _rough_get_face_z_range_wcs(current, pt_transform);
        if (f_max_z < floor_z - kLevel) continue;
        collected.insert(current->entityToken());
        collected_faces.push_back(current);
        if (f_max_z > max_z) max_z = f_max_z;
        if (is_vertical_face(current, vec_transform)) {
          has_vertical = true;
          if (f_min_z < vertical_wall_min_z) vertical_wall_min_z = f_min_z;
        }
        for (const auto& f_edge : current->edges()) {
          for (const auto& neighbour : f_edge->faces()) {
            if (skip(neighbour)) continue;
            // A level face with loops of its own is another floor (or a top with a hole): not this island.
            try {
              if (z_dot(neighbour, vec_transform) > kHorizontal && neighbour->loops().size() > 1) continue;
              if (_rough_get_face_z_range_wcs(neighbour, pt_transform).second > floor_z - kLevel)
                to_visit.push_back(neighbour);
            } catch (const std::exception&) {
            }
          }
        }
      }
    }
  }

  IslandFaceSet result{collected_faces, has_vertical, max_z, floor_z};
  if (has_vertical) {
    // Base fillets and chamfers belong to the floor's finishing, not to the island's.
    result.all_faces.clear();
    for (const auto& f : collected_faces) {
      const bool starts_from_floor = std::abs(_rough_get_face_z_range_wcs(f, pt_transform).first - floor_z) < kBelowFloor;
      if (starts_from_floor && !is_vertical_face(f, vec_transform)) continue;
      result.all_faces.push_back(f);
    }
    if (vertical_wall_min_z < 99999.0 && vertical_wall_min_z > floor_z + kLevel) result.base_lift_z = vertical_wall_min_z;
  }
  return result;
}

}  // namespace

IslandScan _island_scan_islands(const host::Ptr<host::ObjectCollection>& models, const host::Vector3D& setup_z_axis,
                                const host::Matrix3D& pt_transform, const host::Matrix3D& vec_transform) {
  IslandScan scan;
  std::map<IslandGroupKey, size_t> group_of;
  std::vector<std::set<std::string>> group_tokens;  // the tokens of each group's faces
  for (const auto& body : _rough_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (!detail::is_up_facing_plane(face, setup_z_axis)) continue;
      const auto [floor_min_z, floor_max_z] = _rough_get_face_z_range_wcs(face, pt_transform);
      const double floor_z = (floor_min_z + floor_max_z) / 2.0;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        const IslandFaceSet island = collect_island_faces(face, loop, floor_z, pt_transform, vec_transform);
        if (!island.has_vertical_wall || island.all_faces.empty()) continue;
        const double total_height = island.max_z - floor_z;
        const double base_lift = island.base_lift_z > floor_z ? island.base_lift_z - floor_z : 0.0;
        const IslandGroupKey key{kelvane::round_half_even(total_height * 10, 4),
                                 kelvane::round_half_even(base_lift * 10, 4)};
        auto [slot, is_new] = group_of.try_emplace(key, scan.groups.size());
        if (is_new) {
          scan.groups.push_back({key, IslandGroup{{}, floor_z, island.max_z, key.second, key.first}});
          group_tokens.emplace_back();
        }
        IslandGroup& group = scan.groups[slot->second].second;
        std::set<std::string>& existing = group_tokens[slot->second];
        for (const auto& f : island.all_faces)
          if (existing.insert(f->entityToken()).second) group.all_faces.push_back(f);
        if (island.max_z > group.max_z) group.max_z = island.max_z;
      }
    }
  }
  return scan;
}

}  // namespace core::rough
