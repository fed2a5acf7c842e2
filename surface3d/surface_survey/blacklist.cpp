#include <algorithm>
#include <cmath>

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
            if (slope < 40.0 || slope > 50.0) break;
            auto cylinder = host::cast<host::Cylinder>(geom);
            if (cylinder && cylinder->radius() * 10.0 <= CHAMFER_MAX_SIZE + LENGTH_EPS_MM)
              SURVEY_BLACKLIST.insert(face->entityToken());
            break;
          }
          case host::SurfaceTypes::PlaneSurfaceType: {  // a small chamfer
            const double slope = _calculate_slope(face, z_axis);
            if (slope < 35.0 || slope >= 88.0) break;
            auto z_height = _face_height_mm(face);
            if (z_height && *z_height <= CHAMFER_MAX_SIZE + 0.01 + LENGTH_EPS_MM) SURVEY_BLACKLIST.insert(face->entityToken());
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
