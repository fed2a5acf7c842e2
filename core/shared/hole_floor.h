// Whether an up-facing floor belongs to a hole: the flat bottom of a blind hole or bore, or the step of a
// counterbore. The hole agents clear such a floor, so neither a pocket rough nor a special pocket takes it.
#pragma once

#include <optional>

#include "host/api/brep.h"

namespace kelvane::core {

// True when more than half of the faces met across the edges of the face's outer loop are vertical cylinders
// (setup Z, through `vec_transform` when given): the floor is closed by a hole's wall. Its inner loops are other
// holes going on down, which make no floor a hole's: a pocket floor with many holes through it stays a pocket
// floor. A neighbour met through several edges counts once per edge; a cylinder whose normal cannot be taken
// counts as vertical.
bool is_hole_bottom(const host::Ptr<host::BRepFace>& face, const std::optional<host::Matrix3D>& vec_transform);

}  // namespace kelvane::core
