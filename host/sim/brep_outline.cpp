/*
 * Takes a face's existing mesh, or meshes it first, then walks the outer wire edge by edge and
 * joins the mesh nodes under each edge into one list of points. The mesh handle and its location
 * are shared by all steps, since each edge's polygon only holds indices into that mesh.
 */
#include "host/sim/brep_outline.h"

#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include "host/sim/brep_entities.h"
#include "host/sim/kernel_extras.h"
#include "host/sim/work_ahead.h"

namespace sim {

std::vector<host::Point3D> faceOutline(const host::Ptr<host::BRepFace>& face, double deflection) {
  std::vector<host::Point3D> points;
  auto simFace = std::dynamic_pointer_cast<SimFace>(face);
  if (!simFace) return points;
  try {
    const TopoDS_Face& f = simFace->face();
    TopLoc_Location location;
    Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(f, location);
    if (mesh.IsNull()) {
      // Meshing writes on the face and its edges, which the threads computing faces ahead and the work begun ahead
      // read.
      if (auto body = std::dynamic_pointer_cast<SimBody>(simFace->body())) body->stopFacesAhead();
      waitForWorkAhead();
      meshFace(f, deflection);
      mesh = BRep_Tool::Triangulation(f, location);
    }
    if (mesh.IsNull()) return points;
    const TopoDS_Wire outer = BRepTools::OuterWire(f);
    if (outer.IsNull()) return points;
    for (BRepTools_WireExplorer walk(outer, f); walk.More(); walk.Next()) {
      const TopoDS_Edge& edge = walk.Current();
      // The polygon is looked up by mesh and location together, so both must come from the same
      // Triangulation call.
      Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, mesh, location);
      if (polygon.IsNull()) continue;
      const TColStd_Array1OfInteger& nodes = polygon->Nodes();
      const bool backwards = walk.Orientation() == TopAbs_REVERSED;
      const int n = nodes.Length();
      for (int k = 0; k < n; ++k) {
        // A reversed edge is read from its far end to keep the loop's direction: with n = 4, k = 0
        // takes the fourth node.
        const int index = nodes(nodes.Lower() + (backwards ? n - 1 - k : k));
        const gp_Pnt p = mesh->Node(index).Transformed(location.Transformation());
        host::Point3D point = host::Point3D::create(p.X(), p.Y(), p.Z());
        // Neighbouring edges share a vertex, which is kept once.
        if (!points.empty() && points.back().distanceTo(point) < 1e-9) continue;
        points.push_back(point);
      }
    }
  } catch (const Standard_Failure&) {
    // Drops a half-walked loop, so a kernel failure yields an empty outline.
    points.clear();
  }
  return points;
}

}  // namespace sim
