#include <cmath>
#include <numbers>

#include "common/hole_cone.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

host::Ptr<host::Cylinder> cylinder_of(const FacePtr& face) {
  auto geom = face->geometry();
  if (!geom || geom->surfaceType() != host::SurfaceTypes::CylinderSurfaceType) return nullptr;
  return host::cast<host::Cylinder>(geom);
}

// The part of v across the unit axis.
host::Vector3D across(const host::Vector3D& v, const host::Vector3D& axis) {
  host::Vector3D along = axis.copy();
  along.scaleBy(v.dotProduct(axis));
  host::Vector3D out = v.copy();
  out.subtract(along);
  return out;
}

}  // namespace

double FreeformMillModule::axis_alignment(const host::Ptr<host::Cylinder>& cyl, const host::Vector3D& z_axis) const {
  host::Vector3D axis = cyl->axis();
  if (VEC_TRANSFORM) axis.transformBy(*VEC_TRANSFORM);
  return std::abs(axis.dotProduct(z_axis));
}

// Inside of a hole: the normal, seen across the cylinder's axis, points back toward the axis. Both the normal
// and the radial offset are taken across the axis itself, so a hole tilted against the setup reads the same.
bool FreeformMillModule::inward_normal(const FacePtr& face, const host::Ptr<host::Cylinder>& cyl) const {
  const host::Point3D point = face->pointOnFace();
  auto evaluator = face->evaluator();
  if (!evaluator) return false;
  host::Vector3D face_normal;
  if (!evaluator->getNormalAtPoint(point, face_normal)) return false;
  host::Vector3D offset = cyl->origin().vectorTo(point);
  host::Vector3D axis = cyl->axis();
  if (VEC_TRANSFORM) {
    face_normal.transformBy(*VEC_TRANSFORM);
    offset.transformBy(*VEC_TRANSFORM);
    axis.transformBy(*VEC_TRANSFORM);
  }
  if (!axis.normalize()) return false;
  host::Vector3D radial_vec = across(offset, axis);
  if (radial_vec.length() < 0.0001) return false;
  radial_vec.normalize();
  host::Vector3D normal_across = across(face_normal, axis);
  if (normal_across.length() < 0.0001) return false;
  normal_across.normalize();
  return radial_vec.dotProduct(normal_across) < 0;
}

bool FreeformMillModule::_is_undercut(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    auto evaluator = face->evaluator();
    if (!evaluator) return false;
    host::Vector3D normal;
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) return false;
    if (VEC_TRANSFORM) normal.transformBy(*VEC_TRANSFORM);
    if (normal.length() <= 0) return false;
    return normal.angleTo(z_axis) * 180.0 / std::numbers::pi > 90.0;
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is not taken for an undercut.
    return false;
  }
}

bool FreeformMillModule::_is_vertical_cylinder(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    auto cyl = cylinder_of(face);
    return cyl && axis_alignment(cyl, z_axis) > 0.985;
  } catch (...) {
    // A face whose surface the host cannot read (a HostError) is not taken for a vertical cylinder.
    return false;
  }
}

bool FreeformMillModule::_is_vertical_cylinder_hole(const FacePtr& face, const host::Vector3D& /*z_axis*/) const {
  try {
    auto cyl = cylinder_of(face);
    return cyl && inward_normal(face, cyl);
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is not taken for a hole.
    return false;
  }
}

// Some edge neighbour is a hole wall within about 26 degrees of the setup's Z. A failure on the way throws.
bool FreeformMillModule::touches_vertical_hole(const FacePtr& face, const host::Vector3D& z_axis) const {
  for (const auto& adj_face : neighbours_of(face)) {
    auto adj_cyl = cylinder_of(adj_face);
    if (!adj_cyl) continue;
    if (axis_alignment(adj_cyl, z_axis) > 0.9 && _is_vertical_cylinder_hole(adj_face, z_axis)) return true;
  }
  return false;
}

bool FreeformMillModule::_is_cylinder_hole(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    auto cyl = cylinder_of(face);
    if (!cyl) return false;
    if (axis_alignment(cyl, z_axis) > 0.7) return inward_normal(face, cyl);
    return touches_vertical_hole(face, z_axis);
  } catch (...) {
    // A face or neighbour the host cannot read (a HostError) is not taken for a hole.
    return false;
  }
}

bool FreeformMillModule::_is_torus_at_hole(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    auto geom = face->geometry();
    if (!geom || geom->surfaceType() != host::SurfaceTypes::TorusSurfaceType) return false;
    if (auto torus = host::cast<host::Torus>(geom))
      if (torus->minorRadius() * 10.0 > 3.0 + LENGTH_EPS_MM) return false;
    const double slope = _calculate_slope(face, z_axis);
    if (slope_below(slope, 35.0) || slope_above(slope, 55.0)) return false;
    // The wall it meets must be a hole's, closing its circle on the torus's axis: a pocket's rounded corner is
    // hollow and upright too, and the round at its floor is the pocket's to finish.
    return touches_vertical_hole(face, z_axis) && kelvane::is_hole_round(face, VEC_TRANSFORM);
  } catch (...) {
    // A face or neighbour the host cannot read (a HostError) is not taken for a torus at a hole.
    return false;
  }
}

}  // namespace kelvane::freeform
