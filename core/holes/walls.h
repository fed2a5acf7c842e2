// Vertical inner cylinder walls of the setup's models, grouped by hole axis: the part that hole recognition
// and bore analysis share.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "common/full_rim.h"
#include "core/holes/holes.h"

namespace kelvane::core::holes::detail {

struct Wall {
  Ptr<host::BRepFace> face;                // the wall, or the first of the partial faces it is written as
  std::vector<Ptr<host::BRepFace>> parts;  // partial faces whose arcs close the circle; empty for one face
  double radius_cm = 0;
  double z_wcs = 0;  // setup Z of the centre of the wall's first full-circle edge, or of its highest full rim
  // The same bore carried on below with rims touching (a wall written as faces stacked along the axis), top
  // down: the faces of each lower piece.
  std::vector<std::vector<Ptr<host::BRepFace>>> below;
  double top_rim = 0, bottom_rim = 0;  // setup Z of the highest and lowest rim of the whole wall
};

// Every face the wall is written as: its own, then those of the pieces below.
std::vector<Ptr<host::BRepFace>> faces_of(const Wall& wall);
// The faces of the wall's lowest piece, which its bottom is judged by.
std::vector<Ptr<host::BRepFace>> lowest_piece(const Wall& wall);

// The walls of one hole axis, in the order met.
struct AxisGroup {
  double x = 0, y = 0;  // setup X and Y of the axis, rounded to 6 decimals (cm)
  std::vector<Wall> walls;
};

// One cylinder face the walk over the bodies took for a hole wall, before any radius is set aside.
struct FoundWall {
  Ptr<host::BRepFace> face;
  double radius_cm = 0;
  bool partial = false;                // no full-circle edge: its arcs may close the circle with other faces
  std::pair<double, double> axis;      // setup X and Y of the circle's (or the first arc's) centre, 6 decimals
  double z_wcs = 0;                    // setup Z of the circle's centre; unused when partial
  std::vector<kelvane::RimArc> arcs;   // setup Z and sweep of each arc; only when partial
  double top_rim = 0, bottom_rim = 0;  // setup Z of its highest and lowest circle or arc
};

// Every cylinder face of `bodies` whose axis is within ~0.81 degrees of `setup_z`, whose normal points
// towards its axis and which has a full-circle edge or arcs, in face order. Throws on a host failure.
std::vector<FoundWall> find_walls(const std::vector<Ptr<host::BRepBody>>& bodies, const host::Vector3D& setup_z,
                                  const host::Matrix3D& to_wcs);

// The full walls of `found` grouped by axis in first-met order; after them, per axis and radius, the partial
// faces whose arcs together close the circle, as one wall. Walls of one axis and radius whose rims meet are then
// one wall, kept where its highest piece was, with the lower pieces in `below`. `keep_radius` filters before
// grouping.
std::vector<AxisGroup> group_walls(const std::vector<FoundWall>& found, const std::function<bool(double)>& keep_radius);

// The edges of the wall's rims: its full circles, or the arcs of its partial faces.
std::vector<Ptr<host::BRepEdge>> rim_edges(const Wall& wall);

// Whether a tool coming down `setup_z` gets into the hole whose top wall this is: the ray test from the axis point
// at the wall's highest rim, against the body that holds it.
bool top_rim_is_reachable(const Wall& wall, const host::Vector3D& setup_z, const host::Matrix3D& to_wcs);

// Walls sorted highest first; walls of equal height keep their first-met order.
std::vector<Wall> sorted_top_down(const std::vector<Wall>& walls);

// Lowest setup Z of the eight corners of a model-space box.
double box_min_z_wcs(const host::Point3D& mn, const host::Point3D& mx, const host::Matrix3D& to_wcs);

}  // namespace kelvane::core::holes::detail

namespace kelvane::core::holes {

struct HoleWalls {
  std::vector<detail::FoundWall> found;
  host::Vector3D setup_z;  // the axis and transform they were found with
  host::Matrix3D to_wcs;
};

}  // namespace kelvane::core::holes
