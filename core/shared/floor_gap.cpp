// The walls around a floor's loops and the narrowest gap its islands leave.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/shared/box_gap.h"
#include "core/shared/face_heights.h"
#include "core/shared/island_floors.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Heights closer than this are one level: the kernel's tolerance on modelled floors.
constexpr double kWallTolerance = 0.01;

bool is_wall(bool outer_loop, double floor_z, const std::pair<double, double>& neighbour) {
  const auto [adj_min_z, adj_max_z] = neighbour;
  // Inside the floor a neighbour that does not reach below it stands on it (an island, or a face at the
  // floor's level); anywhere, a neighbour rising above the floor walls it in.
  if (!outer_loop && adj_min_z >= floor_z - kWallTolerance) return true;
  return adj_max_z > floor_z + kWallTolerance;
}

}  // namespace

std::vector<ObstacleGroup> _shared_get_floor_obstacle_wall_edges(const host::Ptr<host::BRepFace>& floor_face,
                                                                 const host::Matrix3D& pt_transform) {
  const auto [floor_min, floor_max] = face_z_range_wcs(floor_face, pt_transform);
  const double floor_z = (floor_min + floor_max) / 2.0;
  const std::string floor_token = floor_face->entityToken();
  std::vector<ObstacleGroup> groups;
  for (const auto& loop : floor_face->loops()) {
    const bool outer = loop->isOuter();
    ObstacleGroup group{loop, {}};
    for (const auto& co : loop->coEdges()) {
      auto edge = edge_of(co);
      for (const auto& adj : edge->faces()) {
        if (adj->entityToken() == floor_token) continue;
        if (is_wall(outer, floor_z, face_z_range_wcs(adj, pt_transform))) {
          group.wall_edges.push_back(edge);
          break;
        }
      }
    }
    if (!group.wall_edges.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

double _shared_get_floor_critical_gap(const host::Ptr<host::Application>& /*app*/,
                                      const host::Ptr<host::BRepFace>& floor_face, const host::Matrix3D& pt_transform) {
  const auto groups = _shared_get_floor_obstacle_wall_edges(floor_face, pt_transform);
  std::vector<const ObstacleGroup*> inner;
  const ObstacleGroup* outer = nullptr;
  for (const auto& g : groups) {
    if (!g.loop->isOuter())
      inner.push_back(&g);
    else if (!outer)
      outer = &g;
  }
  if (inner.empty()) return 99999.0;

  auto measure = host::measureManager();
  double min_gap = 99999.0;
  // Two edges are never closer than their boxes: a pair whose boxes lie farther apart than the gap found so far
  // cannot narrow it, so it is not measured. Floors with many islands would otherwise cost one kernel distance
  // query per pair of wall edges.
  std::map<const ObstacleGroup*, std::vector<host::Ptr<host::BoundingBox3D>>> boxes;
  auto boxes_of = [&](const ObstacleGroup& g) -> const std::vector<host::Ptr<host::BoundingBox3D>>& {
    auto [it, is_new] = boxes.try_emplace(&g);
    if (is_new)
      for (const auto& e : g.wall_edges) it->second.push_back(box_or_none(e));
    return it->second;
  };
  auto measure_pairs = [&](const ObstacleGroup& a, const ObstacleGroup& b) {
    const auto& boxes_a = boxes_of(a);
    const auto& boxes_b = boxes_of(b);
    for (size_t i = 0; i < a.wall_edges.size(); ++i) {
      for (size_t j = 0; j < b.wall_edges.size(); ++j) {
        if (box_distance(boxes_a[i], boxes_b[j]) > min_gap + kBoxSlack) continue;
        // One pair the host cannot measure leaves the others' results standing.
        try {
          auto r = measure->measureMinimumDistance(a.wall_edges[i], b.wall_edges[j]);
          if (r && r->value() < min_gap) min_gap = r->value();
        } catch (const std::exception&) {
        }
      }
    }
  };
  // Loops nearest first: once the gap found is no wider than the space between two loops' boxes, neither that
  // pair nor any farther one can narrow it. A loop without a box counts as touching every other.
  struct LoopPair {
    double apart;
    const ObstacleGroup* a;
    const ObstacleGroup* b;
  };
  std::map<const ObstacleGroup*, host::Ptr<host::BoundingBox3D>> loop_boxes;
  for (const auto* g : inner) loop_boxes[g] = box_or_none(g->loop);
  if (outer) loop_boxes[outer] = box_or_none(outer->loop);
  std::vector<LoopPair> pairs;
  pairs.reserve(inner.size() * (inner.size() + 1) / 2);
  for (size_t i = 0; i < inner.size(); ++i)
    for (size_t j = i + 1; j < inner.size(); ++j)
      pairs.push_back({box_distance(loop_boxes[inner[i]], loop_boxes[inner[j]]), inner[i], inner[j]});
  // The outer loop surrounds the islands: its box holds theirs, so it gives no bound and is measured with each.
  if (outer)
    for (const auto* g : inner) pairs.push_back({0.0, g, outer});
  std::stable_sort(pairs.begin(), pairs.end(), [](const LoopPair& x, const LoopPair& y) { return x.apart < y.apart; });
  for (const auto& p : pairs) {
    if (p.apart > min_gap + kBoxSlack) break;
    measure_pairs(*p.a, *p.b);
  }
  return min_gap;
}

}  // namespace kelvane::core
