// The cones the hole operations own: a chamfer around a hole's mouth or the drill point at its bottom, seen as a
// cone on the axis of a hole wall it meets. 3D machining leaves them to the hole's own operations.
#pragma once

#include <optional>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace kelvane {

// True for a cone face whose axis lies along the setup's Z and that shares an edge with a hole wall on the same
// axis: cylinder faces of one radius that look toward their axis and together close the circle (a rounded
// pocket corner does not). `to_setup` turns model directions into setup ones; absent, model coordinates are the
// setup's. Never throws: a face that cannot be read is no hole cone.
bool is_hole_cone(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& to_setup);
// The same for a torus: the round that breaks a hole's edge.
bool is_hole_round(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& to_setup);

}  // namespace kelvane
