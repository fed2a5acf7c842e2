#include "host/api/brep.h"

#include <algorithm>

namespace host {

bool BoundingBox3D::expand(const Point3D& p) {
  min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
  max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
  return true;
}

bool BoundingBox3D::combine(const BoundingBox3D& other) {
  expand(other.min_);
  expand(other.max_);
  return true;
}

bool BoundingBox3D::intersects(const BoundingBox3D& o) const {
  return min_.x <= o.max_.x && o.min_.x <= max_.x && min_.y <= o.max_.y && o.min_.y <= max_.y && min_.z <= o.max_.z &&
         o.min_.z <= max_.z;
}

Ptr<Plane> Plane::create(const Point3D& origin, const Vector3D& normal) {
  Vector3D n = normal;
  if (!n.normalize()) throw HostError("Plane.create: the normal has no length");
  // Any u perpendicular to n; the host picks the model axis least aligned with the normal.
  Vector3D seed = std::abs(n.x) < 0.9 ? Vector3D{1, 0, 0} : Vector3D{0, 1, 0};
  Vector3D v = n.crossProduct(seed);
  v.normalize();
  Vector3D u = v.crossProduct(n);
  u.normalize();
  return std::make_shared<Plane>(origin, n, u, v);
}

namespace {
Ptr<MeasureManager>& installedMeasureManager() {
  static Ptr<MeasureManager> manager;
  return manager;
}
}  // namespace

Ptr<MeasureManager> measureManager() {
  auto m = installedMeasureManager();
  if (!m) throw HostError("measureManager: no host is running");
  return m;
}

void installMeasureManager(Ptr<MeasureManager> manager) { installedMeasureManager() = std::move(manager); }

}  // namespace host
