// A face's box measured in steps is the host's box of the face (faceBox: the kernel's own, or a torus face's closed
// form), bit for bit, whatever order the steps run in: on built faces of every surface the replay covers (tori,
// spheres, surfaces of revolution of curves, B-splines, Bezier and offset surfaces, whole and trimmed) and on every
// face of the sample parts and the free-form parts of the test data. A face the kernel cannot bound fails with the
// kernel's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/face_box.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

using support::PartBuilder;
using Corners = std::array<double, 6>;

// A face's box or its failure, as a test compares them.
struct Outcome {
  std::optional<Corners> box;  // none: a void box
  std::string failure;
};
bool operator==(const Outcome& a, const Outcome& b) { return a.box == b.box && a.failure == b.failure; }
void PrintTo(const Outcome& o, std::ostream* os) {
  if (!o.failure.empty())
    *os << "failure \"" << o.failure << "\"";
  else if (!o.box)
    *os << "void";
  else
    for (double c : *o.box) *os << testing::PrintToString(c) << " ";
}

Outcome outcome(const host::Ptr<host::BoundingBox3D>& box, std::exception_ptr failure) {
  Outcome o;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      o.failure = e.what();
    }
    return o;
  }
  if (box) {
    const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
    o.box = Corners{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  }
  return o;
}

Outcome hostBox(const TopoDS_Face& face) {
  try {
    return outcome(sim::faceBox(face), nullptr);
  } catch (...) {
    // Kept as the outcome: the test compares the kernel's failure with the host's.
    return outcome(nullptr, std::current_exception());
  }
}

// The face's box with its steps run at once, or held and run one at a time in a shuffled order (every order the
// threads could take), urgent ones among them.
Outcome steppedBox(const TopoDS_Face& face, std::optional<unsigned> shuffleSeed) {
  std::vector<std::function<void()>> held;
  sim::BoxStepRunner run = [&](std::function<void()> step, bool) {
    if (shuffleSeed)
      held.push_back(std::move(step));
    else
      step();
  };
  std::optional<Outcome> result;
  int reports = 0;
  sim::measureFaceBox(face, run, [&](sim::FaceBoxResult r) {
    ++reports;
    result = outcome(r.box, r.failure);
  });
  std::mt19937 random(shuffleSeed.value_or(0));
  while (!held.empty()) {
    std::swap(held[random() % held.size()], held.back());
    auto step = std::move(held.back());
    held.pop_back();
    step();
  }
  EXPECT_EQ(reports, 1);
  return result.value_or(Outcome{std::nullopt, "no result"});
}

// Every face of the shape, stepped both ways, against its box alone. Returns how many faces were compared.
int expectFaceBoxes(const TopoDS_Shape& shape) {
  int faces = 0, index = 0;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    SCOPED_TRACE("face " + std::to_string(++index));
    const Outcome host = hostBox(face);
    EXPECT_EQ(steppedBox(face, std::nullopt), host);
    EXPECT_EQ(steppedBox(face, static_cast<unsigned>(index)), host);
    ++faces;
  }
  return faces;
}

// ---- built faces ----

// A wavy spline profile in the XZ plane revolved about Z through `degrees`: faces on surfaces of revolution of a
// curve, whose extremes lie between the grid points the kernel samples.
TopoDS_Shape revolvedSpline(double degrees) {
  const auto profile = support::clampedSpline(
      {gp_Pnt(2, 0, 0), gp_Pnt(3.1, 0, 0.7), gp_Pnt(1.7, 0, 1.4), gp_Pnt(2.9, 0, 2.3), gp_Pnt(2.2, 0, 3)});
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(profile);
  return BRepPrimAPI_MakeRevol(edge, gp_Ax1(gp_Pnt(0.3, -0.2, 0), gp_Dir(0.1, 0.05, 1)), degrees * M_PI / 180).Shape();
}

// A single face on a Bezier patch with a bulge, whole or cut by a box (a trimmed face).
TopoDS_Shape bezierPatch(bool trimmed) {
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      poles(i, j) = gp_Pnt(i, j, (i == 2 || i == 3) && (j == 2 || j == 3) ? 1.5 + 0.3 * i - 0.2 * j : 0.1 * i);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(new Geom_BezierSurface(poles), Precision::Confusion());
  if (!trimmed) return face;
  return BRepAlgoAPI_Cut(face, BRepPrimAPI_MakeBox(gp_Pnt(2.6, 2.4, -1), 3, 3, 4).Shape()).Shape();
}

// The outer faces of a filleted plate, moved out along their normals: offset surfaces of tori and B-splines.
TopoDS_Shape offsetFaces() {
  const TopoDS_Shape splines =
      BRepBuilderAPI_NurbsConvert(
          PartBuilder().roundedPlate(40, 30, 10, 6).fillet(2, support::edges::atHeight(10)).shape())
          .Shape();
  BRepOffsetAPI_MakeOffsetShape offset;
  offset.PerformBySimple(splines, 0.05);
  return offset.Shape();
}

struct Case {
  std::string name;
  std::function<TopoDS_Shape()> shape;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> builtCases() {
  const support::Pocket pocket{.x = 50, .y = 40, .width = 50, .length = 40, .depth = 15, .cornerRadius = 6};
  return {
      {"RoundedCornersAndTopFillets",
       [] { return PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)).shape(); }},
      {"PocketFloorFillets",
       [=] { return PartBuilder().box(100, 80, 30).pocket(pocket).fillet(3, support::edges::atHeight(15)).shape(); }},
      {"SphereDimple",
       [] {
         return PartBuilder().box(100, 80, 30).cut(BRepPrimAPI_MakeSphere(gp_Pnt(5, 4, 3.2), 0.5).Shape()).shape();
       }},
      {"WholeTorusAndSphere",
       [] {
         return PartBuilder()
             .fuse(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0.3, 0.4, 1)), 2, 0.5).Shape())
             .fuse(BRepPrimAPI_MakeSphere(gp_Pnt(-4, 0, 1), 1.5).Shape())
             .shape();
       }},
      {"AllSplines",
       [] {
         return BRepBuilderAPI_NurbsConvert(
                    PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)).shape())
             .Shape();
       }},
      {"RevolvedSplineQuarter", [] { return revolvedSpline(90); }},
      {"RevolvedSplineMostOfATurn", [] { return revolvedSpline(300); }},
      {"BezierPatch", [] { return bezierPatch(false); }},
      {"TrimmedBezierPatch", [] { return bezierPatch(true); }},
      {"OffsetSurfaces", offsetFaces},
  };
}

class FaceBox : public testing::TestWithParam<Case> {};

TEST_P(FaceBox, IsTheFaceBoxInAnyOrderOfSteps) {
  const TopoDS_Shape shape = GetParam().shape();
  ASSERT_FALSE(shape.IsNull());
  EXPECT_GT(expectFaceBoxes(shape), 0);
}

INSTANTIATE_TEST_SUITE_P(Built, FaceBox, testing::ValuesIn(builtCases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// ---- real parts ----

std::vector<std::string> realParts() {
  std::vector<std::string> parts = {kelvane_test::sample_part("sample_plate.step"),
                                    kelvane_test::sample_part("sample_mould.step")};
  for (const auto& f : kelvane_test::testdataFiles("freeform", ".stp")) parts.push_back(f);
  return parts;
}

class FaceBoxOfRealPart : public testing::TestWithParam<std::string> {};

TEST_P(FaceBoxOfRealPart, IsTheFaceBoxInAnyOrderOfSteps) {
  const auto design = support::read_step(GetParam());
  const auto& bodies = design->rootComponent()->bRepBodies();
  ASSERT_FALSE(bodies.empty());
  for (const auto& body : bodies) EXPECT_GT(expectFaceBoxes(sim::SimDesign::shapeOf(body)), 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, FaceBoxOfRealPart, testing::ValuesIn(realParts()),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                           std::string name = param_info.param.substr(param_info.param.find_last_of('/') + 1);
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(FaceBoxFailure, IsTheKernelsMessage) {
  // A surface the kernel cannot bound: a revolved offset of a curve whose tangent vanishes at its start, where the
  // kernel's first sample falls. A face on the whole surface fails as the kernel's call does, in any order of steps;
  // so do box faces moved onto it (their edges' curves then lie on no surface of theirs).
  Handle(Geom_OffsetCurve) profile =
      new Geom_OffsetCurve(support::clampedSpline({gp_Pnt(5, 0, 0), gp_Pnt(5, 0, 0), gp_Pnt(6, 0, 3)}), 0.5, gp::DY());
  Handle(Geom_SurfaceOfRevolution) surface = new Geom_SurfaceOfRevolution(profile, gp::OZ());
  TopoDS_Face whole;
  BRep_Builder().MakeFace(whole, surface, 1e-7);
  BRep_Builder().NaturalRestriction(whole, true);
  TopoDS_Shape moved = BRepPrimAPI_MakeBox(10, 8, 3).Shape();
  for (TopExp_Explorer ex(moved, TopAbs_FACE); ex.More(); ex.Next())
    BRep_Builder().UpdateFace(TopoDS::Face(ex.Current()), surface, TopLoc_Location(), 1e-7);
  for (const TopoDS_Shape& shape : {TopoDS_Shape(whole), moved}) {
    int failed = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
      failed += hostBox(TopoDS::Face(ex.Current())).failure.empty() ? 0 : 1;
    ASSERT_GT(failed, 0) << "the kernel bounded the broken faces";
    expectFaceBoxes(shape);
  }
}

}  // namespace
