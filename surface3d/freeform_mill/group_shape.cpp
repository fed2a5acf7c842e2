#include <cmath>
#include <limits>
#include <numbers>

#include "common/face_samples.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using ST = host::SurfaceTypes;

bool is_curved(ST type) {
  return type == ST::CylinderSurfaceType || type == ST::SphereSurfaceType || type == ST::NurbsSurfaceType;
}

// The centre of the group's boxes, in model coordinates.
host::Point3D group_centre(const Faces& group) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double min_x = inf, min_y = inf, min_z = inf, max_x = -inf, max_y = -inf, max_z = -inf;
  for (const auto& face : group) {
    try {
      if (!face) continue;
      auto box = face->boundingBox();
      if (!box) continue;
      const auto lo = box->minPoint(), hi = box->maxPoint();
      min_x = std::min(min_x, lo.x), min_y = std::min(min_y, lo.y), min_z = std::min(min_z, lo.z);
      max_x = std::max(max_x, hi.x), max_y = std::max(max_y, hi.y), max_z = std::max(max_z, hi.z);
    } catch (...) {
      // A face whose box cannot be read does not move the group's centre.
    }
  }
  return host::Point3D::create((min_x + max_x) / 2, (min_y + max_y) / 2, (min_z + max_z) / 2);
}

template <class T>
host::Ptr<T> as(const host::Ptr<host::Surface>& geom) {
  auto out = host::cast<T>(geom);
  if (!out) throw host::HostError("surface of another kind");
  return out;
}

// Tiny-fillet test shared by scallop (planes never count) and contour (a plane that is not flat makes the
// group large).
template <class PlaneIsLarge>
bool tiny_fillets_only(const Faces& group, PlaneIsLarge plane_is_large) {
  constexpr double MIN_FILLET_R = 2.0;
  bool has_large_surface = false;
  int tiny_fillet_count = 0;
  for (const auto& face : group) {
    try {
      if (!face) continue;
      auto geom = face->geometry();
      if (!geom) continue;
      double radius = 0;
      switch (geom->surfaceType()) {
        case ST::PlaneSurfaceType:
          if (plane_is_large(face)) has_large_surface = true;
          if (has_large_surface) break;
          continue;
        case ST::CylinderSurfaceType:
          radius = as<host::Cylinder>(geom)->radius() * 10.0;
          break;
        case ST::TorusSurfaceType:
          radius = as<host::Torus>(geom)->minorRadius() * 10.0;
          break;
        case ST::SphereSurfaceType:
          radius = as<host::Sphere>(geom)->radius() * 10.0;
          break;
        case ST::NurbsSurfaceType:
          has_large_surface = true;
          break;
        default:
          continue;
      }
      if (has_large_surface) break;
      // A small round that bends away from the air (a bump, a rounded top edge) is a shape of the part any
      // ball forms, not a fillet left between other faces: it makes the group worth its operation.
      const auto hollow = kelvane::smallest_hollow_radius(kelvane::sample_face(face, 5));
      if (radius >= MIN_FILLET_R - FreeformMillModule::LENGTH_EPS_MM || !hollow ||
          *hollow * 10.0 >= MIN_FILLET_R - FreeformMillModule::LENGTH_EPS_MM) {
        has_large_surface = true;
        break;
      }
      ++tiny_fillet_count;
    } catch (...) {
      // A face whose surface cannot be read is passed over: it counts neither as a tiny fillet nor as a large surface.
    }
  }
  return !has_large_surface && tiny_fillet_count > 0;
}

}  // namespace

// Concave: the face's normal leans toward the middle of its group. The normal and the direction are turned
// into setup coordinates together, so the answer does not depend on how the setup sits on the model.
static bool concave(const FreeformMillModule& mill, const FacePtr& face, const host::Point3D& centre,
                    const host::Vector3D& z_axis, bool with_slope) {
  auto evaluator = face->evaluator();
  if (!evaluator) return false;
  const host::Point3D point = face->pointOnFace();
  host::Vector3D normal;
  if (!evaluator->getNormalAtPoint(point, normal)) return false;
  if (mill.VEC_TRANSFORM) normal.transformBy(*mill.VEC_TRANSFORM);
  if (with_slope && slope_at_least(normal.angleTo(z_axis) * 180.0 / std::numbers::pi, 35.0)) return false;
  host::Vector3D dir = point.vectorTo(centre);
  const double length = dir.length();
  if (length < 0.0001) return false;
  dir.scaleBy(1.0 / length);
  if (mill.VEC_TRANSFORM) dir.transformBy(*mill.VEC_TRANSFORM);
  return normal.dotProduct(dir) > 0.1;
}

// The groove pass: a curved face, holes and vertical cylinders aside, that is concave toward the group's
// middle.
static bool has_concave_face(const FreeformMillModule& mill, const Faces& group, const host::Point3D& centre,
                             const host::Vector3D& z_axis, bool with_slope) {
  for (const auto& face : group) {
    try {
      if (!face) continue;
      auto geom = face->geometry();
      if (!geom || !is_curved(geom->surfaceType())) continue;
      if (geom->surfaceType() == ST::CylinderSurfaceType &&
          (mill._is_cylinder_hole(face, z_axis) || mill._is_vertical_cylinder(face, z_axis)))
        continue;
      if (concave(mill, face, centre, z_axis, with_slope)) return true;
    } catch (...) {
      // A face that cannot be examined is passed over: it does not make the group a groove.
    }
  }
  return false;
}

std::optional<std::string> FreeformMillModule::_get_scallop_group_type(const Faces& group,
                                                                       const host::Vector3D& z_axis) const {
  bool all_near_vertical = true;
  for (const auto& face : group) {
    try {
      if (slope_at_most(_calculate_slope(face, z_axis), NEAR_VERTICAL)) {
        all_near_vertical = false;
        break;
      }
    } catch (...) {
      // A face that cannot be examined is passed over: the others decide whether the group stands near vertical.
    }
  }
  if (all_near_vertical) return std::nullopt;
  const host::Point3D centre = group_centre(group);
  for (const auto& face : group) {
    try {
      if (!face) continue;
      auto geom = face->geometry();
      if (!geom || !is_curved(geom->surfaceType())) continue;
      if (slope_at_least(_calculate_slope(face, z_axis), 35.0)) continue;
      const bool cylinder = geom->surfaceType() == ST::CylinderSurfaceType;
      if (cylinder && !_is_scallop_connected_to_plane_wall(face, z_axis)) continue;
      if (_is_connected_to_floor(face, z_axis)) return "dome_floor";
      // A free-form cap on a steep wall is as much a dome as a sphere's: without it, a free-form dome on free-form
      // flanks has no type and no pass.
      if (_is_scallop_connected_to_steep(face, z_axis)) return "dome_steep";
    } catch (...) {
      // A face that cannot be examined does not make the group a dome; the groove test below still runs.
    }
  }
  if (has_concave_face(*this, group, centre, z_axis, false)) return "groove";
  return std::nullopt;
}

Faces FreeformMillModule::_filter_scallop_dome_group(const Faces& group, const host::Vector3D& z_axis) const {
  Faces kept;
  for (const auto& face : group) {
    try {
      if (!face) continue;
      auto geom = face->geometry();
      if (!geom) continue;
      const ST type = geom->surfaceType();
      if ((is_curved(type) && slope_below(_calculate_slope(face, z_axis), SLOPE_STEEP)) || type == ST::TorusSurfaceType)
        kept.push_back(face);
    } catch (...) {
      // A face that cannot be examined is not kept (the whole group is, when no face is).
    }
  }
  return kept.empty() ? group : kept;
}

bool FreeformMillModule::_is_scallop_tiny_fillet_group(const Faces& group, const host::Vector3D& /*z_axis*/) {
  return tiny_fillets_only(group, [](const FacePtr&) { return false; });
}

bool FreeformMillModule::_is_contour_tiny_fillet_group(const Faces& group, const host::Vector3D& z_axis) const {
  return tiny_fillets_only(
      group, [&](const FacePtr& face) { return slope_at_least(_calculate_slope(face, z_axis), SLOPE_MIN); });
}

bool FreeformMillModule::_is_contour_groove_group(const Faces& group, const host::Vector3D& z_axis) const {
  return has_concave_face(*this, group, group_centre(group), z_axis, true);
}

bool FreeformMillModule::_has_fillet_at_base(const Faces& faces, const host::Vector3D& /*z_axis*/) {
  for (const auto& face : faces) {
    try {
      if (!face) continue;
      auto geom = face->geometry();
      if (geom && geom->surfaceType() == ST::TorusSurfaceType) return true;
    } catch (...) {
      // A face whose surface cannot be read is not taken for a fillet at the base.
    }
  }
  return false;
}

}  // namespace kelvane::freeform
