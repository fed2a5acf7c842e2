// Small helpers over B-rep geometry that every agent's recognisers use.
#include "core/shared/walk.h"

#include <cmath>

namespace kelvane::core {

host::Vector3D normal_at_point_on_face(const host::Ptr<host::BRepFace>& face) {
  host::Vector3D n;
  evaluated(require(face->evaluator(), "surface evaluator")->getNormalAtPoint(face->pointOnFace(), n),
            "the face's normal");
  return n;
}

host::Vector3D inward_from_edge(const host::Ptr<host::BRepFace>& face, const host::Ptr<host::BRepEdge>& edge,
                                const host::Vector3D& face_normal, double probe_cm) {
  auto ev = evaluator_of(edge);
  double start = 0, end = 0;
  evaluated(ev->getParameterExtents(start, end), "the edge's parameter range");
  const double mid = (start + end) / 2.0;
  host::Point3D mid_pt;
  host::Vector3D tangent;
  evaluated(ev->getPointAtParameter(mid, mid_pt), "the edge's midpoint");
  evaluated(ev->getFirstDerivative(mid, tangent), "the edge's tangent");
  host::Vector3D inward = tangent.crossProduct(face_normal);
  inward.normalize();
  host::Vector3D step = inward.copy();
  step.scaleBy(probe_cm);
  host::Point3D probe = mid_pt.copy();
  probe.translateBy(step);
  if (!face->isPointOnFace(probe)) inward.scaleBy(-1.0);
  return inward;
}

host::Vector3D horizontal_in_setup(host::Vector3D v, const host::Matrix3D& vec_transform) {
  v.transformBy(vec_transform);
  v.z = 0;
  v.normalize();
  return v;
}

double box_max_z(const host::Ptr<host::BoundingBox3D>& box, const host::Matrix3D& pt_transform) {
  double max_z = kNoHeight;
  if (!box) return max_z;
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  // Every corner: with a tilted setup the highest one can be any of the eight.
  for (int i = 0; i < 8; ++i) {
    host::Point3D p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    p.transformBy(pt_transform);
    if (p.z > max_z) max_z = p.z;
  }
  return max_z;
}

std::optional<double> curve_radius(const host::Ptr<host::Curve3D>& curve) {
  if (auto arc = host::cast<host::Arc3D>(curve)) return arc->radius();
  if (auto circle = host::cast<host::Circle3D>(curve)) return circle->radius();
  return std::nullopt;
}

void collect_occurrence_bodies(const host::Ptr<host::Occurrence>& occ, std::vector<host::Ptr<host::BRepBody>>& bodies,
                               bool nested) {
  for (const auto& b : occ->bRepBodies()) bodies.push_back(b);
  if (!nested) return;
  for (const auto& child : occ->childOccurrences()) collect_occurrence_bodies(child, bodies, true);
}

std::vector<host::Ptr<host::BRepBody>> bodies_of(const host::Ptr<host::ObjectCollection>& models, bool nested) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  for (const auto& item : items_of(models)) {
    if (auto body = host::cast<host::BRepBody>(item)) {
      bodies.push_back(body);
    } else if (auto occ = host::cast<host::Occurrence>(item)) {
      collect_occurrence_bodies(occ, bodies, nested);
    }
  }
  return bodies;
}

}  // namespace kelvane::core
