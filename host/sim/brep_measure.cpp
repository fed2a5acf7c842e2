// The measure manager: the kernel's minimum distance between two B-rep entities.
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>

#include "host/sim/brep_document.h"
#include "host/sim/brep_entities.h"
#include "host/sim/fast_paths.h"

namespace sim {

namespace {

// Whether the kernel would bound the edge by a mesh polygon instead of its curve: meshing a face (a picture of the
// part) gives its edges polygons, and a distance measured before then need not be the one measured after.
bool boundedByMesh(const TopoDS_Edge& e) {
  TopLoc_Location l;
  if (!BRep_Tool::Polygon3D(e, l).IsNull()) return true;
  Handle(Poly_PolygonOnTriangulation) polygon;
  Handle(Poly_Triangulation) mesh;
  BRep_Tool::PolygonOnTriangulation(e, polygon, mesh, l);
  return !polygon.IsNull();
}

SimEdge::KeptDistance measure(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  SimEdge::KeptDistance d;
  try {
    BRepExtrema_DistShapeShape kernel(a, b);
    if (!kernel.IsDone() || kernel.NbSolution() == 0) {
      d.error = "measureMinimumDistance: no result";
    } else {
      d.value = kernel.Value();
      d.one = kernel.PointOnShape1(1);
      d.two = kernel.PointOnShape2(1);
    }
  } catch (const Standard_Failure& e) {
    d.error = std::string("measureMinimumDistance: ") + e.GetMessageString();
  }
  return d;
}

class SimMeasureManager : public host::MeasureManager {
 public:
  host::Ptr<host::MeasureResults> measureMinimumDistance(const host::Ptr<host::Base>& a,
                                                         const host::Ptr<host::Base>& b) const override {
    TopoDS_Shape sa = SimDesign::shapeOf(a), sb = SimDesign::shapeOf(b);
    if (sa.IsNull() || sb.IsNull()) throw host::HostError("measureMinimumDistance: not a B-rep entity");
    // The distance depends only on the two edges' curves, vertices and tolerances, which never change in a body,
    // and on their mesh polygons: with none, the first answer stands.
    std::map<int, SimEdge::KeptDistance>* kept = nullptr;
    int other = 0;
    if (fastPaths()) {
      auto ea = std::dynamic_pointer_cast<SimEdge>(a), eb = std::dynamic_pointer_cast<SimEdge>(b);
      if (ea && eb && ea->isValid() && eb->isValid() && ea->body() == eb->body() && !boundedByMesh(ea->edge()) &&
          !boundedByMesh(eb->edge())) {
        kept = &ea->keptDistances();
        other = eb->index();
      }
    }
    SimEdge::KeptDistance d;
    if (kept) {
      auto it = kept->find(other);
      if (it == kept->end()) it = kept->emplace(other, measure(sa, sb)).first;
      d = it->second;
    } else {
      d = measure(sa, sb);
    }
    if (!d.error.empty()) throw host::HostError(d.error);
    return std::make_shared<host::MeasureResults>(d.value, toPoint(d.one), toPoint(d.two));
  }
};

}  // namespace

void installSimMeasureManager() {
  static auto manager = std::make_shared<SimMeasureManager>();
  host::installMeasureManager(manager);
}

}  // namespace sim
