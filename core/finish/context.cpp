// The active setup as the island and finish agents see it, the bodies of its models and their extents.
#include "core/finish/finish.h"
#include "core/shared/setup_context.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

namespace {

// Serves both lookups below: the search is the same, and the flag only decides whether the CAM
// product stays in the result. An absent context is handed on as it is, since the pointer is
// cleared only in one that exists.
std::optional<CamContext> context_of(const host::Ptr<host::Application>& app, bool with_cam_product) {
  auto context = active_setup_context(app);
  if (context && !with_cam_product) context->cam_product = nullptr;
  return context;
}

// The eight corners of a model-space box, x slowest, z fastest.
std::vector<host::Point3D> corners_of(const host::Ptr<host::BoundingBox3D>& box) {
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  std::vector<host::Point3D> corners;
  for (double x : {lo.x, hi.x})
    for (double y : {lo.y, hi.y})
      for (double z : {lo.z, hi.z}) corners.push_back(host::Point3D::create(x, y, z));
  return corners;
}

// The kinds are tried in turn and the first cast that succeeds supplies the box. Null, for an item
// of another kind, makes the caller pass over it.
host::Ptr<host::BoundingBox3D> box_of_item(const host::Ptr<host::Base>& item) {
  if (auto body = host::cast<host::BRepBody>(item)) return body->boundingBox();
  if (auto occurrence = host::cast<host::Occurrence>(item)) return occurrence->boundingBox();
  if (auto component = host::cast<host::Component>(item)) return component->boundingBox();
  return nullptr;
}

}  // namespace

std::optional<CamContext> _island_get_cam_context(const host::Ptr<host::Application>& app) {
  return context_of(app, true);
}

std::optional<CamContext> _finish_get_cam_context(const host::Ptr<host::Application>& app) {
  return context_of(app, false);
}

std::vector<host::Ptr<host::BRepBody>> _island_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of(models, false);
}

std::vector<host::Ptr<host::BRepBody>> _finish_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return bodies_of(models, false);
}

std::pair<double, double> _finish_get_model_z_range_wcs(const host::Ptr<host::ObjectCollection>& models,
                                                        const host::Matrix3D& pt_transform) {
  // Starting beyond the expected heights lets the first corner replace both bounds. `found` is
  // kept apart so that these start values are not returned as an upside-down range.
  double min_z = 99999.0, max_z = -99999.0;
  bool found = false;
  for (const auto& body : _finish_get_all_bodies(models)) {
    auto box = body->boundingBox();
    if (!box) continue;
    found = true;
    // The loop variable is a copy, turned into setup coordinates by itself. All eight corners are
    // needed because the setup may be tilted or flipped: with setup Z along model -Z and a shared
    // origin, model heights 0 and 5 become 0 and -5, so the range is (-5, 0).
    for (host::Point3D corner : corners_of(box)) {
      corner.transformBy(pt_transform);
      if (corner.z < min_z) min_z = corner.z;
      if (corner.z > max_z) max_z = corner.z;
    }
  }
  if (!found) return {0.0, 10.0};
  return {min_z, max_z};
}

// Measures the upright rectangle around the turned boxes, which can exceed the part: a 2 by 2 cm
// box turned 45 degrees about Z spans about 2.83 cm, so 28.3 mm each way.
std::pair<double, double> _finish_get_model_bbox_size(const host::Ptr<host::ObjectCollection>& models,
                                                      const host::Matrix3D& pt_transform) {
  double min_x = 99999.0, min_y = 99999.0, max_x = -99999.0, max_y = -99999.0;
  bool found = false;
  // Each item by its own box: an occurrence is measured as a whole.
  for (const auto& item : items_of(models)) {
    auto box = box_of_item(item);
    if (!box) continue;
    found = true;
    for (host::Point3D corner : corners_of(box)) {
      corner.transformBy(pt_transform);
      if (corner.x < min_x) min_x = corner.x;
      if (corner.x > max_x) max_x = corner.x;
      if (corner.y < min_y) min_y = corner.y;
      if (corner.y > max_y) max_y = corner.y;
    }
  }
  if (!found) return {100.0, 100.0};
  // Centimetres become millimetres here: X from -1.5 to 4.5 gives 60.0. The fallback above is
  // already in millimetres.
  return {(max_x - min_x) * 10.0, (max_y - min_y) * 10.0};
}

}  // namespace kelvane::core::finish
