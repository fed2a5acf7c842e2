// Small helpers over B-rep geometry that every agent's recognisers use.
#include "core/shared/walk.h"

#include <cmath>

namespace core {

host::Vector3D normal_at_point_on_face(const host::Ptr<host::BRepFace>& face) {
  host::Vector3D n;
  require(face->evaluator(), "surface evaluator")->getNormalAtPoint(face->pointOnFace(), n);
  return n;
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

}  // namespace core
