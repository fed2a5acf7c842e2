// A body's box is the union of its faces' boxes (faceBox: the kernel's, a torus face's in closed form). The costly
// boxes of spheres, tori and B-spline faces are left out when the whole surface lies well inside the other faces'
// box; the body's box must stay exactly that union, as the reference computation takes it, and a face left out
// still answers its own box when asked. Tori are bounded in closed form, never by the kernel's search.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"

namespace {

using support::PartBuilder;

// A sphere in centimetres, given in millimetres, optionally as a B-spline surface.
TopoDS_Shape ball(double x, double y, double z, double diameter, bool spline) {
  TopoDS_Shape s = BRepPrimAPI_MakeSphere(gp_Pnt(x / 10, y / 10, z / 10), diameter / 20).Shape();
  return spline ? BRepBuilderAPI_NurbsConvert(s).Shape() : s;
}

struct Case {
  std::string name;
  PartBuilder part;
  bool curvedFacesLeftOut;  // every sphere, torus and B-spline face lies inside the rest
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
  const support::Pocket pocket{.x = 50, .y = 40, .width = 50, .length = 40, .depth = 15, .cornerRadius = 6};
  return {
      // Rounded floor edges of a pocket: tori at the corners, all below the top and inside the walls.
      {"PocketFloorFillets", PartBuilder().box(100, 80, 30).pocket(pocket).fillet(3, support::edges::atHeight(15)),
       true},
      // A dimple in a pocket floor, its sphere wholly below the top.
      {"DimpleInAFloor", PartBuilder().box(100, 80, 30).pocket(pocket).cut(ball(50, 40, 18, 10, false)), true},
      {"SplineDimpleInAFloor", PartBuilder().box(100, 80, 30).pocket(pocket).cut(ball(50, 40, 18, 10, true)), true},
      // A dimple in the top: its sphere rises above the part, so its face is measured.
      {"DimpleInTheTop", PartBuilder().box(100, 80, 30).cut(ball(50, 40, 32, 10, false)), false},
      {"SplineDimpleInTheTop", PartBuilder().box(100, 80, 30).cut(ball(50, 40, 32, 10, true)), false},
      // Rounded outer corners: the tori reach the part's sides and top, where the body's box is decided.
      {"RoundedOuterCorners", PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)),
       false},
      // A ball standing on the top decides the top itself.
      {"BallOnTheTop", PartBuilder().box(100, 80, 30).sphere(50, 40, 32, 10), false},
      // Tori at the eight corners, top and bottom, each reaching two sides and a face of the box.
      {"RoundedTopAndBottom",
       PartBuilder()
           .roundedPlate(100, 80, 30, 10)
           .fillet(3, support::edges::atHeight(30))
           .fillet(3, support::edges::atHeight(0)),
       false},
      // Every face a B-spline surface: no cheap face bounds the box before the costly ones are measured.
      {"AllSplines",
       PartBuilder().fuse(
           BRepBuilderAPI_NurbsConvert(
               PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)).shape())
               .Shape()),
       false},
  };
}

class BodyBox : public testing::TestWithParam<Case> {};

// The union of every face's box alone, bit for bit as a body of the shape takes it.
host::Ptr<host::BoundingBox3D> unionOfFaces(const TopoDS_Shape& shape) {
  host::Ptr<host::BoundingBox3D> box;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    const auto b = sim::faceBox(TopoDS::Face(ex.Current()));
    if (!b) continue;
    if (!box)
      box = b;
    else
      box->combine(*b);
  }
  return box;
}

void expectSameBox(const host::Ptr<host::BoundingBox3D>& box, const host::Ptr<host::BoundingBox3D>& expected) {
  ASSERT_TRUE(box && expected);
  // Exactly: a setup's origin and heights are taken from it.
  EXPECT_EQ(box->minPoint().x, expected->minPoint().x);
  EXPECT_EQ(box->minPoint().y, expected->minPoint().y);
  EXPECT_EQ(box->minPoint().z, expected->minPoint().z);
  EXPECT_EQ(box->maxPoint().x, expected->maxPoint().x);
  EXPECT_EQ(box->maxPoint().y, expected->maxPoint().y);
  EXPECT_EQ(box->maxPoint().z, expected->maxPoint().z);
}

TEST_P(BodyBox, IsTheUnionOfItsFacesBoxesWithAndWithoutShortcuts) {
  const TopoDS_Shape& shape = GetParam().part.shape();
  const auto expected = unionOfFaces(shape);
  {
    const sim::SpeedScope reference(sim::SpeedSettings::reference());
    const auto document = sim::documentFromShape(shape, "Part");
    expectSameBox(sim::designOf(document)->rootComponent()->bRepBodies()[0]->boundingBox(), expected);
  }
  // A body of the solid, as a STEP file's bodies are.
  const auto document = sim::documentFromShape(shape, "Part");
  const auto& bodies = sim::designOf(document)->rootComponent()->bRepBodies();
  ASSERT_EQ(bodies.size(), 1u);
  auto& body = static_cast<sim::SimBody&>(*bodies[0]);
  ASSERT_TRUE(body.isSolid());
  const long measuredBefore = sim::kernelFaceBoxes();
  expectSameBox(body.boundingBox(), expected);
  const long measured = sim::kernelFaceBoxes() - measuredBefore;

  int curved = 0, leftOut = 0, leftOutOthers = 0;
  for (int i = 1; i <= body.faceCount(); ++i) {
    const auto& face = body.faceAt(i);
    const auto type = face->surfaceType();
    if (type != host::SurfaceTypes::SphereSurfaceType && type != host::SurfaceTypes::TorusSurfaceType &&
        type != host::SurfaceTypes::NurbsSurfaceType)
      continue;
    ++curved;
    leftOut += face->boxKept() ? 0 : 1;
    if (type != host::SurfaceTypes::TorusSurfaceType) leftOutOthers += face->boxKept() ? 0 : 1;
    // Asked afterwards, a face left out gives the same box as measured on its own.
    const auto own = face->boundingBox(), alone = sim::faceBox(face->face());
    ASSERT_TRUE(own && alone);
    EXPECT_EQ(own->minPoint().z, alone->minPoint().z);
    EXPECT_EQ(own->maxPoint().x, alone->maxPoint().x);
    EXPECT_EQ(own->maxPoint().z, alone->maxPoint().z);
  }
  ASSERT_GT(curved, 0);
  // The kernel measured none of the tori, nor a face left out.
  int tori = 0;
  for (int i = 1; i <= body.faceCount(); ++i)
    tori += body.faceAt(i)->surfaceType() == host::SurfaceTypes::TorusSurfaceType ? 1 : 0;
  EXPECT_LE(measured, body.faceCount() - tori - leftOutOthers);
  if (GetParam().curvedFacesLeftOut) {
    EXPECT_EQ(leftOut, curved);
  } else {
    EXPECT_LT(leftOut, curved);
  }
}

// The corners of a box, bit for bit.
using Corners = std::array<double, 6>;
Corners corners(const host::Ptr<host::BoundingBox3D>& b) {
  if (!b) return {};
  const host::Point3D lo = b->minPoint(), hi = b->maxPoint();
  return {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
}

// What a body's box leaves behind: the box, which faces it measured, then every face's box.
struct Measured {
  Corners body;
  std::vector<bool> kept;
  std::vector<Corners> faces;
};

// The settings in force with a body's faces measured on `threads` threads.
sim::SpeedSettings withFaceBoxThreads(unsigned threads) {
  sim::SpeedSettings s = sim::speed();
  s.threads.faceBoxes = threads;
  return s;
}

Measured measure(const TopoDS_Shape& shape, unsigned threads) {
  const sim::SpeedScope settings(withFaceBoxThreads(threads));
  const auto document = sim::documentFromShape(shape, "Part");
  auto& body = static_cast<sim::SimBody&>(*sim::designOf(document)->rootComponent()->bRepBodies()[0]);
  Measured m;
  m.body = corners(body.boundingBox());
  for (int i = 1; i <= body.faceCount(); ++i) m.kept.push_back(body.faceAt(i)->boxKept());
  for (int i = 1; i <= body.faceCount(); ++i) m.faces.push_back(corners(body.faceAt(i)->boundingBox()));
  return m;
}

TEST_P(BodyBox, IsTheSameWhenFacesAreMeasuredOnThreads) {
  // Faces measured side by side give the boxes measured one after another, and the union taken in body order
  // the same box: the same faces measured, the same bits.
  const Measured alone = measure(GetParam().part.shape(), 1);
  for (unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(threads);
    const Measured side = measure(GetParam().part.shape(), threads);
    EXPECT_EQ(side.body, alone.body);
    EXPECT_EQ(side.faces, alone.faces);
    // Measured ahead: every face the union asked, and at most a few it then found it did not need.
    for (size_t i = 0; i < alone.kept.size(); ++i)
      if (alone.kept[i]) {
        EXPECT_TRUE(side.kept[i]) << "face " << i + 1;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, BodyBox, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// A surface the kernel cannot bound: a revolved offset of a curve whose tangent vanishes at its start.
Handle(Geom_SurfaceOfRevolution) unboundedSurface() {
  TColgp_Array1OfPnt poles(1, 3);
  poles(1) = gp_Pnt(5, 0, 0);
  poles(2) = gp_Pnt(5, 0, 0);
  poles(3) = gp_Pnt(6, 0, 3);
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = 0;
  knots(2) = 1;
  TColStd_Array1OfInteger mults(1, 2);
  mults.Init(3);
  Handle(Geom_OffsetCurve) profile = new Geom_OffsetCurve(new Geom_BSplineCurve(poles, knots, mults, 2), 0.5, gp::DY());
  return new Geom_SurfaceOfRevolution(profile, gp::OZ());
}

// The body's box of `shape`, measured on one thread and on four, fails with the kernel's own message for the
// whole shape as a host error, each of two times it is asked, and never hands out a box.
void expectBodyBoxFailsAsTheKernel(const TopoDS_Shape& shape) {
  std::string expected;
  try {
    sim::tightBox(shape);
  } catch (const host::HostError& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty()) << "the kernel bounded the broken box";
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const sim::SpeedScope settings(withFaceBoxThreads(threads));
    const auto document = sim::documentFromShape(shape, "Part");
    const auto& body = sim::designOf(document)->rootComponent()->bRepBodies()[0];
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        const auto box = body->boundingBox();
        ADD_FAILURE() << "no error, a box up to z " << (box ? box->maxPoint().z : 0);
      } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
      }
    }
  }
}

TEST(BodyBoxFailure, IsReportedOnTheCallingThreadAsWithoutThreads) {
  // Every face of a box on a surface the kernel cannot bound, with none of the faces' edges on it.
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(10, 8, 3).Shape();
  Handle(Geom_SurfaceOfRevolution) surface = unboundedSurface();
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
    BRep_Builder().UpdateFace(TopoDS::Face(ex.Current()), surface, TopLoc_Location(), 1e-7);
  expectBodyBoxFailsAsTheKernel(shape);
}

TEST(BodyBoxFailure, OneFailingFaceAmongGoodOnesFailsEveryTime) {
  // One face of a box moved onto that surface, after some good ones in the body's order: the union of the faces
  // before it is never handed out as the body's box.
  TopoDS_Shape shape = BRepPrimAPI_MakeBox(10, 8, 3).Shape();
  TopExp_Explorer last(shape, TopAbs_FACE);
  for (int i = 1; i < 4; ++i) last.Next();
  BRep_Builder().UpdateFace(TopoDS::Face(last.Current()), unboundedSurface(), TopLoc_Location(), 1e-7);
  expectBodyBoxFailsAsTheKernel(shape);
}

}  // namespace
