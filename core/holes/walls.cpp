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
  double top_rim = -std::numeric_limits<double>::infinity();
  double bottom_rim = std::numeric_limits<double>::infinity();
};

// The partial faces of one axis and radius in runs whose rims touch or overlap along the axis, highest run
// first, each run's faces in the order met: two holes of one size on one axis with material between them are
// two walls, not one.
std::vector<PartialWall> runs_along_axis(const std::pair<double, double>& key, double radius,
                                         const std::vector<const FoundWall*>& members) {
  std::vector<size_t> order(members.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return members[a]->top_rim > members[b]->top_rim; });
  std::vector<size_t> run_of(members.size(), 0);
  size_t runs = 0;
  double bottom = std::numeric_limits<double>::infinity();
  for (size_t i : order) {
    const FoundWall& wall = *members[i];
    if (runs == 0 || wall.top_rim < bottom - kRimHeightCm) {
      ++runs;
      bottom = wall.bottom_rim;
    } else {
      bottom = std::min(bottom, wall.bottom_rim);
    }
    run_of[i] = runs - 1;
  }
  std::vector<PartialWall> out(runs, PartialWall{key, radius, {}, {}});
  for (size_t i = 0; i < members.size(); ++i) {
    PartialWall& run = out[run_of[i]];
    const FoundWall& wall = *members[i];
    run.faces.push_back(wall.face);
    run.arcs.insert(run.arcs.end(), wall.arcs.begin(), wall.arcs.end());
    run.top_rim = std::max(run.top_rim, wall.top_rim);
    run.bottom_rim = std::min(run.bottom_rim, wall.bottom_rim);
  }
  return out;
}

// Diameters closer than this (cm) are one bore.
constexpr double kSameDiameterCm = 1e-05;

// Joins the walls of one axis that carry one bore on below each other, rims meeting: an exporter's split of the
// wall along its height, or a seam a modelling history left. A wall of another diameter, or one with material
// (or a gap) between its rim and the next, stays a wall of its own.
void join_stacked(std::vector<Wall>& walls) {
  std::vector<size_t> order(walls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return walls[a].top_rim > walls[b].top_rim; });
  std::vector<bool> joined(walls.size(), false);
  for (size_t oi = 0; oi < order.size(); ++oi) {
    Wall& upper = walls[order[oi]];
    if (joined[order[oi]]) continue;
    for (size_t oj = oi + 1; oj < order.size(); ++oj) {
      Wall& lower = walls[order[oj]];
      if (joined[order[oj]]) continue;
      if (std::abs(lower.radius_cm - upper.radius_cm) * 2 >= kSameDiameterCm) continue;
      if (std::abs(lower.top_rim - upper.bottom_rim) >= kRimHeightCm) continue;
      upper.below.push_back(lower.parts.empty() ? std::vector<Ptr<host::BRepFace>>{lower.face} : lower.parts);
      upper.below.insert(upper.below.end(), lower.below.begin(), lower.below.end());
      upper.bottom_rim = lower.bottom_rim;
      joined[order[oj]] = true;
    }
  }
  std::vector<Wall> kept;
  for (size_t i = 0; i < walls.size(); ++i)
    if (!joined[i]) kept.push_back(std::move(walls[i]));
  walls = std::move(kept);
}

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
      // Every rim counts for where the wall starts and ends: a wall may meet the next piece of its bore on a
      // circle or on arcs, whichever its first circle is.
      std::vector<double> rim_heights;
      for (const auto& edge : face->edges()) {
        auto cg = require(edge, "edge")->geometry();
        host::Point3D centre;
        if (cg && cg->curveType() == host::Curve3DTypes::Circle3DCurveType) {
          auto found_circle = host::cast<host::Circle3D>(cg);
          if (!found_circle) continue;
          if (!circle) circle = found_circle;
          centre = found_circle->center();
        } else if (auto arc = host::cast<host::Arc3D>(cg)) {
          arcs.push_back(arc);
          centre = arc->center();
        } else {
          continue;
        }
        centre.transformBy(to_wcs);
        rim_heights.push_back(centre.z);
      }
      if (!circle && arcs.empty()) continue;
      FoundWall wall{face, radius, !circle, {}, 0, {}};
      host::Point3D c = circle ? circle->center() : arcs.front()->center();
      c.transformBy(to_wcs);
      wall.axis = std::make_pair(kelvane::round_half_even(c.x, 6), kelvane::round_half_even(c.y, 6));
      wall.top_rim = *std::max_element(rim_heights.begin(), rim_heights.end());
      wall.bottom_rim = *std::min_element(rim_heights.begin(), rim_heights.end());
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

std::vector<AxisGroup> group_walls(const std::vector<FoundWall>& found,
                                   const std::function<bool(double)>& keep_radius) {
  std::vector<AxisGroup> groups;
  std::map<std::pair<double, double>, size_t> index;
  std::vector<std::vector<const FoundWall*>> partials;  // per axis and radius
  std::map<std::pair<std::pair<double, double>, double>, size_t> partial_index;
  for (const auto& wall : found) {
    if (!keep_radius(wall.radius_cm)) continue;
    if (wall.partial) {
      auto [it, fresh] =
          partial_index.try_emplace({wall.axis, kelvane::round_half_even(wall.radius_cm, 6)}, partials.size());
      if (fresh) partials.emplace_back();
      partials[it->second].push_back(&wall);
      continue;
    }
    auto [it, fresh] = index.try_emplace(wall.axis, groups.size());
    if (fresh) groups.push_back(AxisGroup{wall.axis.first, wall.axis.second, {}});
    groups[it->second].walls.push_back(
        Wall{wall.face, {}, wall.radius_cm, wall.z_wcs, {}, wall.top_rim, wall.bottom_rim});
  }
  for (const auto& members : partials) {
    for (const auto& partial : runs_along_axis(members.front()->axis, members.front()->radius_cm, members)) {
      const auto rim = kelvane::highest_full_rim(partial.arcs, kRimHeightCm);
      if (!rim) continue;  // a slot's round end, or half a wall
      auto [it, fresh] = index.try_emplace(partial.key, groups.size());
      if (fresh) groups.push_back(AxisGroup{partial.key.first, partial.key.second, {}});
      groups[it->second].walls.push_back(
          Wall{partial.faces.front(), partial.faces, partial.radius, *rim, {}, partial.top_rim, partial.bottom_rim});
    }
  }
  for (auto& group : groups) join_stacked(group.walls);
  return groups;
}

std::vector<Ptr<host::BRepFace>> faces_of(const Wall& wall) {
  std::vector<Ptr<host::BRepFace>> faces =
      wall.parts.empty() ? std::vector<Ptr<host::BRepFace>>{wall.face} : wall.parts;
  for (const auto& piece : wall.below) faces.insert(faces.end(), piece.begin(), piece.end());
  return faces;
}

std::vector<Ptr<host::BRepFace>> lowest_piece(const Wall& wall) {
  if (!wall.below.empty()) return wall.below.back();
  return wall.parts.empty() ? std::vector<Ptr<host::BRepFace>>{wall.face} : wall.parts;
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
    if (auto circle = host::cast<host::Circle3D>(curve))
      centre = circle->center();
    else if (auto arc = host::cast<host::Arc3D>(curve))
      centre = arc->center();
    else
      continue;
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
    host::Point3D p =
        host::Point3D::create(corner & 1 ? mx.x : mn.x, corner & 2 ? mx.y : mn.y, corner & 4 ? mx.z : mn.z);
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
    return std::make_shared<const HoleWalls>(
        HoleWalls{detail::find_walls(bodies_of(models, false), setup_z_axis, modelToWcsTransform), setup_z_axis,
                  modelToWcsTransform});
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace kelvane::core::holes
