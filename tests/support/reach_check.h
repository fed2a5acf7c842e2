// What a CAM programmer checks first in a program: that no operation selects a face a vertical tool cannot get
// to. A face counts as reachable when a ray along the setup's Z, started just off some point of the face, leaves
// every body of the setup untouched; an edge when a face beside it is reachable. Independent of the add-in's own
// reach test: the face is sampled over its whole parameter range.
#pragma once

#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/cam.h"

namespace support {

// Whether some point of the face is open to a tool coming down the setup's Z.
bool face_reachable(const host::Ptr<host::BRepFace>& face, const host::Ptr<host::Setup>& setup);

// "<operation>: <parameter> <entity token>" for every face (or edge) an operation of the setup selects that a
// vertical tool cannot reach: curve selections, hole and circular faces, and machining groups the operation
// was given (not a strategy's default group of the whole model).
std::vector<std::string> unreachable_selections(const host::Ptr<host::Setup>& setup);

}  // namespace support
