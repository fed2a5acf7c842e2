/*
 * Finds how high or low faces and bodies reach in setup coordinates by transforming model points
 * first and comparing their z afterwards. The running extremes start at 99999.0 or -99999.0, so
 * the first measured point inside that range replaces them.
 */
#include "core/shared/face_heights.h"

#include <algorithm>

#include "core/shared/walk.h"

namespace kelvane::core {

std::pair<double, double> face_z_range_wcs(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  double min_z = 99999.0, max_z = -99999.0;
  for (const auto& vertex : face->vertices()) {
    host::Point3D p = vertex->geometry();
    p.transformBy(pt_transform);
    if (p.z < min_z) min_z = p.z;
    if (p.z > max_z) max_z = p.z;
  }
  return {min_z, max_z};
}

double face_max_z(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  double max_z = box_max_z(face->boundingBox(), pt_transform);
  for (const auto& edge : face->edges()) {
    for (const auto& v : {edge->startVertex(), edge->endVertex()}) {
      // An edge may lack a vertex at either end; the other end still counts.
      if (!v) continue;
      host::Point3D p = v->geometry();
      p.transformBy(pt_transform);
      if (p.z > max_z) max_z = p.z;
    }
  }
  return max_z;
}

bool is_up_facing_plane(const host::Ptr<host::BRepFace>& face, const host::Vector3D& setup_z_axis) {
  if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) return false;
  // The threshold presumes unit vectors; a downward face gives about -1 and fails.
  return normal_at_point_on_face(face).dotProduct(setup_z_axis) >= 0.9999;
}

double models_top(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform) {
  double top = -99999.0;
  for (const auto& body : bodies) {
    auto box = body->boundingBox();
    if (!box) throw host::HostError("a body without a bounding box");
    top = std::max(top, box_max_z(box, pt_transform));
  }
  return top;
}

double models_bottom(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform) {
  double bottom = 99999.0;
  for (const auto& body : bodies) {
    auto box = body->boundingBox();
    // Skipping the body instead could report a top that is too low.
    if (!box) throw host::HostError("a body without a bounding box");
    const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
    // The bits of i choose the low or high side on each axis: i = 5 takes hi.x, lo.y, hi.z.
    for (int i = 0; i < 8; ++i) {
      host::Point3D p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      p.transformBy(pt_transform);
      bottom = std::min(bottom, p.z);
    }
  }
  return bottom;
}

}  // namespace kelvane::core
