// The clearance of the drill points from the selected edges: no hole centre that was moved off its edge stays
// closer than the offset to any selected edge, and where two edges meet at a corner that turns toward the holes
// their end points give way to one point at the offset from both.
#pragma once

#include <cstddef>
#include <vector>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace kelvane::chain_drill {

// One drill point as the edge walk made it.
struct DrillPoint {
  host::Point3D at;     // model coordinates, cm
  size_t edge = 0;      // index of its edge in the selection
  bool offset = false;  // moved sideways; false for the points that stay on their edge
  int end = 0;          // -1 at its edge's start, +1 at its end, 0 between
  double side = 0;      // +1 it lies along tangent x drill axis from its edge, -1 against it
};

// The curve evaluator the drill points are walked on: a B-rep edge's own, a sketch curve's geometry's.
host::Ptr<host::CurveEvaluator3D> point_evaluator(const host::Ptr<host::Base>& entity);

// The points in order with those too close to an edge left out and a corner point in place of the end points
// of two edges that meet closer than the offset; distances are measured square to the drill axis.
std::vector<host::Point3D> keep_clear_of_edges(const std::vector<host::Ptr<host::Base>>& edges,
                                               const std::vector<DrillPoint>& points, double offset_cm,
                                               const host::Vector3D& drill_axis);

}  // namespace kelvane::chain_drill
