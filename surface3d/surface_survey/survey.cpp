#include <cmath>
#include <numbers>

#include "common/face_samples.h"
#include "common/hole_cone.h"
#include "common/model_bodies.h"
#include "surface3d/surface_survey/survey_module.h"

namespace kelvane::surface3d {

using FacePtr = host::Ptr<host::BRepFace>;

// The module loads nothing and keeps nothing of the host: each survey is handed all it reads.
SurfaceSurveyModule::SurfaceSurveyModule(host::ModuleInfo info) : SurfaceSurvey(std::move(info)) {}

bool SurfaceSurveyModule::survey(const host::Ptr<host::Setup>& setup, const host::Matrix3D& vec_transform,
                                 const host::Matrix3D& pt_transform) {
  VEC_TRANSFORM = vec_transform;
  PT_TRANSFORM = pt_transform;
  SURVEY_BLACKLIST = {};
  try {
    if (!setup) return false;
    auto models = setup->models();
    if (!models || models->count() == 0) return false;
    const host::Vector3D z_axis = host::Vector3D::create(0, 0, 1);
    _build_survey_blacklist(models, z_axis);
    return _scan_for_3d_surfaces(models, z_axis);
  } catch (...) {
    // The run goes on without 3D machining; the blacklist keeps what was found before the failure.
    return false;
  }
}

std::set<std::string> SurfaceSurveyModule::get_survey_blacklist() const { return SURVEY_BLACKLIST; }

std::vector<host::Ptr<host::BRepBody>> SurfaceSurveyModule::_get_all_bodies(
    const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of_models(models);
}

double SurfaceSurveyModule::_calculate_slope(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    if (!face) return 45.0;
    auto evaluator = face->evaluator();
    if (!evaluator) return 45.0;
    host::Vector3D normal;
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) return 45.0;
    if (VEC_TRANSFORM) normal.transformBy(*VEC_TRANSFORM);
    const double degrees = normal.angleTo(z_axis) * 180.0 / std::numbers::pi;
    // A zero or broken normal has no direction to measure.
    return std::isfinite(degrees) ? degrees : 45.0;
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is taken at 45 degrees, as a face without a
    // normal.
    return 45.0;
  }
}

bool SurfaceSurveyModule::_slopes_reach_band(const FacePtr& face) const {
  for (const auto& sample : kelvane::sample_face(face, SAMPLES_PER_SIDE)) {
    const double slope = kelvane::slope_degrees(sample.normal, VEC_TRANSFORM);
    if (slope >= SLOPE_MIN - SLOPE_EPS && slope <= SLOPE_STEEP_MAX + SLOPE_EPS) return true;
  }
  return false;
}

bool SurfaceSurveyModule::_scan_for_3d_surfaces(const host::Ptr<host::ObjectCollection>& models,
                                                const host::Vector3D& z_axis) const {
  for (const auto& body : _get_all_bodies(models)) {
    if (!body) throw host::HostError("no body");
    for (const auto& face : body->faces()) {
      try {
        if (!face) continue;
        if (SURVEY_BLACKLIST.count(face->entityToken())) continue;
        auto geom = face->geometry();
        if (!geom) continue;
        const host::SurfaceTypes surface_type = geom->surfaceType();
        if (surface_type == host::SurfaceTypes::SphereSurfaceType ||
            surface_type == host::SurfaceTypes::EllipticalCylinderSurfaceType)
          return true;
        if (surface_type == host::SurfaceTypes::TorusSurfaceType) {
          auto torus = host::cast<host::Torus>(geom);
          if (torus && torus->minorRadius() * 10.0 > FILLET_MAX_RADIUS + LENGTH_EPS_MM) return true;
        }
        if (surface_type == host::SurfaceTypes::PlaneSurfaceType) {
          // Every inclined plane counts, from barely tilted up to nearly vertical.
          const double slope = _calculate_slope(face, z_axis);
          if (slope >= SLOPE_MIN - SLOPE_EPS && slope <= SLOPE_STEEP_MAX + SLOPE_EPS) return true;
        }
        if (surface_type == host::SurfaceTypes::CylinderSurfaceType) {
          auto cylinder = host::cast<host::Cylinder>(geom);
          if (cylinder) {
            host::Vector3D axis = cylinder->axis();
            if (VEC_TRANSFORM) axis.transformBy(*VEC_TRANSFORM);
            // Holes and bosses along the setup's Z are 2.5D work, whatever their walls' slope.
            const double axis_dot = std::abs(axis.dotProduct(z_axis));
            if (axis_dot <= VERTICAL_AXIS && _slopes_reach_band(face)) return true;
          }
        }
        // A free-form face or a cone leans differently from one point to the next: any of its points in the
        // band makes it 3D work, unless the cone is a hole's chamfer or drill point.
        if (surface_type == host::SurfaceTypes::NurbsSurfaceType && _slopes_reach_band(face)) return true;
        if (surface_type == host::SurfaceTypes::ConeSurfaceType && !kelvane::is_hole_cone(face, VEC_TRANSFORM) &&
            _slopes_reach_band(face))
          return true;
      } catch (...) {
        // A face the host cannot read tells nothing either way.
      }
    }
  }
  return false;
}

}  // namespace kelvane::surface3d

KELVANE_MODULE(kelvane::surface3d::SurfaceSurveyModule)
