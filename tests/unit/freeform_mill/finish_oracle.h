// What a 3-axis programmer expects of the 3D finishing of a part, read off the part itself and not off the
// module's own rules: which faces need a finishing pass (reachable by a vertical tool somewhere, sloped from 0.1
// to 88 degrees, neither a hole nor the chamfer or rounding of a hole's mouth), how tightly each one is hollowed
// (the largest ball that can form it), and where it lies along the setup's Z.
#pragma once

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/face_samples.h"
#include "common/hole_cone.h"
#include "host/api/brep.h"
#include "host/api/core.h"

namespace freeform_test {

struct FaceFacts {
  host::Ptr<host::BRepFace> face;
  int index = 0;  // 1-based, in the body's face order
  std::string token;
  host::SurfaceTypes type{};
  double slope_min = 0, slope_max = 0;  // degrees over the face's samples
  std::optional<double> hollow_mm;      // smallest hollow radius sampled
  double low_mm = 0, high_mm = 0;       // the face's box along the setup's Z
  bool reachable = false;               // some sample in the slope band sees the open sky along the setup's +Z
  bool hole_part = false;               // a hole's or boss's wall, a hole's chamfer or drill point: never 3D work
  bool hole_round = false;              // the round breaking a hole's edge: the hole's, but a 3D pass may take it
  bool needs_finish() const { return reachable && !hole_part && !hole_round; }
};

inline const char* type_name(host::SurfaceTypes t) {
  switch (t) {
    case host::SurfaceTypes::PlaneSurfaceType:
      return "plane";
    case host::SurfaceTypes::CylinderSurfaceType:
      return "cylinder";
    case host::SurfaceTypes::ConeSurfaceType:
      return "cone";
    case host::SurfaceTypes::SphereSurfaceType:
      return "sphere";
    case host::SurfaceTypes::TorusSurfaceType:
      return "torus";
    case host::SurfaceTypes::NurbsSurfaceType:
      return "B-spline";
    default:
      return "other";
  }
}

class FinishOracle {
 public:
  // `pt` and `vec` turn model points and directions into setup coordinates.
  FinishOracle(const host::Matrix3D& pt, const host::Matrix3D& vec) : pt_(pt), vec_(vec) {
    host::Matrix3D back = vec.copy();
    back.invert();
    up_ = host::Vector3D::create(0, 0, 1);
    up_.transformBy(back);
    up_.normalize();
  }

  double setup_z(host::Point3D p) const {
    p.transformBy(pt_);
    return p.z * 10.0;
  }
  // The box of the face along the setup's Z, mm, over its eight corners.
  std::pair<double, double> z_extent(const host::Ptr<host::BRepFace>& face) const {
    return z_extent_of_box(*face->boundingBox());
  }
  std::pair<double, double> z_extent_of_box(const host::BoundingBox3D& box) const {
    const auto lo = box.minPoint(), hi = box.maxPoint();
    double mn = INFINITY, mx = -INFINITY;
    for (int i = 0; i < 8; ++i) {
      const double z = setup_z(host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
      mn = std::min(mn, z), mx = std::max(mx, z);
    }
    return {mn, mx};
  }

  FaceFacts facts(const host::Ptr<host::BRepFace>& face, int index) const {
    FaceFacts f;
    f.face = face;
    f.index = index;
    f.token = face->entityToken();
    f.type = face->geometry()->surfaceType();
    const auto samples = kelvane::sample_face(face, 11);
    std::optional<host::Matrix3D> vec = vec_;
    if (auto range = kelvane::slope_range(samples, vec)) f.slope_min = range->min, f.slope_max = range->max;
    if (auto hollow = kelvane::smallest_hollow_radius(samples)) f.hollow_mm = *hollow * 10.0;
    std::tie(f.low_mm, f.high_mm) = z_extent(face);
    f.hole_part = is_hole_part(face);
    f.hole_round = kelvane::is_hole_round(face, vec_);
    for (const auto& s : samples) {
      const double slope = kelvane::slope_degrees(s.normal, vec);
      if (slope < 0.1 - kSlopeEps || slope > 88.0 + kSlopeEps) continue;
      if (sees_sky(face, s.point)) {
        f.reachable = true;
        break;
      }
    }
    return f;
  }

  static constexpr double kSlopeEps = 0.01;

 private:
  bool vertical(host::Vector3D axis) const {
    axis.transformBy(vec_);
    return std::abs(axis.z) / axis.length() > 0.985;
  }
  // A hole's or boss's wall along the setup's Z, or a hole's chamfer or drill point.
  bool is_hole_part(const host::Ptr<host::BRepFace>& face) const {
    auto geom = face->geometry();
    if (auto cyl = host::cast<host::Cylinder>(geom)) return vertical(cyl->axis());
    return kelvane::is_hole_cone(face, vec_);
  }
  bool sees_sky(const host::Ptr<host::BRepFace>& face, const host::Point3D& point) const {
    std::set<std::string> own{face->entityToken()};
    for (const auto& edge : face->edges())
      for (const auto& other : edge->faces()) own.insert(other->entityToken());
    host::Point3D start = point;
    host::Vector3D lift = up_;
    lift.scaleBy(0.02);
    start.translateBy(lift);
    auto hits = face->body()->parentComponent()->findBRepUsingRay(start, up_, host::BRepEntityTypes::BRepFaceEntityType,
                                                                  -1.0, false);
    if (!hits) return true;
    for (size_t i = 0; i < hits->count(); ++i) {
      auto hit = host::cast<host::BRepFace>(hits->item(i));
      if (hit && !own.count(hit->entityToken())) return false;
    }
    return true;
  }

  host::Matrix3D pt_, vec_;
  host::Vector3D up_;
};

}  // namespace freeform_test
