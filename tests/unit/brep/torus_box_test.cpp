// A torus face's box in closed form: it holds every point of the face (sampled inside it and along its edges), it
// lies within the kernel's search tolerance of the kernel's own box, and the rule stands back (the kernel bounds
// the face) where its extremes are not isolated points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

using support::PartBuilder;

// How far the kernel's box of a face may lie from the exact one: its search stops within its tolerance and the
// box is widened by the kernel's confusion (1e-7 cm).
constexpr double kKernelTolerance = 1e-6;

std::vector<TopoDS_Face> torusFaces(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> out;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
    if (BRepAdaptor_Surface(TopoDS::Face(ex.Current()), false).GetType() == GeomAbs_Torus)
      out.push_back(TopoDS::Face(ex.Current()));
  return out;
}

// Points of the face: a grid over its parameters kept where the face holds them, and its edges' curves on the
// surface.
std::vector<gp_Pnt> pointsOf(const TopoDS_Face& face) {
  const BRepAdaptor_Surface surface(face, false);
  std::vector<gp_Pnt> points;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const BRepTopAdaptor_FClass2d classifier(face, 1e-9);
  constexpr int kSteps = 120;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const gp_Pnt2d uv(u0 + (u1 - u0) * i / kSteps, v0 + (v1 - v0) * j / kSteps);
      if (classifier.Perform(uv) == TopAbs_IN) points.push_back(surface.Value(uv.X(), uv.Y()));
    }
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    double t0, t1;
    const Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, t0, t1);
    if (c.IsNull()) continue;
    for (int i = 0; i <= kSteps; ++i) {
      const gp_Pnt2d uv = c->Value(t0 + (t1 - t0) * i / kSteps);
      points.push_back(surface.Value(uv.X(), uv.Y()));
    }
  }
  return points;
}

// Every torus face of the shape: bounded in closed form, around all its points, near the kernel's box. Returns how
// many faces were checked.
int expectClosedFormBoxes(const TopoDS_Shape& shape) {
  int checked = 0;
  for (const TopoDS_Face& face : torusFaces(shape)) {
    SCOPED_TRACE("torus face " + std::to_string(++checked));
    const auto closed = sim::torusFaceBox(face);
    EXPECT_TRUE(closed && *closed);
    if (!closed || !*closed) continue;
    const host::Point3D lo = (*closed)->minPoint(), hi = (*closed)->maxPoint();
    const auto kernel = sim::tightBox(face);
    EXPECT_TRUE(kernel);
    if (!kernel) continue;
    const host::Point3D klo = kernel->minPoint(), khi = kernel->maxPoint();
    EXPECT_NEAR(lo.x, klo.x, kKernelTolerance);
    EXPECT_NEAR(lo.y, klo.y, kKernelTolerance);
    EXPECT_NEAR(lo.z, klo.z, kKernelTolerance);
    EXPECT_NEAR(hi.x, khi.x, kKernelTolerance);
    EXPECT_NEAR(hi.y, khi.y, kKernelTolerance);
    EXPECT_NEAR(hi.z, khi.z, kKernelTolerance);
    // Never tighter than the face, but for its edges' tolerance: their curves, which bound it, may stray from the
    // surface by as much.
    double tolerance = 1e-12;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next())
      tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(ex.Current())));
    double outside = 0;
    for (const gp_Pnt& p : pointsOf(face))
      outside = std::max({outside, lo.x - p.X(), lo.y - p.Y(), lo.z - p.Z(), p.X() - hi.x, p.Y() - hi.y, p.Z() - hi.z});
    EXPECT_LE(outside, tolerance);
  }
  return checked;
}

struct Case {
  std::string name;
  std::function<TopoDS_Shape()> shape;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

TopoDS_Shape tiltedTorus() {
  return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0.3, 0.4, 1)), 2, 0.5).Shape();
}

std::vector<Case> cases() {
  const support::Pocket pocket{.x = 50, .y = 40, .width = 50, .length = 40, .depth = 15, .cornerRadius = 6};
  return {
      // Extremes on the edges: fillets at a pocket's floor corners and at a plate's rounded top corners.
      {"PocketFloorFillets",
       [=] { return PartBuilder().box(100, 80, 30).pocket(pocket).fillet(3, support::edges::atHeight(15)).shape(); }},
      {"RoundedTopCorners",
       [] { return PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)).shape(); }},
      // Extremes inside the face: a whole tilted torus (only its seams for edges).
      {"TiltedWholeTorus", tiltedTorus},
      // A tilted torus cut by a box: some extremes inside the face, others cut away with the part they lay on.
      {"TiltedTorusCut",
       [] { return BRepAlgoAPI_Cut(tiltedTorus(), BRepPrimAPI_MakeBox(gp_Pnt(1.2, -2, 0), 4, 8, 8).Shape()).Shape(); }},
      // A spindle torus, its tube through its axis, and a horn torus (a pocket's floor fillet as large as its
      // corner), whole and cut.
      {"SpindleTorus",
       [] { return BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0.3, 0.4, 1)), 0.4, 0.5).Shape(); }},
      {"HornTorusCut",
       [] {
         return BRepAlgoAPI_Cut(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0.3, 0.4, 1)), 0.5, 0.5).Shape(),
                                BRepPrimAPI_MakeBox(gp_Pnt(-0.2, -2, -2), 4, 4, 4).Shape())
             .Shape();
       }},
      {"TiltedTorusCutAcrossItsTop",
       [] {
         return BRepAlgoAPI_Cut(tiltedTorus(), BRepPrimAPI_MakeBox(gp_Pnt(-3, -2, 3.3), 8, 8, 4).Shape()).Shape();
       }},
  };
}

class TorusBox : public testing::TestWithParam<Case> {};

TEST_P(TorusBox, HoldsTheFaceAndIsNearTheKernelsBox) { EXPECT_GT(expectClosedFormBoxes(GetParam().shape()), 0); }

INSTANTIATE_TEST_SUITE_P(Built, TorusBox, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

TEST(TorusBoxOfRealParts, HoldsTheFaceAndIsNearTheKernelsBox) {
  int checked = 0;
  for (const std::string& part :
       {kelvane_test::sample_part("sample_plate.step"), kelvane_test::sample_part("sample_mould.step")}) {
    SCOPED_TRACE(part);
    const auto design = support::read_step(part);
    for (const auto& body : design->rootComponent()->bRepBodies())
      checked += expectClosedFormBoxes(sim::SimDesign::shapeOf(body));
  }
  EXPECT_GT(checked, 0);
}

TEST(TorusBoxOfAWholeUprightTorus, StandsBackWhereTheExtremesAreNotIsolated) {
  // A whole torus about Z: its height is extreme along whole circles inside the face.
  const TopoDS_Shape upright = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 2, 0.5).Shape();
  for (const TopoDS_Shape& shape : {upright}) {
    const auto faces = torusFaces(shape);
    ASSERT_FALSE(faces.empty());
    for (const TopoDS_Face& face : faces) {
      EXPECT_FALSE(sim::torusFaceBox(face).has_value());
      // The host's box is then the kernel's.
      const auto host = sim::faceBox(face), kernel = sim::tightBox(face);
      ASSERT_TRUE(host && kernel);
      EXPECT_EQ(host->maxPoint().z, kernel->maxPoint().z);
      EXPECT_EQ(host->minPoint().x, kernel->minPoint().x);
    }
  }
}

}  // namespace
