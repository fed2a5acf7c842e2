#include "core/holes/walls.h"

#include "core/shared/reach.h"
#include "core/shared/walk.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "common/full_rim.h"
#include "common/number_text.h"
#include "common/rounding.h"

namespace kelvane::core::holes::detail {

namespace {

// A cylinder axis within about 0.81 degrees of the setup Z axis, pointing either way.
constexpr double kVerticalDot = 0.9999;

// Component of `v` perpendicular to the unit vector `axis`. Projecting on the plane across the axis (not on
// the model's XY plane) keeps the inside/outside test right when the setup Z is not the model Z.
host::Vector3D across_axis(const host::Vector3D& v, const host::Vector3D& axis) {
  const double along = v.dotProduct(axis);
  return host::Vector3D::create(v.x - along * axis.x, v.y - along * axis.y, v.z - along * axis.z);
}

// Rims of partial faces closer than this (cm) along the axis are one rim.
constexpr double kRimHeightCm = 1e-4;

// Partial faces of one axis and radius, collected until every face was seen.
struct PartialWall {
  std::pair<double, double> key;
  double radius = 0;
  std::vector<Ptr<host::BRepFace>> faces;
  std::vector<kelvane::RimArc> arcs;
};

}  // namespace

std::vector<FoundWall> find_walls(const std::vector<Ptr<host::BRepBody>>& bodies, const host::Vector3D& setup_z,
                                  const host::Matrix3D& to_wcs) {
  std::vector<FoundWall> found;
  for (const auto& body : bodies) {
    if (!body) throw host::HostError("model body is missing");
    for (const auto& face : body->faces()) {
      require(face, "face");
      auto geom = face->geometry();
      if (!geom || geom->surfaceType() != host::SurfaceTypes::CylinderSurfaceType) continue;
      auto cyl = host::cast<host::Cylinder>(geom);
      if (!cyl) continue;
      host::Vector3D axis = cyl->axis();
      if (std::abs(axis.dotProduct(setup_z)) < kVerticalDot) continue;
      axis.normalize();

      host::Point3D p = face->pointOnFace();
      host::Vector3D n;
      evaluated(require(face->evaluator(), "face evaluator")->getNormalAtPoint(p, n), "the wall's normal");
      host::Point3D o = cyl->origin();
      host::Vector3D radial = across_axis(host::Vector3D::create(p.x - o.x, p.y - o.y, p.z - o.z), axis);
      host::Vector3D normal = across_axis(n, axis);
      radial.normalize();
      normal.normalize();
      if (radial.dotProduct(normal) > 0) continue;  // the outside of a boss or shaft

      const double radius = cyl->radius();
      Ptr<host::Circle3D> circle;
      std::vector<Ptr<host::Arc3D>> arcs;
      for (const auto& edge : face->edges()) {
        if (circle) break;
        auto cg = require(edge, "edge")->geometry();
        if (cg && cg->curveType() == host::Curve3DTypes::Circle3DCurveType) circle = host::cast<host::Circle3D>(cg);
        if (auto arc = host::cast<host::Arc3D>(cg)) arcs.push_back(arc);
      }
      if (!circle && arcs.empty()) continue;
      FoundWall wall{face, radius, !circle, {}, 0, {}};
      host::Point3D c = circle ? circle->center() : arcs.front()->center();
      c.transformBy(to_wcs);
      wall.axis = std::make_pair(kelvane::round_half_even(c.x, 6), kelvane::round_half_even(c.y, 6));
      if (circle) {
        wall.z_wcs = c.z;
      } else {
        for (const auto& arc : arcs) {
          host::Point3D centre = arc->center();
          centre.transformBy(to_wcs);
          wall.arcs.push_back({centre.z, std::abs(arc->endAngle() - arc->startAngle())});
        }
      }
      found.push_back(std::move(wall));
    }
  }
  return found;
}

std::vector<AxisGroup> group_walls(const std::vector<FoundWall>& found, const std::function<bool(double)>& keep_radius) {
  std::vector<AxisGroup> groups;
  std::map<std::pair<double, double>, size_t> index;
  std::vector<PartialWall> partials;
  std::map<std::pair<std::pair<double, double>, double>, size_t> partial_index;
  for (const auto& wall : found) {
    if (!keep_radius(wall.radius_cm)) continue;
    if (wall.partial) {
      auto [it, fresh] =
          partial_index.try_emplace({wall.axis, kelvane::round_half_even(wall.radius_cm, 6)}, partials.size());
      if (fresh) partials.push_back(PartialWall{wall.axis, wall.radius_cm, {}, {}});
      PartialWall& partial = partials[it->second];
      partial.faces.push_back(wall.face);
      partial.arcs.insert(partial.arcs.end(), wall.arcs.begin(), wall.arcs.end());
      continue;
    }
    auto [it, fresh] = index.try_emplace(wall.axis, groups.size());
    if (fresh) groups.push_back(AxisGroup{wall.axis.first, wall.axis.second, {}});
    groups[it->second].walls.push_back(Wall{wall.face, {}, wall.radius_cm, wall.z_wcs});
  }
  for (const auto& partial : partials) {
    const auto rim = kelvane::highest_full_rim(partial.arcs, kRimHeightCm);
    if (!rim) continue;  // a slot's round end, or half a wall
    auto [it, fresh] = index.try_emplace(partial.key, groups.size());
    if (fresh) groups.push_back(AxisGroup{partial.key.first, partial.key.second, {}});
    groups[it->second].walls.push_back(Wall{partial.faces.front(), partial.faces, partial.radius, *rim});
  }
  return groups;
}

std::vector<Ptr<host::BRepEdge>> rim_edges(const Wall& wall) {
  std::vector<Ptr<host::BRepEdge>> rims;
  const auto want = wall.parts.empty() ? host::Curve3DTypes::Circle3DCurveType : host::Curve3DTypes::Arc3DCurveType;
  for (const auto& face : wall.parts.empty() ? std::vector<Ptr<host::BRepFace>>{wall.face} : wall.parts) {
    for (const auto& edge : face->edges()) {
      auto cg = require(edge, "edge")->geometry();
      if (cg && cg->curveType() == want) rims.push_back(edge);
    }
  }
  return rims;
}

bool top_rim_is_reachable(const Wall& wall, const host::Vector3D& setup_z, const host::Matrix3D& to_wcs) {
  std::optional<host::Point3D> axis_point;
  double top_z = 0;
  for (const auto& edge : rim_edges(wall)) {
    auto curve = edge->geometry();
    host::Point3D centre;
    if (auto circle = host::cast<host::Circle3D>(curve)) centre = circle->center();
    else if (auto arc = host::cast<host::Arc3D>(curve)) centre = arc->center();
    else continue;
    host::Point3D in_setup = centre.copy();
    in_setup.transformBy(to_wcs);
    if (!axis_point || in_setup.z > top_z) {
      axis_point = centre;
      top_z = in_setup.z;
    }
  }
  auto body = wall.face->body();
  return !axis_point || !body || is_accessible(*axis_point, setup_z, body);
}

std::vector<Wall> sorted_top_down(const std::vector<Wall>& walls) {
  std::vector<Wall> sorted = walls;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Wall& a, const Wall& b) { return a.z_wcs > b.z_wcs; });
  return sorted;
}

double box_min_z_wcs(const host::Point3D& mn, const host::Point3D& mx, const host::Matrix3D& to_wcs) {
  double lowest = std::numeric_limits<double>::infinity();
  for (int corner = 0; corner < 8; ++corner) {
    host::Point3D p = host::Point3D::create(corner & 1 ? mx.x : mn.x, corner & 2 ? mx.y : mn.y,
                                            corner & 4 ? mx.z : mn.z);
    p.transformBy(to_wcs);
    lowest = std::min(lowest, p.z);
  }
  return lowest;
}

}  // namespace kelvane::core::holes::detail

namespace kelvane::core::holes {

std::shared_ptr<const HoleWalls> _hole_find_walls(const Ptr<host::ObjectCollection>& models,
                                                  const host::Vector3D& setup_z_axis,
                                                  const host::Matrix3D& modelToWcsTransform) {
  try {
    return std::make_shared<const HoleWalls>(HoleWalls{
        detail::find_walls(bodies_of(models, false), setup_z_axis, modelToWcsTransform), setup_z_axis,
        modelToWcsTransform});
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace kelvane::core::holes
