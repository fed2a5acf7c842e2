// Which faces are blind-pocket floors and which loops are through pockets, on small built parts.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "tests/unit/pockets/scan_fixture.h"

namespace {

using pockets_test::blind_pockets;
using pockets_test::through_pockets;
using support::PartBuilder;
using support::Side;

struct BlindCase {
  const char* what;
  support::Part part;
  pockets_test::View view;
  // Listed in the order the scan returns the floors. z_level is measured in the setup's frame, so
  // it moves with the view's origin, while the depth does not.
  std::vector<std::tuple<double, double, bool>> expected;  // (z_level, depth, is_closed), cm
};

void PrintTo(const BlindCase& c, std::ostream* os) { *os << c.what; }

// An L-shaped prism (cm) from z0 to z1: corner at (x0, y0), arms `arm` long and `w` wide along X and Y.
TopoDS_Shape l_prism(double x0, double y0, double arm, double w, double z0, double z1) {
  BRepBuilderAPI_MakePolygon poly;
  // Six corners in order around the L, starting at the outer corner; the polygon is closed
  // afterwards, so the first point is not repeated.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {arm, 0}, {arm, w}, {w, w}, {w, arm}, {0, arm}})
    poly.Add(gp_Pnt(x0 + x, y0 + y, z0));
  poly.Close();
  TopoDS_Face face = BRepBuilderAPI_MakeFace(poly.Wire());
  // The face lies at z0 and is swept straight up by the difference, so z1 must be greater than z0
  // for the prism to rise.
  return BRepPrimAPI_MakePrism(face, gp_Vec(0, 0, z1 - z0)).Shape();
}

const support::Pocket kClosed{.x = 50, .y = 50, .width = 40, .length = 30, .depth = 10};

// Turns the setup's Y and Z axes about X and leaves the origin in place. The three axes stay
// perpendicular and of unit length, so only the direction changes: at 1 degree the floor's normal
// is off the setup's Z by a cosine of about 0.99985.
pockets_test::View tilted(double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}, {0, 0, 0}};
}

std::vector<BlindCase> blind_cases() {
  // A plain block 100 x 100 x 30 mm with the features named; heights in cm.
  auto block = [] { return PartBuilder().box(100, 100, 30); };
  // Raising the origin by 3 turns the floor height 2.0 into -1.0. The 120 mm slot is longer than
  // the block, so it cuts through both ends and counts as open. In the stepped pocket the inner
  // floor's depth runs only to the step around it, 2.5 - 2.0 = 0.5, not to the block's top.
  // Turning over both part and view gives the plain result again, while turning over the view
  // alone leaves no floor facing up.
  return {
      {"closed rectangular pocket", block().pocket(kClosed).build(), {}, {{2.0, 1.0, true}}},
      {"same pocket upside down", block().pocket(kClosed).flip().build(), pockets_test::flipped(), {{2.0, 1.0, true}}},
      {"setup origin moved up",
       block().pocket(kClosed).build(),
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 3}},
       {{-1.0, 1.0, true}}},
      {"pocket running out of a side",
       block().pocket({.x = 20, .y = 50, .width = 40, .length = 30, .depth = 10, .openSide = Side::XMin}).build(),
       {},
       {{2.0, 1.0, false}}},
      {"slot open at both ends",
       block().pocket({.x = 50, .y = 50, .width = 20, .length = 120, .depth = 8}).build(),
       {},
       {{2.2, 0.8, false}}},
      {"two floors at one height, in face order",
       block()
           .pocket({.x = 25, .y = 50, .width = 20, .length = 20, .depth = 10})
           .pocket({.x = 75, .y = 50, .width = 20, .length = 20, .depth = 10})
           .build(),
       {},
       {{2.0, 1.0, true}, {2.0, 1.0, true}}},
      {"stepped pocket: two floors",
       block()
           .pocket({.x = 50, .y = 50, .width = 60, .length = 60, .depth = 5})
           .pocket({.x = 50, .y = 50, .width = 20, .length = 20, .depth = 10})
           .build(),
       {},
       {{2.5, 0.5, true}, {2.0, 0.5, true}}},
      {"through pocket has no floor",
       block().pocket({.x = 50, .y = 50, .width = 20, .length = 20, .through = true}).build(),
       {},
       {}},
      {"boss on the top is no pocket", block().boss({.x = 50, .y = 50, .diameter = 20, .height = 10}).build(), {}, {}},
      {"floor tilted by one degree", block().pocket(kClosed).build(), tilted(1.0), {}},
      {"seen from below: no floor faces up", block().pocket(kClosed).build(), pockets_test::flipped(), {}},
  };
}

class BlindRecognition : public testing::TestWithParam<BlindCase> {};

TEST_P(BlindRecognition, FindsTheFloors) {
  const auto& c = GetParam();
  const auto found = blind_pockets(c.part, c.view);
  // Equal sizes are required before the loop, which indexes both lists with the same i; the
  // comparison is therefore by position, not by best match.
  ASSERT_EQ(found.size(), c.expected.size());
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& [z, depth, closed] = c.expected[i];
    EXPECT_NEAR(found[i].z_level, z, 1e-6) << i;
    EXPECT_NEAR(found[i].depth, depth, 1e-6) << i;
    EXPECT_EQ(found[i].is_closed, closed) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, BlindRecognition, testing::ValuesIn(blind_cases()));

TEST(BlindRecognition, LShapedFloorWhoseCentroidLiesInMaterial) {
  // Arms 100 x 20 mm: the floor's centre of area lies outside it, under the part's top face.
  auto part = PartBuilder().box(150, 150, 30).cut(l_prism(1.0, 1.0, 11.0, 2.0, 2.0, 4.0)).build();
  const auto found = blind_pockets(part);
  ASSERT_EQ(found.size(), 1u);
  // Guards the premise: the L is 11 long and 2 wide, so its centroid lies (22 x 5.5 + 18 x 1) / 40
  // = 3.475 from the outer corner in both directions, beyond the 2 cm arms. A scan that probed
  // upwards from that point would meet the block's material and miss the floor.
  EXPECT_FALSE(found[0].face->isPointOnFace(found[0].face->centroid()));
  EXPECT_TRUE(found[0].is_closed);
  // The cut runs from 2.0 to 4.0, past the block's top at 3.0, so the pocket is open above and its
  // floor is at 2.0.
  EXPECT_NEAR(found[0].z_level, 2.0, 1e-6);
}

TEST(BlindRecognition, FloorUnderABridgeIsNotReachable) {
  // The bridge turns the block's top into two steps beside it; the pocket floor below it is out of reach.
  auto part = PartBuilder().box(100, 100, 30).pocket(kClosed).boxAt(45, 0, 30, 10, 100, 10).build();
  const auto found = blind_pockets(part);
  // The bridge covers x = 45 to 55 mm across the whole block and passes over the middle of the
  // pocket. The pocket floor would report 2.0 and fail here; the two floors that remain are the
  // parts of the top on either side, at 3.0.
  for (const auto& c : found) EXPECT_NEAR(c.z_level, 3.0, 1e-6);
  EXPECT_EQ(found.size(), 2u);
}

TEST(ThroughRecognition, SortsLoopsByKind) {
  auto part = PartBuilder()
                  .box(200, 100, 20)
                  .pocket({.x = 30, .y = 50, .width = 20, .length = 20, .through = true})
                  .hole({.x = 80, .y = 50, .diameter = 10})
                  .pocket({.x = 130, .y = 50, .width = 10, .length = 40, .cornerRadius = 5, .through = true})
                  .pocket({.x = 175, .y = 25, .width = 20, .length = 20, .depth = 5})
                  .boss({.x = 175, .y = 75, .diameter = 10, .height = 5})
                  .build();
  const auto found = through_pockets(part);
  // The square and the round-ended slot: arcs at the ends do not make a loop circular. The blind
  // pocket and the boss also leave loops on the top face, but neither goes through, so they must
  // not be counted.
  EXPECT_EQ(found.irregular.size(), 2u);
  EXPECT_EQ(found.circular.size(), 1u);
  for (const auto& item : found.irregular) EXPECT_EQ(item.size_str, "Detected");
}

TEST(ThroughRecognition, SteppedOpeningGivesTheLowerLoop) {
  auto part = PartBuilder()
                  .box(100, 100, 30)
                  .pocket({.x = 50, .y = 50, .width = 50, .length = 50, .depth = 10})
                  .pocket({.x = 50, .y = 50, .width = 20, .length = 20, .through = true})
                  .build();
  const auto found = through_pockets(part);
  ASSERT_EQ(found.irregular.size(), 1u);
  // The loop's face is the step at 30 - 10 = 20 mm. A result of 3.0 would mean the rim of the wide
  // upper pocket had been taken instead.
  EXPECT_NEAR(found.irregular[0].loop->face()->pointOnFace().z, 2.0, 1e-6);
}

TEST(ThroughRecognition, UpsideDownPartSeenFromBelow) {
  auto part = PartBuilder()
                  .box(100, 100, 20)
                  .pocket({.x = 50, .y = 50, .width = 20, .length = 20, .through = true})
                  .flip()
                  .build();
  // Part and view are turned over together, so the opening must be found exactly once, as it would
  // be the right way up.
  EXPECT_EQ(through_pockets(part, pockets_test::flipped()).irregular.size(), 1u);
}

}  // namespace
