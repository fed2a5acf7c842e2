// Face heights, the walls around a floor's loops and the narrowest gap an island leaves on its floor.
#include "core/rough/rough.h"

namespace core::rough {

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

std::pair<double, double> _rough_get_face_z_range_wcs(const host::Ptr<host::BRepFace>& face,
                                                      const host::Matrix3D& pt_transform) {
  double min_z = 99999.0, max_z = -99999.0;
  for (const auto& vertex : face->vertices()) {
    host::Point3D p = vertex->geometry();
    p.transformBy(pt_transform);
    if (p.z < min_z) min_z = p.z;
    if (p.z > max_z) max_z = p.z;
  }
  return {min_z, max_z};
}

std::vector<ObstacleGroup> _shared_get_floor_obstacle_wall_edges(const host::Ptr<host::BRepFace>& floor_face,
                                                                 const host::Matrix3D& pt_transform) {
  const auto [floor_min, floor_max] = _rough_get_face_z_range_wcs(floor_face, pt_transform);
  const double floor_z = (floor_min + floor_max) / 2.0;
  const std::string floor_token = floor_face->entityToken();
  std::vector<ObstacleGroup> groups;
  for (const auto& loop : floor_face->loops()) {
    const bool outer = loop->isOuter();
    ObstacleGroup group{loop, {}};
    for (const auto& co : loop->coEdges()) {
      auto edge = co->edge();
      for (const auto& adj : edge->faces()) {
        if (adj->entityToken() == floor_token) continue;
        if (is_wall(outer, floor_z, _rough_get_face_z_range_wcs(adj, pt_transform))) {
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
    if (!g.loop->isOuter()) inner.push_back(&g);
    else if (!outer) outer = &g;
  }
  if (inner.empty()) return 99999.0;

  auto measure = host::measureManager();
  double min_gap = 99999.0;
  auto measure_pairs = [&](const ObstacleGroup& a, const ObstacleGroup& b) {
    for (const auto& ea : a.wall_edges) {
      for (const auto& eb : b.wall_edges) {
        // One pair the host cannot measure leaves the others' results standing.
        try {
          auto r = measure->measureMinimumDistance(ea, eb);
          if (r && r->value() < min_gap) min_gap = r->value();
        } catch (const std::exception&) {
        }
      }
    }
  };
  for (size_t i = 0; i < inner.size(); ++i)
    for (size_t j = i + 1; j < inner.size(); ++j) measure_pairs(*inner[i], *inner[j]);
  if (outer)
    for (const auto* g : inner) measure_pairs(*g, *outer);
  return min_gap;
}

}  // namespace core::rough
