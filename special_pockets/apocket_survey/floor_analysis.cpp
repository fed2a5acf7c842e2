#include <algorithm>
#include <cmath>

#include "special_pockets/apocket_survey/survey_module.h"

namespace kelvane::apocket {

namespace {

using FacePtr = host::Ptr<host::BRepFace>;

constexpr double kBelowFloorCm = 0.005;

// What the walk learns of one face before it sorts it.
struct FaceLook {
  int surface_type = -1;
  double min_z = 0.0, max_z = 0.0;
  bool wall = false;
  bool upright_cylinder = false;  // a cylinder along the setup's Z: the side of a round pocket, a corner radius
};

bool is_upright_cylinder(const FacePtr& face, const std::optional<host::Matrix3D>& vec_transform) {
  try {
    auto cylinder = host::cast<host::Cylinder>(face->geometry());
    if (!cylinder) return false;
    host::Vector3D axis = cylinder->axis();
    if (vec_transform) axis.transformBy(*vec_transform);
    if (!axis.normalize()) return false;
    return std::abs(axis.z) > 0.9999;
  } catch (...) {
    // A face whose surface the host cannot read (a HostError) is not taken for an upright cylinder.
    return false;
  }
}

std::string token_of(const FacePtr& face) {
  if (!face) throw host::HostError("edge without face");
  return face->entityToken();
}

const std::vector<host::Ptr<host::BRepEdge>>& edges_of(const FacePtr& face) {
  if (!face) throw host::HostError("no face");
  return face->edges();
}

const std::vector<FacePtr>& faces_of(const host::Ptr<host::BRepEdge>& edge) {
  if (!edge) throw host::HostError("face without edge");
  return edge->faces();
}

}  // namespace

double ApocketSurveyModule::_get_face_z(const FacePtr& face, const std::string& mode) const {
  try {
    if (!face) return 0.0;
    auto box = face->boundingBox();
    if (!box) return 0.0;
    const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
    // Every corner of the box, so that a setup turned against the model still measures the face's true range.
    double min_z = 0.0, max_z = 0.0;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
      host::Point3D corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      if (PT_TRANSFORM) corner.transformBy(*PT_TRANSFORM);
      if (!std::isfinite(corner.z)) return 0.0;
      min_z = first ? corner.z : std::min(min_z, corner.z);
      max_z = first ? corner.z : std::max(max_z, corner.z);
      first = false;
    }
    if (mode == "min") return min_z;
    if (mode == "max") return max_z;
    return (min_z + max_z) / 2.0;
  } catch (...) {
    // A face whose box the host cannot give (a HostError) stands at Z 0, as a face without a box.
    return 0.0;
  }
}

bool ApocketSurveyModule::_is_vertical_wall(const FacePtr& face, const host::Vector3D& /*z_axis*/) const {
  try {
    if (!face) return false;
    auto geometry = face->geometry();
    if (!geometry) return false;
    if (geometry->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) return false;
    auto evaluator = face->evaluator();
    if (!evaluator) return false;
    host::Vector3D normal;
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) return false;
    if (VEC_TRANSFORM) normal.transformBy(*VEC_TRANSFORM);
    return std::abs(normal.z) < 0.1;
  } catch (...) {
    // A face whose surface or normal the host cannot read (a HostError) is not taken for a wall.
    return false;
  }
}

namespace {

// A corner face that a 2.5D strategy cannot machine: a torus, or a cylinder that rises more than 0.5 mm and
// leans out of the vertical.
bool is_non_25d(const FacePtr& face, const FaceLook& look, const std::optional<host::Matrix3D>& vec_transform) {
  if (look.surface_type == static_cast<int>(host::SurfaceTypes::TorusSurfaceType)) return true;
  if (look.surface_type != static_cast<int>(host::SurfaceTypes::CylinderSurfaceType)) return false;
  const double z_range = std::abs(look.max_z - look.min_z) * 10.0;
  if (!(z_range > 0.5)) return false;
  try {
    auto evaluator = face->evaluator();
    if (!evaluator) throw host::HostError("no evaluator");
    host::Vector3D normal;
    // A normal the host cannot give counts as a failed test: the radius decides instead.
    if (!evaluator->getNormalAtPoint(face->pointOnFace(), normal)) throw host::HostError("no normal");
    if (vec_transform) normal.transformBy(*vec_transform);
    if (!std::isfinite(normal.z)) throw host::HostError("no normal");
    return std::abs(normal.z) >= 0.3;
  } catch (...) {
    // The normal could not be taken (above): the radius test decides.
  }
  try {
    auto cylinder = host::cast<host::Cylinder>(face->geometry());
    if (!cylinder) throw host::HostError("not a cylinder");
    const double cyl_radius = cylinder->radius() * 10.0;
    return z_range < 3.0 * cyl_radius;
  } catch (...) {
    // No cylinder radius to read either: the rise alone decides.
  }
  return z_range < 15.0;
}

}  // namespace

ApocketRecordPtr ApocketSurveyModule::_analyze_pocket_for_apocket(const FacePtr& floor_face,
                                                                  const host::Vector3D& z_axis,
                                                                  const std::set<std::string>& blacklist) const {
  if (!floor_face) throw host::HostError("no floor face");
  const double floor_z = _get_face_z(floor_face, "avg");
  std::vector<FacePtr> walls, cr_faces, all_faces{floor_face}, layer1_faces;
  std::set<std::string> visited_tokens{token_of(floor_face)};
  double pocket_top_z = floor_z, cr_top_z = floor_z;
  bool has_non_25d = false, has_l1_wall = false;

  // Reads a face once per floor; null when it was seen before, is blacklisted or has no geometry.
  auto examine = [&](const FacePtr& face) -> std::optional<FaceLook> {
    const std::string token = token_of(face);
    if (visited_tokens.count(token)) return std::nullopt;
    if (blacklist.count(token)) return std::nullopt;
    visited_tokens.insert(token);
    auto geometry = face->geometry();
    if (!geometry) return std::nullopt;
    FaceLook look;
    look.surface_type = static_cast<int>(geometry->surfaceType());
    look.min_z = _get_face_z(face, "min");
    look.max_z = _get_face_z(face, "max");
    look.wall = _is_vertical_wall(face, z_axis);
    look.upright_cylinder = is_upright_cylinder(face, VEC_TRANSFORM);
    return look;
  };
  auto take_wall = [&](const FacePtr& face, const FaceLook& look) {
    walls.push_back(face);
    all_faces.push_back(face);
    if (look.max_z > pocket_top_z) pocket_top_z = look.max_z;
  };

  for (const auto& edge : edges_of(floor_face)) {
    for (const auto& adj_face : faces_of(edge)) {
      auto look = examine(adj_face);
      if (!look) continue;
      if (look->wall) {
        take_wall(adj_face, *look);
        has_l1_wall = true;
        continue;
      }
      // A corner face rises from the floor; a rounding that runs down from a boss top or a ledge is the
      // outside of that boss, not the corner of a pocket.
      if (look->min_z < floor_z - kBelowFloorCm) continue;
      cr_faces.push_back(adj_face);
      all_faces.push_back(adj_face);
      layer1_faces.push_back(adj_face);
      if (look->max_z > cr_top_z) cr_top_z = look->max_z;
      if (is_non_25d(adj_face, *look, VEC_TRANSFORM)) has_non_25d = true;
    }
  }
  // Beyond the corner faces only walls belong to the pocket; anything else there (the part's top, a slope
  // above a corner radius) stays visited and out of every list.
  for (const auto& corner : layer1_faces) {
    for (const auto& edge : edges_of(corner)) {
      for (const auto& adj_face : faces_of(edge)) {
        auto look = examine(adj_face);
        // Above the corner faces an upright cylinder is a side wall as much as a plane is.
        if (look && (look->wall || look->upright_cylinder)) take_wall(adj_face, *look);
      }
    }
  }
  if (!has_non_25d) return nullptr;

  auto record = std::make_shared<ApocketRecord>();
  record->floor_face = floor_face;
  record->floor_z = floor_z;
  record->pocket_top_z = pocket_top_z;
  record->cr_top_z = cr_top_z;
  record->all_faces = std::move(all_faces);
  record->walls = std::move(walls);
  record->cr_faces = std::move(cr_faces);
  record->is_open = has_l1_wall;
  return record;
}

}  // namespace kelvane::apocket
