#include <algorithm>
#include <cmath>

#include "common/face_samples.h"
#include "surface3d/surface_survey/survey_module.h"

namespace kelvane::surface3d {

using FacePtr = host::Ptr<host::BRepFace>;

std::optional<double> SurfaceSurveyModule::_face_height_mm(const FacePtr& face) const {
  auto box = face->boundingBox();
  if (!box) return std::nullopt;
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  // All eight corners: two opposite corners of a model-space box say nothing of its extent along a setup Z
  // that is turned against the model's.
  double min_z = 0.0, max_z = 0.0;
  for (int i = 0; i < 8; ++i) {
    host::Point3D corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    if (PT_TRANSFORM) corner.transformBy(*PT_TRANSFORM);
    if (!std::isfinite(corner.z)) return std::nullopt;
    min_z = i == 0 ? corner.z : std::min(min_z, corner.z);
    max_z = i == 0 ? corner.z : std::max(max_z, corner.z);
  }
  return (max_z - min_z) * 10.0;
}

void SurfaceSurveyModule::_build_survey_blacklist(const host::Ptr<host::ObjectCollection>& models,
                                                  const host::Vector3D& z_axis) {
  SURVEY_BLACKLIST = {};
  for (const auto& body : _get_all_bodies(models)) {
    if (!body) throw host::HostError("no body");
    for (const auto& face : body->faces()) {
      try {
        if (!face) continue;
        auto geom = face->geometry();
        if (!geom) continue;
        switch (geom->surfaceType()) {
          case host::SurfaceTypes::TorusSurfaceType: {  // a small fillet
            auto torus = host::cast<host::Torus>(geom);
            if (torus && torus->minorRadius() * 10.0 <= FILLET_MAX_RADIUS + LENGTH_EPS_MM)
              SURVEY_BLACKLIST.insert(face->entityToken());
            break;
          }
          case host::SurfaceTypes::CylinderSurfaceType: {  // a small rounded edge
            const double slope = _calculate_slope(face, z_axis);
            if (slope < 40.0 - SLOPE_EPS || slope > 50.0 + SLOPE_EPS) break;
            auto cylinder = host::cast<host::Cylinder>(geom);
            if (cylinder && cylinder->radius() * 10.0 <= CHAMFER_MAX_SIZE + LENGTH_EPS_MM)
              SURVEY_BLACKLIST.insert(face->entityToken());
            break;
          }
          // A small chamfer: a plane, or a cone where the chamfer runs round a rounded corner.
          case host::SurfaceTypes::PlaneSurfaceType:
          case host::SurfaceTypes::ConeSurfaceType: {
            const double slope = _calculate_slope(face, z_axis);
            if (slope < 35.0 - SLOPE_EPS || slope >= SLOPE_STEEP_MAX - SLOPE_EPS) break;
            auto z_height = _face_height_mm(face);
            if (z_height && *z_height <= CHAMFER_MAX_SIZE + 0.01 + LENGTH_EPS_MM)
              SURVEY_BLACKLIST.insert(face->entityToken());
            break;
          }
          case host::SurfaceTypes::NurbsSurfaceType: {
            // A corner blend the kernel wrote as a spline: hollow by a small fillet's radius at every point. A
            // spline only approximates the round it stands for, so its radius is read to a twentieth of a mm.
            const auto samples = kelvane::sample_face(face, SAMPLES_PER_SIDE);
            const bool small = !samples.empty() && std::all_of(samples.begin(), samples.end(), [](const auto& s) {
              return s.hollow_radius && *s.hollow_radius * 10.0 <= FILLET_MAX_RADIUS + SPLINE_RADIUS_TOL_MM;
            });
            if (small) SURVEY_BLACKLIST.insert(face->entityToken());
            break;
          }
          default:
            break;
        }
      } catch (...) {
        // Not blacklisted: a face that cannot be read is left to the scan and to 3D machining.
      }
    }
  }
}

}  // namespace kelvane::surface3d
