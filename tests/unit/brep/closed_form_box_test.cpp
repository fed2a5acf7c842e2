// A face's box in closed form (a torus face, a face of revolution of a planar profile): it holds every point of the
// face (sampled inside it and along its edges), it lies within the kernel's search tolerance of the kernel's own
// box, and the rule stands back (the kernel bounds the face) where it does not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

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

std::vector<TopoDS_Face> facesOn(const TopoDS_Shape& shape, GeomAbs_SurfaceType type) {
  std::vector<TopoDS_Face> out;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
    if (BRepAdaptor_Surface(TopoDS::Face(ex.Current()), false).GetType() == type)
      out.push_back(TopoDS::Face(ex.Current()));
  return out;
}
std::vector<TopoDS_Face> torusFaces(const TopoDS_Shape& shape) { return facesOn(shape, GeomAbs_Torus); }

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

// Every torus face and every face of revolution of the shape: bounded in closed form, around all its points, near
// the kernel's box. Returns how many faces were checked.
int expectClosedFormBoxes(const TopoDS_Shape& shape) {
  int checked = 0;
  std::vector<TopoDS_Face> faces = torusFaces(shape);
  for (const TopoDS_Face& face : facesOn(shape, GeomAbs_SurfaceOfRevolution)) faces.push_back(face);
  for (const TopoDS_Face& face : faces) {
    SCOPED_TRACE("face " + std::to_string(++checked));
    const auto closed = sim::closedFormFaceBox(face);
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

// A wavy profile in the XZ plane revolved through `degrees` about an axis through (0.3, y, 0) along (0.1, y, 1): in
// the profile's plane for y = 0, so that the meridians facing each coordinate bear its extremes between the
// profile's ends; off it otherwise.
TopoDS_Shape revolvedProfile(double degrees, double y = 0) {
  const auto profile = support::clampedSpline(
      {gp_Pnt(2, 0, 0), gp_Pnt(3.1, 0, 0.7), gp_Pnt(1.7, 0, 1.4), gp_Pnt(2.9, 0, 2.3), gp_Pnt(2.2, 0, 3)});
  return BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeEdge(profile), gp_Ax1(gp_Pnt(0.3, y, 0), gp_Dir(0.1, y, 1)),
                               degrees * M_PI / 180)
      .Shape();
}

// The shape turned about a slanted axis and moved: its faces placed by a location.
TopoDS_Shape turnedAndMoved(const TopoDS_Shape& shape) {
  gp_Trsf turn, move;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 2, 3)), 0.7);
  move.SetTranslation(gp_Vec(5, -3, 2));
  return shape.Moved(TopLoc_Location(move * turn));
}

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
      // Faces of revolution of a planar profile, whole rectangles of their parameters.
      {"RevolvedProfileQuarter", [] { return revolvedProfile(90); }},
      {"RevolvedProfileMostOfATurn", [] { return revolvedProfile(300); }},
      {"RevolvedProfileTurnedAndMoved", [] { return turnedAndMoved(revolvedProfile(230)); }},
      {"TiltedTorusCutAcrossItsTop",
       [] {
         return BRepAlgoAPI_Cut(tiltedTorus(), BRepPrimAPI_MakeBox(gp_Pnt(-3, -2, 3.3), 8, 8, 4).Shape()).Shape();
       }},
  };
}

class ClosedFormBox : public testing::TestWithParam<Case> {};

TEST_P(ClosedFormBox, HoldsTheFaceAndIsNearTheKernelsBox) { EXPECT_GT(expectClosedFormBoxes(GetParam().shape()), 0); }

INSTANTIATE_TEST_SUITE_P(Built, ClosedFormBox, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

TEST(ClosedFormBoxOfRealParts, HoldsTheFaceAndIsNearTheKernelsBox) {
  int checked = 0;
  std::vector<std::string> parts = {kelvane_test::sample_part("sample_plate.step"),
                                    kelvane_test::sample_part("sample_mould.step")};
  for (const auto& f : kelvane_test::testdataFiles("freeform", ".stp")) parts.push_back(f);
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    const auto design = support::read_step(part);
    for (const auto& body : design->rootComponent()->bRepBodies())
      checked += expectClosedFormBoxes(sim::SimDesign::shapeOf(body));
  }
  EXPECT_GT(checked, 0);
}

TEST(ClosedFormBox, StandsBackWhereItDoesNotApply) {
  const std::vector<std::pair<std::string, TopoDS_Shape>> shapes = {
      // A whole torus about Z: its height is extreme along whole circles inside the face.
      {"upright whole torus", BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 2, 0.5).Shape()},
      // A profile off the axis's plane: its extremes lie off the meridians facing each coordinate.
      {"profile off the axis", revolvedProfile(90, -0.2)},
      // A face of revolution trimmed inside its parameter rectangle.
      {"trimmed revolution",
       BRepAlgoAPI_Cut(revolvedProfile(300), BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 1), 4, 4, 4).Shape()).Shape()},
  };
  for (const auto& [name, shape] : shapes) {
    SCOPED_TRACE(name);
    std::vector<TopoDS_Face> faces = torusFaces(shape);
    for (const TopoDS_Face& face : facesOn(shape, GeomAbs_SurfaceOfRevolution)) faces.push_back(face);
    ASSERT_FALSE(faces.empty());
    int standing = 0;
    for (const TopoDS_Face& face : faces) {
      if (sim::closedFormFaceBox(face)) continue;
      ++standing;
      // The host's box is then the kernel's.
      const auto host = sim::faceBox(face), kernel = sim::tightBox(face);
      ASSERT_TRUE(host && kernel);
      EXPECT_EQ(host->maxPoint().z, kernel->maxPoint().z);
      EXPECT_EQ(host->minPoint().x, kernel->minPoint().x);
    }
    EXPECT_GT(standing, 0);
  }
}

}  // namespace
