// The room an island leaves on its floor: the narrowest distance from its footprint loop to the loops around it.
#include "core/shared/island_scan.h"

#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

std::vector<host::Ptr<host::BRepEdge>> edges_of(const host::Ptr<host::BRepLoop>& loop) {
  std::vector<host::Ptr<host::BRepEdge>> edges;
  for (const auto& co : loop->coEdges()) edges.push_back(edge_of(co));
  return edges;
}

// Lowers `min_dist` to the narrowest distance between the target edges and the loop's edges.
void measure_against(const host::Ptr<host::MeasureManager>& measure,
                     const std::vector<host::Ptr<host::BRepEdge>>& target_edges, const host::Ptr<host::BRepLoop>& other,
                     double& min_dist) {
  const auto other_edges = edges_of(other);
  for (const auto& target : target_edges) {
    for (const auto& edge : other_edges) {
      // One pair the host cannot measure leaves the others' results standing.
      try {
        auto result = measure->measureMinimumDistance(target, edge);
        if (result && result->value() < min_dist) min_dist = result->value();
      } catch (const std::exception&) {
      }
    }
  }
}

}  // namespace

double island_gap_on_floor(const host::Ptr<host::BRepLoop>& target_loop, const host::Ptr<host::BRepFace>& floor_face) {
  double min_dist = 99999.0;
  auto measure = host::measureManager();
  std::vector<host::Ptr<host::BRepLoop>> others;
  for (const auto& loop : floor_face->loops())
    if (loop != target_loop) others.push_back(loop);
  if (others.empty()) return 99999.0;
  const auto target_edges = edges_of(target_loop);
  for (const auto& other : others) measure_against(measure, target_edges, other, min_dist);
  return min_dist;
}

double island_gap_among(const host::Ptr<host::BRepLoop>& target_loop,
                        const std::vector<host::Ptr<host::BRepLoop>>& all_loops) {
  double min_dist = 99999.0;
  auto measure = host::measureManager();
  if (all_loops.size() < 2) return 99999.0;
  const auto target_edges = edges_of(target_loop);
  for (const auto& other : all_loops)
    if (other != target_loop) measure_against(measure, target_edges, other, min_dist);
  return min_dist;
}

}  // namespace kelvane::core
