// One island climbed from its footprint loop: the orientation test that tells a boss from a hole, the walk
// across shared edges, and the base filter that leaves fillets and chamfers at the island's foot to the floor.
#include "core/shared/island_scan.h"

#include <cmath>
#include <set>

#include "core/shared/face_heights.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Judged at one point of the face, in setup coordinates. 0.0035 (about 0.2 degrees) lets the kernel's
// tolerance on modelled walls through.
constexpr double kVertical = 0.0035;
constexpr double kHorizontal = 0.9999;
constexpr double kLevel = 0.01;
// A hole's wall runs down from the floor; a boss's wall may start a little below it.
constexpr double kBelowFloor = 0.05;

double z_dot(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& vec_transform) {
  host::Vector3D n = normal_at_point_on_face(face);
  n.transformBy(vec_transform);
  return std::abs(n.dotProduct(host::Vector3D::create(0, 0, 1)));
}

bool is_vertical(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& vec_transform) {
  try {
    return z_dot(face, vec_transform) < kVertical;
  } catch (const std::exception&) {
    return false;
  }
}

// False when the edge's first wall faces into the loop (a hole's wall) or runs down more than 0.05 cm below the
// floor. A test the host cannot make rejects nothing.
bool passes_orientation(const host::Ptr<host::BRepFace>& floor_face, const std::string& floor_token,
                        const host::Ptr<host::BRepEdge>& edge, double floor_z, const host::Matrix3D& pt_transform,
                        const host::Matrix3D& vec_transform) {
  try {
    // Away from the floor across the edge: into the region the loop encloses.
    host::Vector3D inward = inward_from_edge(floor_face, edge, normal_at_point_on_face(floor_face));
    inward.scaleBy(-1.0);

    host::Ptr<host::BRepFace> first_wall;
    for (const auto& f : edge->faces()) {
      if (f->entityToken() != floor_token) {
        first_wall = f;
        break;
      }
    }
    if (!first_wall) return true;
    host::Vector3D wall_normal = normal_at_point_on_face(first_wall);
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
    return face_z_range_wcs(first_wall, pt_transform).first >= floor_z - kBelowFloor;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

IslandFaceSet collect_island_faces(const host::Ptr<host::BRepFace>& floor_face, const host::Ptr<host::BRepLoop>& loop,
                                   double floor_z, const host::Matrix3D& pt_transform,
                                   const host::Matrix3D& vec_transform) {
  const IslandFaceSet empty{{}, false, floor_z, floor_z};
  const std::string floor_token = floor_face->entityToken();
  std::set<std::string> collected;
  std::vector<host::Ptr<host::BRepFace>> collected_faces;
  bool has_vertical = false;
  double max_z = floor_z, vertical_wall_min_z = 99999.0;
  auto passed_over = [&](const host::Ptr<host::BRepFace>& f) {
    const std::string token = f->entityToken();
    return token == floor_token || collected.count(token) != 0;
  };

  for (const auto& co : loop->coEdges()) {
    auto edge = edge_of(co);
    // Every co-edge is tested, also after faces were collected: one hole wall discards the whole loop.
    if (!passes_orientation(floor_face, floor_token, edge, floor_z, pt_transform, vec_transform)) return empty;
    for (const auto& adj : edge->faces()) {
      if (passed_over(adj)) continue;
      std::vector<host::Ptr<host::BRepFace>> to_visit{adj};
      while (!to_visit.empty()) {
        auto current = to_visit.back();
        to_visit.pop_back();
        if (passed_over(current)) continue;
        const auto [f_min_z, f_max_z] = face_z_range_wcs(current, pt_transform);
        if (f_max_z < floor_z - kLevel) continue;
        collected.insert(current->entityToken());
        collected_faces.push_back(current);
        if (f_max_z > max_z) max_z = f_max_z;
        if (is_vertical(current, vec_transform)) {
          has_vertical = true;
          if (f_min_z < vertical_wall_min_z) vertical_wall_min_z = f_min_z;
        }
        for (const auto& f_edge : current->edges()) {
          for (const auto& neighbour : f_edge->faces()) {
            if (passed_over(neighbour)) continue;
            // A level face with loops of its own is another floor (or a top with a hole): not this island.
            try {
              if (z_dot(neighbour, vec_transform) > kHorizontal && neighbour->loops().size() > 1) continue;
              if (face_z_range_wcs(neighbour, pt_transform).second > floor_z - kLevel) to_visit.push_back(neighbour);
            } catch (const std::exception&) {
            }
          }
        }
      }
    }
  }

  IslandFaceSet result{collected_faces, has_vertical, max_z, floor_z};
  if (has_vertical) {
    // Base fillets and chamfers (and anything else sloping up from the floor) are the floor's to finish.
    result.all_faces.clear();
    for (const auto& f : collected_faces) {
      const bool starts_from_floor = std::abs(face_z_range_wcs(f, pt_transform).first - floor_z) < kBelowFloor;
      if (starts_from_floor && !is_vertical(f, vec_transform)) continue;
      result.all_faces.push_back(f);
    }
    if (vertical_wall_min_z < 99999.0 && vertical_wall_min_z > floor_z + kLevel)
      result.base_lift_z = vertical_wall_min_z;
  }
  return result;
}

}  // namespace kelvane::core
