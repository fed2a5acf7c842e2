// Floor measures: equivalent width, smallest corner radius, wall top; loop measures of through pockets.
#include <gtest/gtest.h>

#include "tests/unit/pockets/scan_fixture.h"

using namespace kelvane;

namespace {

using core::pockets::_pocket_analyze_geometry;
using core::pockets::_pocket_climb_to_top;
using core::pockets::_through_analyze_loop_geometry;
using pockets_test::blind_pockets;
using pockets_test::through_pockets;
using support::PartBuilder;

struct FloorCase {
  const char* what;
  support::Part part;
  // A min_r of 0 stands for a floor without rounded corners. A negative min_width means the width
  // is not checked for that case.
  double min_r, min_width;  // cm
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label when a case
// fails, instead of a dump of the part's bytes.
void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.what; }

std::vector<FloorCase> floor_cases() {
  // Builder sizes are in mm and the expected measures in cm. Polygonal floors use twice the area
  // over the perimeter: the square of side 4 gives 2 x 16 / 16 = 2.0. The circle gives its full
  // diameter, 3.0, because the width comes from its box.
  return {
      // 10 x 20 cm: 2 x 200 / 60, whichever way the loop's edges run.
      {"rectangle 10 x 20",
       PartBuilder().box(300, 300, 50).pocket({.x = 150, .y = 150, .width = 100, .length = 200, .depth = 10}).build(),
       0.0, 6.667},
      {"square of side 4",
       PartBuilder().box(100, 100, 30).pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10}).build(), 0.0,
       2.0},
      // One full circle: no polygon, the box gives the width.
      {"circle of radius 1.5",
       PartBuilder().box(100, 100, 30).hole({.x = 50, .y = 50, .diameter = 30, .depth = 10}).build(), 1.5, 3.0},
      {"rounded corners",
       PartBuilder()
           .box(100, 100, 30)
           .pocket({.x = 50, .y = 50, .width = 40, .length = 60, .depth = 10, .cornerRadius = 5})
           .build(),
       0.5, -1},
  };
}

class FloorMeasure : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorMeasure, GivesRadiusAndWidth) {
  const auto& c = GetParam();
  const auto found = blind_pockets(c.part);
  // Must stop the test here, since found[0] is read next.
  ASSERT_EQ(found.size(), 1u);
  const auto g = _pocket_analyze_geometry(found[0].face);
  EXPECT_NEAR(g.min_r, c.min_r, 1e-6);
  if (c.min_width >= 0) {
    // The looser tolerance is needed because 6.667 is itself a rounded value of 6.6667.
    EXPECT_NEAR(g.min_width, c.min_width, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Floors, FloorMeasure, testing::ValuesIn(floor_cases()));

TEST(FloorMeasure, RectangleWithOpposedEdgesUpsideDown) {
  // The floor's loop runs some of its edges backwards; turned over, the same floor seen from below.
  auto part = PartBuilder()
                  .box(300, 300, 50)
                  .pocket({.x = 150, .y = 150, .width = 100, .length = 200, .depth = 10})
                  .flip()
                  .build();
  // The view is turned over together with the part, so the floor faces up again in the setup and
  // is still found.
  auto found = blind_pockets(part, pockets_test::flipped());
  ASSERT_EQ(found.size(), 1u);
  int opposed = 0;
  for (const auto& loop : found[0].face->loops())
    for (const auto& co : loop->coEdges()) opposed += co->isOpposedToEdge() ? 1 : 0;
  // Guards the premise of the test: without at least one opposed edge, the width below could come
  // out right even if edge direction were ignored.
  EXPECT_GT(opposed, 0);
  // Area 200 and perimeter 60 give 400 / 60, the same as for the upright part.
  EXPECT_NEAR(core::pockets::_pocket_analyze_width_geometric(found[0].face), 6.667, 1e-3);
}

TEST(WallClimb, FilletAtTheFootLeadsToTheWallTop) {
  // A 3 mm round between floor and walls: the neighbour of the floor is the round, the wall rises above it.
  auto part = PartBuilder()
                  .box(100, 100, 30)
                  .pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 12, .cornerRadius = 4})
                  .fillet(3, support::edges::atHeight(18))
                  .build();
  auto found = blind_pockets(part);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].is_closed);
  // The floor is at 30 - 12 = 18 mm, the height whose edges are rounded. The full 1.2 cm is
  // reached only if the climb goes on from the round to the wall; stopping at the top of the round
  // would give 0.3.
  EXPECT_NEAR(found[0].depth, 1.2, 1e-6);
}

// Counterpart of the fillet case: a flat bevel at the foot is not climbed past, so the depth is
// the bevel's own rise.
TEST(WallClimb, ChamferAtTheFootStopsTheClimb) {
  auto part = PartBuilder()
                  .box(100, 100, 30)
                  .pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 12})
                  .chamfer(2, support::edges::atHeight(18))
                  .build();
  auto found = blind_pockets(part);
  ASSERT_EQ(found.size(), 1u);
  // The 2 mm chamfer gives 0.2 cm, not the pocket's 1.2 cm.
  EXPECT_NEAR(found[0].depth, 0.2, 1e-6);
}

TEST(WallClimb, FaceBelowTheFloorGivesTheFloorHeight) {
  auto part =
      PartBuilder().box(100, 100, 30).pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10}).build();
  auto bottom = part.faceAt(50, 50, 0);
  ASSERT_TRUE(bottom);
  // The face is the block's underside at height 0, below the 5.0 passed in as floor height. The
  // result must never drop under that start value, so 5.0 comes back unchanged.
  EXPECT_DOUBLE_EQ(_pocket_climb_to_top(bottom, 5.0, host::Matrix3D(), host::Matrix3D()), 5.0);
}

struct LoopCase {
  const char* what;
  support::Part part;
  // Selects which of the two result lists must hold the loop; the other must be empty.
  bool circular;
  double min_r, min_width;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.what; }

std::vector<LoopCase> loop_cases() {
  // The square gives 2 x 4 / 8 = 1.0. The circle of radius 1 also gives 2 x pi / (2 x pi) = 1.0,
  // so here a circle's width equals its radius, unlike the blind floor measure, where it is the
  // diameter. The slot's -1 leaves its width unchecked; only its end radius of 0.5 is compared.
  return {
      {"square of side 2",
       PartBuilder().box(100, 100, 20).pocket({.x = 50, .y = 50, .width = 20, .length = 20, .through = true}).build(),
       false, 0.0, 1.0},
      {"circle of radius 1", PartBuilder().box(100, 100, 20).hole({.x = 50, .y = 50, .diameter = 20}).build(), true,
       1.0, 1.0},
      {"obround slot",
       PartBuilder()
           .box(100, 100, 20)
           .pocket({.x = 50, .y = 50, .width = 10, .length = 40, .cornerRadius = 5, .through = true})
           .build(),
       false, 0.5, -1},
  };
}

class LoopMeasure : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopMeasure, GivesKindRadiusAndWidth) {
  const auto& c = GetParam();
  const auto found = through_pockets(c.part);
  const auto& list = c.circular ? found.circular : found.irregular;
  ASSERT_EQ(list.size(), 1u);
  // An opening must land in exactly one list, so a loop reported both as circular and irregular
  // fails here.
  EXPECT_EQ((c.circular ? found.irregular : found.circular).size(), 0u);
  const auto g = _through_analyze_loop_geometry(list[0].loop);
  EXPECT_NEAR(g.min_r, c.min_r, 1e-6);
  // The stroke polygon of an arc lies inside it: the width is a little short of the exact one.
  if (c.min_width >= 0) {
    // The 0.02 allows for the polygon's shortfall on arcs; the square, made of straight edges,
    // needs none of it.
    EXPECT_NEAR(g.min_width, c.min_width, 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopMeasure, testing::ValuesIn(loop_cases()));

TEST(LoopMeasure, OpposedEdgesRunBackwardsInThePolygon) {
  // A 20 x 40 mm opening: 2 x 8 / 12 cm, only when every edge is walked in the loop's direction.
  auto part =
      PartBuilder().box(100, 100, 20).pocket({.x = 50, .y = 50, .width = 20, .length = 40, .through = true}).build();
  const auto found = through_pockets(part);
  ASSERT_EQ(found.irregular.size(), 1u);
  int opposed = 0;
  for (const auto& co : found.irregular[0].loop->coEdges()) opposed += co->isOpposedToEdge() ? 1 : 0;
  // As with the turned-over floor, this makes sure the opening really contains an opposed edge
  // before its width is trusted as evidence.
  EXPECT_GT(opposed, 0);
  // Straight edges add no approximation, so the tolerance can be tight. An edge walked the wrong
  // way would put the corners out of order and change the polygon's area or perimeter.
  EXPECT_NEAR(core::pockets::_through_analyze_loop_width(found.irregular[0].loop), 4.0 / 3.0, 1e-9);
}

}  // namespace
