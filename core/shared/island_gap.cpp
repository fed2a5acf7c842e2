// The room an island leaves on its floor: the narrowest distance from its footprint loop to the loops around it.
#include "core/shared/island_scan.h"

#include "core/shared/box_gap.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// A loop's edges with their boxes (none where the host cannot give one).
struct BoxedEdges {
  std::vector<host::Ptr<host::BRepEdge>> edges;
  std::vector<host::Ptr<host::BoundingBox3D>> boxes;
};

BoxedEdges edges_of(const host::Ptr<host::BRepLoop>& loop) {
  BoxedEdges out;
  for (const auto& co : loop->coEdges()) {
    out.edges.push_back(edge_of(co));
    out.boxes.push_back(box_or_none(out.edges.back()));
  }
  return out;
}

// Lowers `min_dist` to the narrowest distance between the target edges and the loop's edges. Two edges are never
// closer than their boxes: a pair (or a whole loop) whose boxes lie farther apart than the gap found so far cannot
// narrow it and is not measured. The pairs keep their order, so which pairs are measured first is as before.
void measure_against(const host::Ptr<host::MeasureManager>& measure, const BoxedEdges& target,
                     const host::Ptr<host::BoundingBox3D>& target_box, const host::Ptr<host::BRepLoop>& other,
                     double& min_dist) {
  if (box_distance(target_box, box_or_none(other)) > min_dist + kBoxSlack) return;
  const auto other_edges = edges_of(other);
  for (size_t i = 0; i < target.edges.size(); ++i) {
    for (size_t j = 0; j < other_edges.edges.size(); ++j) {
      if (box_distance(target.boxes[i], other_edges.boxes[j]) > min_dist + kBoxSlack) continue;
      // One pair the host cannot measure leaves the others' results standing.
      try {
        auto result = measure->measureMinimumDistance(target.edges[i], other_edges.edges[j]);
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
  const auto target_box = box_or_none(target_loop);
  for (const auto& other : others) measure_against(measure, target_edges, target_box, other, min_dist);
  return min_dist;
}

double island_gap_among(const host::Ptr<host::BRepLoop>& target_loop,
                        const std::vector<host::Ptr<host::BRepLoop>>& all_loops) {
  double min_dist = 99999.0;
  auto measure = host::measureManager();
  if (all_loops.size() < 2) return 99999.0;
  const auto target_edges = edges_of(target_loop);
  const auto target_box = box_or_none(target_loop);
  for (const auto& other : all_loops)
    if (other != target_loop) measure_against(measure, target_edges, target_box, other, min_dist);
  return min_dist;
}

}  // namespace kelvane::core
