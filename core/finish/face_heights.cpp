// Face heights in setup coordinates and the room an island leaves on its floor.
#include "core/finish/finish.h"
#include "core/shared/walk.h"

namespace core::finish {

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

std::pair<double, double> _island_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                       const host::Matrix3D& pt_transform) {
  return rough::_rough_get_face_z_range_wcs(face, pt_transform);
}

std::tuple<double, double, double> _finish_get_face_z_range_wcs_tuple(const host::Ptr<host::BRepFace>& face,
                                                                      const host::Matrix3D& pt_transform) {
  const auto [min_z, max_z] = rough::_rough_get_face_z_range_wcs(face, pt_transform);
  return {(min_z + max_z) / 2.0, min_z, max_z};
}

double _island_get_min_gap_on_floor(const host::Ptr<host::Application>& /*app*/,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& floor_face) {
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

double _finish_get_min_gap_on_floor(const host::Ptr<host::Application>& /*app*/,
                                    const host::Ptr<host::BRepLoop>& target_loop,
                                    const host::Ptr<host::BRepFace>& /*floor_face*/,
                                    const std::vector<host::Ptr<host::BRepLoop>>& all_loops) {
  double min_dist = 99999.0;
  auto measure = host::measureManager();
  if (all_loops.size() < 2) return 99999.0;
  const auto target_edges = edges_of(target_loop);
  for (const auto& other : all_loops)
    if (other != target_loop) measure_against(measure, target_edges, other, min_dist);
  return min_dist;
}

}  // namespace core::finish
