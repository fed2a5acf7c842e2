#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/model_bodies.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

double FreeformMillModule::_calculate_slope(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    if (!face) return 45.0;
    auto evaluator = face->evaluator();
    if (!evaluator) return 45.0;
    host::Vector3D normal;
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) return 45.0;
    if (VEC_TRANSFORM) normal.transformBy(*VEC_TRANSFORM);
    const double degrees = normal.angleTo(z_axis) * 180.0 / std::numbers::pi;
    // A zero or broken normal has no direction to measure.
    return std::isfinite(degrees) && normal.length() > 0 ? degrees : 45.0;
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is taken at 45 degrees, as a face without a
    // normal.
    return 45.0;
  }
}

std::vector<host::Ptr<host::BRepBody>> FreeformMillModule::_get_all_bodies(const ModelsPtr& models) {
  return bodies_of_models(models);
}

Faces FreeformMillModule::all_faces_of(const ModelsPtr& models) {
  Faces faces;
  for (const auto& body : _get_all_bodies(models)) {
    if (!body) throw host::HostError("no body");
    const auto& body_faces = body->faces();
    faces.insert(faces.end(), body_faces.begin(), body_faces.end());
  }
  return faces;
}

Faces FreeformMillModule::neighbours_of(const FacePtr& face) {
  Faces out;
  const std::string own = face->entityToken();
  for (const auto& edge : face->edges()) {
    if (!edge) continue;
    for (const auto& other : edge->faces())
      if (other && other->entityToken() != own) out.push_back(other);
  }
  return out;
}

bool FreeformMillModule::_is_connected_to_floor(const FacePtr& face, const host::Vector3D& z_axis) const {
  try {
    for (const auto& neighbour : neighbours_of(face))
      if (slope_below(_calculate_slope(neighbour, z_axis), 10.0)) return true;
    return false;
  } catch (...) {
    // A neighbour the host cannot read (a HostError) connects to no floor.
    return false;
  }
}

double FreeformMillModule::_get_model_max_z(const ModelsPtr& models) const {
  double max_z = -std::numeric_limits<double>::infinity();
  if (!models) throw host::HostError("no models");
  for (const auto& item : models->items()) {
    try {
      host::Ptr<host::BoundingBox3D> box;
      if (auto occurrence = host::cast<host::Occurrence>(item))
        box = occurrence->boundingBox();
      else if (auto body = host::cast<host::BRepBody>(item))
        box = body->boundingBox();
      else if (auto component = host::cast<host::Component>(item))
        box = component->boundingBox();
      if (!box) continue;
      const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
      // Every corner: a setup tilted against the model can have its highest point at any of them.
      for (int i = 0; i < 8; ++i) {
        host::Point3D corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        if (PT_TRANSFORM) corner.transformBy(*PT_TRANSFORM);
        max_z = std::max(max_z, corner.z);
      }
    } catch (...) {
      // A model entry that cannot be measured adds no height: corners already taken and the other entries give the top.
    }
  }
  return max_z * 10.0;
}

std::optional<GroupExtent> FreeformMillModule::group_extent(const Faces& group) const {
  std::optional<GroupExtent> extent;
  for (const auto& face : group) {
    try {
      auto box = face ? face->boundingBox() : nullptr;
      if (!box) continue;
      const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
      for (int i = 0; i < 8; ++i) {
        host::Point3D corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        if (PT_TRANSFORM) corner.transformBy(*PT_TRANSFORM);
        const double z = corner.z * 10.0;
        if (!std::isfinite(z)) continue;
        if (!extent)
          extent = GroupExtent{z, z};
        else
          extent = GroupExtent{std::max(extent->top_mm, z), std::min(extent->bottom_mm, z)};
      }
    } catch (...) {
      // A face whose box cannot be read adds no height: the other faces still give the group's extent.
    }
  }
  return extent;
}

double FreeformMillModule::own_depth(const Faces& group) const {
  const auto extent = group_extent(group);
  return extent ? extent->top_mm - extent->bottom_mm : 0.0;
}

double FreeformMillModule::_calculate_group_height(const Faces& group, double model_max_z) const {
  double min_z = std::numeric_limits<double>::infinity();
  auto take = [&](host::Point3D point) {
    if (PT_TRANSFORM) point.transformBy(*PT_TRANSFORM);
    min_z = std::min(min_z, point.z * 10.0);
  };
  for (const auto& face : group) {
    try {
      const auto& edges = face->edges();
      for (const auto& edge : edges) {
        if (auto start = edge->startVertex()) take(start->geometry());
        if (auto end = edge->endVertex()) take(end->geometry());
      }
      take(face->pointOnFace());
      for (const auto& edge : edges) {
        try {
          auto evaluator = edge->evaluator();
          if (!evaluator) continue;
          double start = 0, end = 0;
          evaluator->getParameterExtents(start, end);
          host::Point3D mid;
          if (evaluator->getPointAtParameter((start + end) / 2.0, mid)) take(mid);
        } catch (...) {
          // An edge whose middle cannot be evaluated is skipped: the face's other points still count.
        }
      }
    } catch (...) {
      // A face whose edges or points cannot be read ends there: points already taken stay, the other faces still count.
    }
  }
  if (!std::isfinite(min_z)) return 0.0;
  return model_max_z - min_z;
}

}  // namespace kelvane::freeform
