/*
 * Tells floors that face up the setup Z from other faces, and finds how high the bodies reach in
 * setup coordinates.
 */
#include "core/rough/faces.h"

#include <algorithm>

#include "core/shared/walk.h"

namespace core::rough::detail {

bool is_up_facing_plane(const host::Ptr<host::BRepFace>& face, const host::Vector3D& setup_z_axis) {
  if (surface_type(face) != host::SurfaceTypes::PlaneSurfaceType) return false;
  // The sign is kept, so a level face looking down gives about -1 and fails.
  return normal_at_point_on_face(face).dotProduct(setup_z_axis) >= 0.9999;
}

double models_top(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Matrix3D& pt_transform) {
  double top = -99999.0;
  for (const auto& body : bodies) {
    auto box = body->boundingBox();
    // Skipping the body instead could return a top that is too low.
    if (!box) throw host::HostError("a body without a bounding box");
    top = std::max(top, box_max_z(box, pt_transform));
  }
  return top;
}

}  // namespace core::rough::detail
