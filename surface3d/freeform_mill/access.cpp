#include <cmath>
#include <map>
#include <tuple>

#include "common/face_samples.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

constexpr double MERGE_DISTANCE = 0.001;  // cm: test points closer than this cast one ray
constexpr double RAY_LIFT = 0.01;         // cm: rays start this far above the face
constexpr int ACCESS_SAMPLES_PER_SIDE = 7;

// The test points with near-duplicates dropped, in order. Points are bucketed in cells as wide as the merge
// distance, so each point is compared only with the kept points of its own and the neighbouring cells: the same
// points survive as with a comparison against every kept point, without the cost growing with the square of a
// face's vertex count.
std::vector<host::Point3D> unique_points(const std::vector<host::Point3D>& points) {
  using Cell = std::tuple<long long, long long, long long>;
  std::map<Cell, std::vector<size_t>> cells;
  std::vector<host::Point3D> kept;
  auto cell_of = [](const host::Point3D& p) {
    return Cell{static_cast<long long>(std::floor(p.x / MERGE_DISTANCE)),
                static_cast<long long>(std::floor(p.y / MERGE_DISTANCE)),
                static_cast<long long>(std::floor(p.z / MERGE_DISTANCE))};
  };
  for (const auto& point : points) {
    const auto [cx, cy, cz] = cell_of(point);
    bool duplicate = false;
    for (long long dx = -1; dx <= 1 && !duplicate; ++dx)
      for (long long dy = -1; dy <= 1 && !duplicate; ++dy)
        for (long long dz = -1; dz <= 1 && !duplicate; ++dz) {
          auto it = cells.find(Cell{cx + dx, cy + dy, cz + dz});
          if (it == cells.end()) continue;
          for (size_t index : it->second)
            if (point.distanceTo(kept[index]) < MERGE_DISTANCE) {
              duplicate = true;
              break;
            }
        }
    if (duplicate) continue;
    cells[Cell{cx, cy, cz}].push_back(kept.size());
    kept.push_back(point);
  }
  return kept;
}

// The point lies on the face or one of its edge neighbours.
bool grazes(const Faces& adjacent, const host::Point3D& point) {
  for (const auto& face : adjacent)
    if (face->isPointOnFace(point)) return true;
  return false;
}

}  // namespace

bool FreeformMillModule::_is_face_accessible(const FacePtr& face, const host::Vector3D& z_axis) const {
  if (!CALL_ACCESS) return cast_rays_up(face, z_axis);
  try {
    const std::string token = face->entityToken();
    auto it = CALL_ACCESS->find(token);
    if (it != CALL_ACCESS->end()) return it->second;
    return CALL_ACCESS->emplace(token, cast_rays_up(face, z_axis)).first->second;
  } catch (...) {
    // A face whose token or rays the host cannot give (a HostError) is taken as reachable: the strategies' own tests
    // still judge it.
    return true;
  }
}

bool FreeformMillModule::cast_rays_up(const FacePtr& face, const host::Vector3D& /*z_axis*/) const {
  try {
    host::Vector3D ray_dir = host::Vector3D::create(0, 0, 1);
    if (VEC_TRANSFORM) {
      host::Matrix3D inv_transform = VEC_TRANSFORM->copy();
      inv_transform.invert();
      ray_dir.transformBy(inv_transform);
    }
    ray_dir.normalize();
    auto target_body = face->body();
    if (!target_body) return true;
    auto component = target_body->parentComponent();
    if (!component) return true;

    std::set<std::string> adjacent_tokens{face->entityToken()};
    Faces adjacent{face};
    for (const auto& edge : face->edges()) {
      if (!edge) continue;
      for (const auto& other : edge->faces())
        if (other && adjacent_tokens.insert(other->entityToken()).second) adjacent.push_back(other);
    }
    // Points spread over the face that look up: a face an overhang covers in part is still finished where the
    // tool reaches it, so one clear ray keeps it; a face covered at every such point is dropped.
    std::vector<host::Point3D> test_points{face->pointOnFace()};
    for (const auto& sample : kelvane::sample_face(face, ACCESS_SAMPLES_PER_SIDE))
      if (slope_at_most(kelvane::slope_degrees(sample.normal, VEC_TRANSFORM), 90.0))
        test_points.push_back(sample.point);

    bool blocked = false;
    for (const auto& point : unique_points(test_points)) {
      host::Point3D start = point.copy();
      host::Vector3D offset = ray_dir.copy();
      offset.scaleBy(RAY_LIFT);
      start.translateBy(offset);
      std::vector<host::Point3D> hit_points;
      auto hits = component->findBRepUsingRay(start, ray_dir, host::BRepEntityTypes::BRepFaceEntityType, -1.0, false,
                                              &hit_points);
      bool clear = true;
      for (size_t i = 0; hits && i < hits->count() && clear; ++i) {
        auto hit_face = host::cast<host::BRepFace>(hits->item(i));
        if (!hit_face) throw host::HostError("a ray hit that is no face");
        if (adjacent_tokens.count(hit_face->entityToken())) continue;
        // A ray from a point at the face's rim runs up along the wall it shares and leaves it where the wall
        // meets the next face: that face is touched at its rim, not met over the face, and covers nothing.
        if (i < hit_points.size() && grazes(adjacent, hit_points[i])) continue;
        clear = false;
      }
      if (clear) return true;
      blocked = true;
    }
    return !blocked;
  } catch (...) {
    // A face that cannot be tested is left to the strategy.
    return true;
  }
}

Faces FreeformMillModule::_filter_accessible_faces(const Faces& faces, const host::Vector3D& z_axis) const {
  Faces out;
  for (const auto& face : faces) {
    if (_is_undercut(face, z_axis) || _is_cylinder_hole(face, z_axis) || _is_torus_at_hole(face, z_axis)) continue;
    if (!_is_face_accessible(face, z_axis)) continue;
    out.push_back(face);
  }
  return out;
}

}  // namespace kelvane::freeform
