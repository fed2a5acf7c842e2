// Open pockets: floors below the models' top whose outer boundary is walled along part of its length and open
// along the rest.
#include <algorithm>
#include <cmath>

#include "common/rounding.h"
#include "core/rough/rough.h"
#include "core/shared/face_heights.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

namespace {

// Centimetres, so 0.1 mm: the tolerance for a floor level with the models' top and for a neighbour
// rising above the floor.
constexpr double kLevel = 0.01;
// Short of the probe distance the kernel cannot tell which side of the edge a point lies on.
constexpr double kProbe = 0.001;
// Lower limit for the dot product of the direction into the floor and the neighbour's horizontal
// normal. A wall beside the floor faces over it and gives a positive product; a side falling away
// from the floor faces outward and gives a negative one.
constexpr double kFacesInward = 0.1;

// The point is in model coordinates, so the caller has to transform it before reading a setup
// height. The box centre stands in when the centroid call throws.
host::Point3D floor_point(const host::Ptr<host::BRepFace>& face) {
  try {
    return face->centroid();
  } catch (const std::exception&) {
    auto box = require(face->boundingBox(), "bounding box");
    const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
    return {(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, (lo.z + hi.z) / 2.0};
  }
}

// Horizontal direction from the co-edge's edge into the floor, in setup coordinates.
host::Vector3D inward_direction(const host::Ptr<host::BRepFace>& floor_face, const host::Ptr<host::BRepEdge>& edge,
                                const host::Vector3D& floor_normal, const host::Matrix3D& vec_transform) {
  return horizontal_in_setup(inward_from_edge(floor_face, edge, floor_normal, kProbe), vec_transform);
}

}  // namespace

// Reads inner loops as well as the outer one, so arcs around islands count too. Radii are
// converted from centimetres: 0.3 gives 3.0. The tool rule reads the 0.0 as "no arcs" and applies
// its 10 mm limit.
double _rough_analyze_pocket_min_r_new(const host::Ptr<host::BRepFace>& face) {
  double min_r = 99999.0;
  bool seen = false;
  for (const auto& loop : face->loops()) {
    for (const auto& co : loop->coEdges()) {
      if (auto r = curve_radius(edge_of(co)->geometry())) {
        min_r = std::min(min_r, *r * 10.0);
        seen = true;
      }
    }
  }
  return seen ? min_r : 0.0;
}

// Takes each up-facing plane below the models' top and counts the edges of its outer boundary,
// then those with a wall facing the floor. The ratio of the two decides whether the floor is open,
// and the highest wall gives its depth.
std::vector<OpenPocket> _rough_scan_open_pockets_new(const host::Ptr<host::ObjectCollection>& models,
                                                     const host::Vector3D& setup_z_axis,
                                                     const host::Matrix3D& pt_transform,
                                                     const host::Matrix3D& vec_transform) {
  const auto bodies = _rough_get_all_bodies(models);
  // The top is taken over all bodies together, so the highest plane of a lower body is still
  // examined.
  const double model_top_z = models_top(bodies, pt_transform);
  std::vector<OpenPocket> found;
  for (const auto& body : bodies) {
    for (const auto& face : body->faces()) {
      if (!is_up_facing_plane(face, setup_z_axis)) continue;
      const host::Vector3D floor_normal = normal_at_point_on_face(face);
      host::Point3D centre = floor_point(face);
      centre.transformBy(pt_transform);
      const double floor_z = centre.z;
      if (std::abs(floor_z - model_top_z) < kLevel) continue;

      int total_edge_count = 0, wall_edge_count = 0;
      double max_wall_h = 0.0;
      for (const auto& loop : face->loops()) {
        if (!loop->isOuter()) continue;
        for (const auto& co : loop->coEdges()) {
          // Counted before any of the tests below, so an edge without a neighbour, or with one
          // that does not rise, stays in the total as an open side.
          ++total_edge_count;
          auto neighbour = face_across(co);
          if (!neighbour) continue;
          // Tests only the height of the neighbour's box, which a tall face leaning away from the
          // floor also passes; the direction test below sorts that out.
          if (box_max_z(neighbour->boundingBox(), pt_transform) - floor_z <= kLevel) continue;
          const host::Vector3D inward = inward_direction(face, edge_of(co), floor_normal, vec_transform);
          const host::Vector3D facing = horizontal_in_setup(normal_at_point_on_face(neighbour), vec_transform);
          if (inward.dotProduct(facing) <= kFacesInward) continue;
          ++wall_edge_count;
          const double wall_h = climb_to_top(neighbour, floor_z, pt_transform, vec_transform) - floor_z;
          if (wall_h > max_wall_h) max_wall_h = wall_h;
        }
      }
      // With four outer edges, one to three walled edges make an open pocket. None means a
      // free-standing plane, and four a closed pocket; neither is collected here.
      if (wall_edge_count == 0 || wall_edge_count >= total_edge_count) continue;
      // Asked last, so that only floors already found to be partly walled are tested for reach.
      if (!floor_is_reachable(face, setup_z_axis, body)) continue;
      found.push_back({face, kelvane::round_half_even(floor_z, 4), max_wall_h, _rough_analyze_pocket_min_r_new(face)});
    }
  }
  return found;
}

}  // namespace kelvane::core::rough
