// Face outlines from the host's triangulation, for pictures of a part: the outer boundary of a face as the
// mesh's boundary nodes, in loop order.
#pragma once

#include <vector>

#include "host/api/brep.h"

namespace sim {

// The outer boundary of a face of this host's B-rep, model coordinates (cm), meshed with the given chordal
// deflection (cm) when the face has no triangulation yet. Empty for a face of another host or one that cannot
// be meshed.
std::vector<host::Point3D> faceOutline(const host::Ptr<host::BRepFace>& face, double deflection = 0.01);

}  // namespace sim
