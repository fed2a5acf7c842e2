/*
 * Turns a face's triangulation into model-space points, either the outer boundary alone or
 * triangles with boundary loops. Both entry points get their mesh from meshOf and trace boundaries
 * with loopPoints, which looks up each edge's nodes in that same mesh, so the mesh and its
 * location must stay paired. A face of another host or a kernel failure gives an empty result
 * instead of an exception.
 */
#include "host/sim/brep/brep_outline.h"

#include <optional>

#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/kernel_extras.h"
#include "host/sim/work_ahead.h"

namespace sim {

namespace {

Handle(Poly_Triangulation)
    meshOf(const SimFace& simFace, const TopoDS_Face& f, TopLoc_Location& location, double deflection) {
  // An existing triangulation is returned whatever its fineness, so deflection counts only for a
  // face that has none.
  Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(f, location);
  if (mesh.IsNull()) {
    // Meshing writes on the face and its edges, which every task of the body (and of the bodies sharing its
    // shapes) reads.
    std::optional<SimBody::Write> write;
    // The guard goes into the optional declared outside this branch, so that it lasts through
    // meshFace below.
    if (auto body = std::dynamic_pointer_cast<SimBody>(simFace.body())) {
      write.emplace(body->beginWrite());
      write->changes(f);  // the mesher marks the face unchecked
    } else {
      stopWorkAhead();  // a face whose body is gone: whatever else may read its shapes
    }
    meshFace(f, deflection);
    // Still null if meshing stored no triangulation, which both callers test for.
    mesh = BRep_Tool::Triangulation(f, location);
  }
  return mesh;
}

std::vector<host::Point3D> loopPoints(const TopoDS_Wire& wire, const TopoDS_Face& f,
                                      const Handle(Poly_Triangulation) & mesh, const TopLoc_Location& location) {
  std::vector<host::Point3D> points;
  // The wire explorer steps from edge to connected edge, which puts the points in loop order.
  for (BRepTools_WireExplorer walk(wire, f); walk.More(); walk.Next()) {
    const TopoDS_Edge& edge = walk.Current();
    Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, mesh, location);
    if (polygon.IsNull()) continue;
    const TColStd_Array1OfInteger& nodes = polygon->Nodes();
    const bool backwards = walk.Orientation() == TopAbs_REVERSED;
    const int n = nodes.Length();
    for (int k = 0; k < n; ++k) {
      // With four nodes numbered from 1, a reversed edge reads 4, 3, 2, 1, so its points run the
      // way the loop does.
      const int index = nodes(nodes.Lower() + (backwards ? n - 1 - k : k));
      const gp_Pnt p = mesh->Node(index).Transformed(location.Transformation());
      host::Point3D point = host::Point3D::create(p.X(), p.Y(), p.Z());
      // Neighbouring edges both hold their shared corner, so the second copy is dropped. Only the
      // previous point is compared: a loop that ends where it began keeps its closing point.
      if (!points.empty() && points.back().distanceTo(point) < 1e-9) continue;
      points.push_back(point);
    }
  }
  return points;
}

}  // namespace

std::vector<host::Point3D> faceOutline(const host::Ptr<host::BRepFace>& face, double deflection) {
  auto simFace = std::dynamic_pointer_cast<SimFace>(face);
  if (!simFace) return {};
  try {
    const TopoDS_Face& f = simFace->face();
    TopLoc_Location location;
    Handle(Poly_Triangulation) mesh = meshOf(*simFace, f, location, deflection);
    if (mesh.IsNull()) return {};
    const TopoDS_Wire outer = BRepTools::OuterWire(f);
    if (outer.IsNull()) return {};
    return loopPoints(outer, f, mesh, location);
  } catch (const Standard_Failure&) {
    return {};
  }
}

FaceMesh faceMesh(const host::Ptr<host::BRepFace>& face, double deflection) {
  FaceMesh result;
  auto simFace = std::dynamic_pointer_cast<SimFace>(face);
  if (!simFace) return result;
  try {
    const TopoDS_Face& f = simFace->face();
    TopLoc_Location location;
    Handle(Poly_Triangulation) mesh = meshOf(*simFace, f, location, deflection);
    if (mesh.IsNull()) return result;
    // A mirroring placement turns the winding over too, so on a reversed face the two cancel: true
    // != true is false and the corners keep their order.
    const gp_Trsf& placed = location.Transformation();
    // The mesh winds its triangles by the surface's own normal; a reversed face's material lies on the other side.
    const bool flip = (f.Orientation() == TopAbs_REVERSED) != placed.IsNegative();
    auto node = [&](int i) {
      const gp_Pnt p = mesh->Node(i).Transformed(placed);
      return host::Point3D::create(p.X(), p.Y(), p.Z());
    };
    result.triangles.reserve(static_cast<size_t>(mesh->NbTriangles()));
    for (int t = 1; t <= mesh->NbTriangles(); ++t) {
      int a = 0, b = 0, c = 0;
      mesh->Triangle(t).Get(a, b, c);
      if (flip) std::swap(b, c);
      result.triangles.push_back({node(a), node(b), node(c)});
    }
    const TopoDS_Wire outer = BRepTools::OuterWire(f);
    if (!outer.IsNull()) result.loops.push_back(loopPoints(outer, f, mesh, location));
    for (TopExp_Explorer wires(f, TopAbs_WIRE); wires.More(); wires.Next())
      if (!wires.Current().IsSame(outer))
        result.loops.push_back(loopPoints(TopoDS::Wire(wires.Current()), f, mesh, location));
    std::erase_if(result.loops, [](const auto& loop) { return loop.size() < 2; });
  } catch (const Standard_Failure&) {
    // Triangles already gathered are discarded as well, so the caller does not get half a face.
    return {};
  }
  return result;
}

}  // namespace sim
