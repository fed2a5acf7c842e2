// Kernel calls the host makes rarely (a point inside a sliver of a face, a face's mesh for a picture, the mesh of a
// setup's models for its 3D toolpaths), from OpenCASCADE's Boolean and meshing toolkits. Those hold a sixth of the
// kernel's symbols: linked into the driver, every command would pay for resolving them at start. They live in a
// library of their own, loaded on first use.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

namespace sim {

// BOPTools_AlgoTools3D::PointInFace with a fresh context: 0 when it found a point (`point`, at `uv` on the face).
int booleanToolsPointInFace(const TopoDS_Face& face, gp_Pnt& point, gp_Pnt2d& uv);
// BRepMesh_IncrementalMesh(face, deflection, relative = false, angle 0.5, sequential): the face keeps its mesh.
void meshFace(const TopoDS_Face& face, double deflection);
// BRepMesh_IncrementalMesh(shape, deflection, relative = false, angle): every face of the shape keeps its mesh, the
// same whether its faces are meshed side by side (`parallel`: on the pool's urgent lane, the caller among them) or
// not. The kernel's other stages run on the caller's thread. The shape is the caller's own (a copy when others read
// the original).
void meshShape(const TopoDS_Shape& shape, double deflection, double angle, bool parallel);

}  // namespace sim
