// Face outlines and meshes from the host's triangulation, for pictures of a part.
#pragma once

#include <array>
#include <vector>

#include "host/api/brep.h"

namespace sim {

// The outer boundary of a face of this host's B-rep, model coordinates (cm), meshed with the given chordal
// deflection (cm) when the face has no triangulation yet. Empty for a face of another host or one that cannot
// be meshed.
std::vector<host::Point3D> faceOutline(const host::Ptr<host::BRepFace>& face, double deflection = 0.01);

// A face as a picture draws it, model coordinates (cm), meshed as faceOutline meshes it; empty as it is empty.
struct FaceMesh {
  // Wound counter-clockwise seen from outside the material: the face's orientation is applied.
  std::vector<std::array<host::Point3D, 3>> triangles;
  // Every boundary of the face, the outer one first, as the mesh's boundary nodes in loop order. A periodic face's
  // boundary runs along its seam there and back, as the kernel keeps it.
  std::vector<std::vector<host::Point3D>> loops;
};
FaceMesh faceMesh(const host::Ptr<host::BRepFace>& face, double deflection = 0.01);

}  // namespace sim
