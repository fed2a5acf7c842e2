// A body's box is the union of its faces' tight boxes. The costly boxes of spheres, tori and B-spline faces are
// left out when the whole surface lies well inside the other faces' box; the body's box must stay exactly the
// kernel's box of the solid, and a face left out still answers its own box when asked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>

#include "host/sim/brep_document.h"
#include "host/sim/brep_entities.h"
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
      {"SplineDimpleInAFloor", PartBuilder().box(100, 80, 30).pocket(pocket).cut(ball(50, 40, 18, 10, true)),
       true},
      // A dimple in the top: its sphere rises above the part, so its face is measured.
      {"DimpleInTheTop", PartBuilder().box(100, 80, 30).cut(ball(50, 40, 32, 10, false)), false},
      {"SplineDimpleInTheTop", PartBuilder().box(100, 80, 30).cut(ball(50, 40, 32, 10, true)), false},
      // Rounded outer corners: the tori reach the part's sides and top, where the body's box is decided.
      {"RoundedOuterCorners",
       PartBuilder().roundedPlate(100, 80, 30, 10).fillet(3, support::edges::atHeight(30)), false},
      // A ball standing on the top decides the top itself.
      {"BallOnTheTop", PartBuilder().box(100, 80, 30).sphere(50, 40, 32, 10), false},
  };
}

class BodyBox : public testing::TestWithParam<Case> {};

TEST_P(BodyBox, IsTheKernelsBoxOfTheSolid) {
  // A body of the solid, as a STEP file's bodies are.
  const auto document = sim::documentFromShape(GetParam().part.shape(), "Part");
  const auto& bodies = sim::designOf(document)->rootComponent()->bRepBodies();
  ASSERT_EQ(bodies.size(), 1u);
  auto& body = static_cast<sim::SimBody&>(*bodies[0]);
  ASSERT_TRUE(body.isSolid());
  const auto reference = sim::tightBox(sim::SimDesign::shapeOf(bodies[0]));
  ASSERT_TRUE(reference);
  const auto box = body.boundingBox();
  ASSERT_TRUE(box);
  // Exactly: a setup's origin and heights are taken from it.
  EXPECT_EQ(box->minPoint().x, reference->minPoint().x);
  EXPECT_EQ(box->minPoint().y, reference->minPoint().y);
  EXPECT_EQ(box->minPoint().z, reference->minPoint().z);
  EXPECT_EQ(box->maxPoint().x, reference->maxPoint().x);
  EXPECT_EQ(box->maxPoint().y, reference->maxPoint().y);
  EXPECT_EQ(box->maxPoint().z, reference->maxPoint().z);

  int curved = 0, leftOut = 0;
  for (int i = 1; i <= body.faceCount(); ++i) {
    const auto& face = body.faceAt(i);
    const auto type = face->surfaceType();
    if (type != host::SurfaceTypes::SphereSurfaceType && type != host::SurfaceTypes::TorusSurfaceType &&
        type != host::SurfaceTypes::NurbsSurfaceType)
      continue;
    ++curved;
    leftOut += face->boxKept() ? 0 : 1;
    // Asked afterwards, a face left out gives the same box as measured on its own.
    const auto own = face->boundingBox(), alone = sim::tightBox(face->face());
    ASSERT_TRUE(own && alone);
    EXPECT_EQ(own->minPoint().z, alone->minPoint().z);
    EXPECT_EQ(own->maxPoint().x, alone->maxPoint().x);
    EXPECT_EQ(own->maxPoint().z, alone->maxPoint().z);
  }
  ASSERT_GT(curved, 0);
  if (GetParam().curvedFacesLeftOut) {
    EXPECT_EQ(leftOut, curved);
  } else {
    EXPECT_LT(leftOut, curved);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, BodyBox, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
