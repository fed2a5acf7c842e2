// Through pockets: inner loops of up-facing planar faces whose first vertical wall lands on a face that looks
// down.
#include <cmath>

#include "core/pockets/pockets.h"
#include "core/shared/reach.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

namespace {

// Limits on the Z of a unit normal in setup coordinates. Above 0.9 a face leans less than about 26
// degrees from level, within 0.1 of zero a wall is within about 6 degrees of vertical, and below
// -0.1 a face looks down.
constexpr double kFacesUp = 0.9;
constexpr double kWallVertical = 0.1;
constexpr double kLandingDown = -0.1;

// Takes the transform without translation: a normal is a direction, and moving it by the setup's
// origin would spoil the Z that the limits are compared with.
host::Vector3D setup_normal(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& vec_transform) {
  host::Vector3D n = normal_at_point_on_face(face);
  n.transformBy(vec_transform);
  return n;
}

// The first nearly vertical face across the loop's edges.
host::Ptr<host::BRepFace> first_wall(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& vec_transform) {
  // Only the first match in loop order is returned, and it alone decides for the whole loop; the
  // scan does not go on to other walls.
  for (const auto& co : loop->coEdges()) {
    auto wall_face = face_across(co);
    if (!wall_face) continue;
    if (std::abs(setup_normal(wall_face, vec_transform).z) < kWallVertical) return wall_face;
  }
  return nullptr;
}

// Tells a through opening from a blind one by the face below the wall. A blind pocket's wall ends
// on a floor that looks up (Z near 1), a through wall on the underside (Z near -1).
bool lands_on_down_face(const host::Ptr<host::BRepFace>& wall_face, const host::Matrix3D& vec_transform,
                        const host::Matrix3D& pt_transform) {
  double min_z = 99999.0;
  host::Ptr<host::BRepEdge> bottom_edge;
  for (const auto& edge : wall_face->edges()) {
    auto ev = evaluator_of(edge);
    double p0 = 0, p1 = 0;
    evaluated(ev->getParameterExtents(p0, p1), "the edge's parameter range");
    host::Point3D pt;
    // Midpoints rank the edges: on a wall from Z 0 to 2 the upright edges score 1 and the bottom
    // edge 0, so the bottom edge wins. An end point would tie an upright edge with the bottom one.
    evaluated(ev->getPointAtParameter((p0 + p1) / 2.0, pt), "the edge's midpoint");
    pt.transformBy(pt_transform);
    if (pt.z < min_z) {
      min_z = pt.z;
      bottom_edge = edge;
    }
  }
  if (!bottom_edge) return false;
  const std::string wall_token = wall_face->entityToken();
  for (const auto& landing : bottom_edge->faces()) {
    // The edge also borders the wall itself, which is skipped; the first other face gives the
    // verdict.
    if (!landing || landing->entityToken() == wall_token) continue;
    return setup_normal(landing, vec_transform).z < kLandingDown;
  }
  return false;
}

}  // namespace

std::vector<host::Ptr<host::BRepBody>> _through_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of(models, false);
}

// Only a straight edge makes a loop irregular. A slot with two straight sides is irregular, while
// a loop made of curves alone counts as circular.
bool _through_is_loop_circular(const host::Ptr<host::BRepLoop>& loop) {
  for (const auto& co : loop->coEdges()) {
    if (host::cast<host::Line3D>(edge_of(co)->geometry())) return false;
  }
  return true;
}

ScanResults _through_scan_pockets(const host::Ptr<host::ObjectCollection>& models, const host::Matrix3D& vec_transform,
                                  const host::Matrix3D& pt_transform) {
  ScanResults results;
  // The body stays in model space, so the reach test gets the setup's Z expressed there.
  const host::Vector3D setup_z = setup_z_in_model(vec_transform);
  for (const auto& body : _through_get_all_bodies(models)) {
    for (const auto& face : body->faces()) {
      if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) continue;
      // Starting from up-facing faces means a passage is found at its upper rim and not again from
      // the underside.
      if (setup_normal(face, vec_transform).z < kFacesUp) continue;
      for (const auto& loop : face->loops()) {
        if (loop->isOuter()) continue;
        auto wall_face = first_wall(loop, vec_transform);
        if (!wall_face || !lands_on_down_face(wall_face, vec_transform, pt_transform)) continue;
        if (!loop_is_reachable(loop, setup_z, pt_transform, body)) continue;
        ThroughItem item{loop, "Detected"};
        (_through_is_loop_circular(loop) ? results.circular : results.irregular).push_back(std::move(item));
      }
    }
  }
  return results;
}

}  // namespace kelvane::core::pockets
