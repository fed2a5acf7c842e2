// The mesh of a whole shape with its faces on the pool's threads: every face gets the triangles it gets when the
// faces are meshed one after the other, node for node, whatever the pool's size.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <string>
#include <vector>

#include "host/sim/brep/kernel_extras.h"
#include "host/sim/work_pool.h"
#include "tests/support/part_builder.h"

namespace {

using support::PartBuilder;

// Each face's triangulation as numbers: its nodes, then its triangles' node indices.
std::vector<std::vector<double>> meshOf(const TopoDS_Shape& part, bool parallel) {
  const TopoDS_Shape copy = BRepBuilderAPI_Copy(part, true, false).Shape();
  sim::meshShape(copy, 0.001, 0.5, parallel);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(copy, TopAbs_FACE, faces);
  std::vector<std::vector<double>> out;
  for (int i = 1; i <= faces.Extent(); ++i) {
    TopLoc_Location at;
    const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(TopoDS::Face(faces(i)), at);
    std::vector<double> numbers;
    if (!t.IsNull()) {
      for (int n = 1; n <= t->NbNodes(); ++n) {
        const gp_Pnt p = t->Node(n);
        numbers.insert(numbers.end(), {p.X(), p.Y(), p.Z()});
      }
      for (int k = 1; k <= t->NbTriangles(); ++k) {
        int a, b, c;
        t->Triangle(k).Get(a, b, c);
        numbers.insert(numbers.end(), {double(a), double(b), double(c)});
      }
    }
    out.push_back(std::move(numbers));
  }
  return out;
}

TEST(KernelMesh, FacesMeshedOnThePoolAreThoseMeshedOneAfterTheOther) {
  // Planes, cylinders, a sphere, a B-spline mound and fillets: each kind of surface its own algorithm.
  PartBuilder b;
  b.box(120, 90, 30)
      .sphere(30, 30, 30, 24)
      .splineDome(85, 60, 30, 12, 20, 14)
      .pocket({.x = 85, .y = 25, .width = 30, .length = 20, .depth = 10, .cornerRadius = 4})
      .hole({.x = 20, .y = 75, .diameter = 8});
  b.fillet(3, support::edges::both(support::edges::atHeight(30), support::edges::within({-1, -1, 29}, {121, 1, 31})));
  const auto one = meshOf(b.shape(), false);
  size_t triangulated = 0;
  for (const auto& f : one) triangulated += !f.empty();
  ASSERT_EQ(triangulated, one.size()) << "every face meshed";
  for (unsigned workers : {0u, 1u, 3u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    sim::work::setWorkers(workers);
    EXPECT_EQ(meshOf(b.shape(), true), one);
  }
  sim::work::setWorkers(sim::work::kDefault);
}

}  // namespace
