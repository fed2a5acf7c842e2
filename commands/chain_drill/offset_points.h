// The drill points of chain drilling: points at about the pitch along each selected edge, moved sideways by
// the offset toward the inside of the selection or, as the user's direction decides, toward the outside.
#pragma once

#include <optional>
#include <vector>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace kelvane::chain_drill {

// More points than this on one edge (a pitch far too small for the edge) is a failure of that edge.
inline constexpr double kMaxPointsPerEdge = 100000;

// `edges`: B-rep edges or sketch curves in selection order. `offset_cm` and `pitch_cm` in cm; `drill_axis`
// the setup's Z in model coordinates; `user_direction` the arrow's direction (flip applied), if shown.
// Points in model coordinates (cm), edge by edge from each edge's start to its end. The edges joined end to end
// with the first one (open or closed) all drill on the side the arrow points to at the first edge. No point
// moved off its edge lies closer than the offset to any selected edge: where two edges meet at a corner that
// turns toward the holes, one point at the offset from both stands in for their end points. Problems of one
// edge leave out that edge's remaining points and never leave the function.
std::vector<host::Point3D> _generate_offset_points(const std::vector<host::Ptr<host::Base>>& edges, double offset_cm,
                                                   double pitch_cm, const host::Vector3D& drill_axis,
                                                   const std::optional<host::Vector3D>& user_direction = std::nullopt);

// The offset arrow's direction before the user flips it: `perp` (square to the first edge at `mid`) turned into
// the material. A closed chain of B-rep edges points into the region it encloses (by its signed area about the
// drill axis); an open one toward the up-facing face that its first edge bounds. `perp` as given when neither
// can be told.
host::Vector3D _default_offset_direction(const std::vector<host::Ptr<host::Base>>& edges,
                                         const host::Vector3D& drill_axis, const host::Point3D& mid,
                                         host::Vector3D perp);

}  // namespace kelvane::chain_drill
