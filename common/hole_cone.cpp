#include "common/hole_cone.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvane {

namespace {

// An axis within about 9.9 degrees of the setup's Z, as the hole agents see a vertical hole.
constexpr double kVerticalAxis = 0.985;
// cm: axes this close are one axis, whatever the exporter wrote to the last digit.
constexpr double kSameAxis = 0.001;
// Radians: the spans of a closed wall add up to a full turn within the kernel's rounding.
constexpr double kFullCircle = 2.0 * M_PI - 1e-3;

bool along_z(host::Vector3D axis, const std::optional<host::Matrix3D>& to_setup) {
  if (to_setup) axis.transformBy(*to_setup);
  const double length = axis.length();
  return length > 0 && std::abs(axis.z) / length > kVerticalAxis;
}

// The distance, cm, from a point to the line through `origin` along `axis`.
double off_axis(const host::Point3D& point, const host::Point3D& origin, host::Vector3D axis) {
  if (!axis.normalize()) return INFINITY;
  const host::Vector3D offset = origin.vectorTo(point);
  return axis.crossProduct(offset).length();
}

// A cylinder on that axis whose wall looks toward the axis at its own point.
std::shared_ptr<host::Cylinder> hollow_cylinder_on(const host::Ptr<host::BRepFace>& face, const host::Point3D& origin,
                                                   host::Vector3D axis) {
  auto cyl = host::cast<host::Cylinder>(face->geometry());
  if (!cyl) return nullptr;
  host::Vector3D a = cyl->axis();
  if (!a.normalize() || !axis.normalize() || std::abs(a.dotProduct(axis)) < 1 - 1e-6) return nullptr;
  if (off_axis(origin, cyl->origin(), a) > kSameAxis) return nullptr;
  auto evaluator = face->evaluator();
  if (!evaluator) return nullptr;
  const host::Point3D point = face->pointOnFace();
  host::Vector3D normal;
  if (!evaluator->getNormalAtPoint(point, normal)) return nullptr;
  host::Vector3D radial = cyl->origin().vectorTo(point);
  host::Vector3D along = a;
  along.scaleBy(radial.dotProduct(a));
  radial.subtract(along);
  return radial.dotProduct(normal) < 0 ? cyl : nullptr;
}

// The wall faces of one radius on the axis, reached from `start` across their shared edges, close the circle:
// a hole, also when the exporter wrote its wall in halves, and not the quarter round of a pocket's corner.
bool closes_circle(const host::Ptr<host::BRepFace>& start, const host::Cylinder& cyl) {
  std::set<std::string> seen{start->entityToken()};
  std::vector<host::Ptr<host::BRepFace>> todo{start};
  double span = 0;
  while (!todo.empty()) {
    auto face = todo.back();
    todo.pop_back();
    // A cylinder's first parameter is its angle.
    auto evaluator = face->evaluator();
    if (!evaluator) return false;
    const host::BoundingBox2D range = evaluator->parametricRange();
    span += range.maxPoint().x - range.minPoint().x;
    for (const auto& edge : face->edges()) {
      if (!edge) continue;
      for (const auto& other : edge->faces()) {
        if (!other || !seen.insert(other->entityToken()).second) continue;
        auto wall = hollow_cylinder_on(other, cyl.origin(), cyl.axis());
        if (wall && std::abs(wall->radius() - cyl.radius()) < kSameAxis) todo.push_back(other);
      }
    }
  }
  return span >= kFullCircle;
}

}  // namespace

namespace {

// A surface of revolution along the setup's Z beside a full hole wall on its own axis.
bool beside_hole_on_axis(const host::Ptr<host::BRepFace>& face, const host::Point3D& origin, const host::Vector3D& axis,
                         const std::optional<host::Matrix3D>& to_setup) {
  try {
    if (!along_z(axis, to_setup)) return false;
    const std::string own = face->entityToken();
    for (const auto& edge : face->edges()) {
      if (!edge) continue;
      for (const auto& other : edge->faces()) {
        if (!other || other->entityToken() == own) continue;
        if (auto wall = hollow_cylinder_on(other, origin, axis))
          if (closes_circle(other, *wall)) return true;
      }
    }
    return false;
  } catch (const host::HostError&) {
    // A face the host cannot read is left to the other tests.
    return false;
  }
}

}  // namespace

bool is_hole_cone(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& to_setup) {
  try {
    auto cone = face ? host::cast<host::Cone>(face->geometry()) : nullptr;
    return cone && beside_hole_on_axis(face, cone->origin(), cone->axis(), to_setup);
  } catch (const host::HostError&) {
    // A face whose surface cannot be read is no hole cone.
    return false;
  }
}

bool is_hole_round(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& to_setup) {
  try {
    auto torus = face ? host::cast<host::Torus>(face->geometry()) : nullptr;
    return torus && beside_hole_on_axis(face, torus->origin(), torus->axis(), to_setup);
  } catch (const host::HostError&) {
    // A face whose surface cannot be read is no hole round.
    return false;
  }
}

}  // namespace kelvane
