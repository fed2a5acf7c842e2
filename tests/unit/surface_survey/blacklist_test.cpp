#include <algorithm>

#include "tests/unit/surface_survey/survey_fixture.h"

namespace survey_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;

const auto kBackTopEdge = edges::within({-1, 39, 19}, {61, 41, 21});  // along X at y = 40, z = 20
const auto kFrontTopEdge = edges::within({-1, -1, 19}, {61, 1, 21});  // along X at y = 0, z = 20

// A block's long top edge rounded, seen from a setup turned about X so that the rounding's middle leans by
// `slope` (45 degrees when the setup is the model's).
struct RoundedEdgeCase {
  double radius, slope;
  bool blacklisted;
};
void PrintTo(const RoundedEdgeCase& c, std::ostream* os) { *os << "r" << c.radius << "_slope" << c.slope; }

class RoundedEdge : public testing::TestWithParam<RoundedEdgeCase> {};

TEST_P(RoundedEdge, SmallRoundingsNearFortyFiveDegreesAreLeftAlone) {
  const auto [radius, slope, blacklisted] = GetParam();
  sim::SetupOptions options;
  options.workCoordinateSystem = turned_about_x(slope - 45.0);
  Rig rig(PartBuilder().box(60, 40, 20).fillet(radius, kBackTopEdge).build(), options);
  const auto cylinders = rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType);
  ASSERT_EQ(cylinders.size(), 1u);
  ASSERT_NEAR(rig.slope(cylinders[0]), slope, 1e-6);
  rig.survey();
  EXPECT_EQ(rig.blacklist(), blacklisted ? tokens_of(cylinders) : Tokens{});
}

INSTANTIATE_TEST_SUITE_P(Bounds, RoundedEdge,
                         testing::Values(RoundedEdgeCase{2.0, 45.0, true}, RoundedEdgeCase{3.0, 45.0, true},
                                         RoundedEdgeCase{3.01, 45.0, false}, RoundedEdgeCase{2.0, 40.05, true},
                                         RoundedEdgeCase{2.0, 49.95, true}, RoundedEdgeCase{2.0, 39.95, false},
                                         RoundedEdgeCase{2.0, 50.05, false}));

// A block whose back top edge is cut away by one plane of the given slope, `height` mm high.
struct ChamferCase {
  double slope, height;
  bool blacklisted;
};
void PrintTo(const ChamferCase& c, std::ostream* os) { *os << "slope" << c.slope << "_h" << c.height; }

class Chamfer : public testing::TestWithParam<ChamferCase> {};

TEST_P(Chamfer, LowPlanesFromThirtyFiveToUnderEightyEightDegreesAreLeftAlone) {
  const auto [slope, height, blacklisted] = GetParam();
  Rig rig(PartBuilder().box(60, 40, 20).cut(above_tilted_plane(40, 20 - height, slope)).build());
  host::Ptr<host::BRepFace> cut;
  for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::PlaneSurfaceType))
    if (std::abs(rig.slope(f) - slope) < 1e-6) cut = f;
  ASSERT_TRUE(cut);
  const bool needs_3d = rig.survey();
  EXPECT_EQ(rig.blacklist(), blacklisted ? Tokens{cut->entityToken()} : Tokens{});
  // A plane left on the list is the only inclined one, so the part is then 2.5D.
  EXPECT_EQ(needs_3d, !blacklisted && slope <= 88.0);
}

INSTANTIATE_TEST_SUITE_P(Bounds, Chamfer,
                         testing::Values(ChamferCase{45.0, 1.0, true}, ChamferCase{35.05, 3.005, true},
                                         ChamferCase{35.05, 3.015, false}, ChamferCase{34.9, 1.0, false},
                                         ChamferCase{60.0, 2.0, true}, ChamferCase{87.9, 2.0, true},
                                         ChamferCase{88.05, 2.0, false}, ChamferCase{45.0, 5.0, false}));

TEST(Blacklist, ChamferHeightsAreMeasuredAlongATurnedSetupsZ) {
  // A 1 mm chamfer on the front and a 5 mm bevel along the back: only the chamfer is small. Turned with its
  // setup, the bevel's box corners sit so that two of them alone would make it look under 2 mm high.
  for (double turn : {0.0, 30.0}) {
    SCOPED_TRACE(turn);
    sim::SetupOptions options;
    options.workCoordinateSystem = turned_about_x(turn);
    Rig rig(PartBuilder().box(60, 40, 20).chamfer(1, kFrontTopEdge).chamfer(5, kBackTopEdge).rotate('x', turn).build(),
            options);
    std::vector<double> slopes;
    for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::PlaneSurfaceType)) slopes.push_back(rig.slope(f));
    ASSERT_EQ(std::count_if(slopes.begin(), slopes.end(), [](double s) { return std::abs(s - 45.0) < 1e-6; }), 2);
    EXPECT_TRUE(rig.survey());
    EXPECT_EQ(rig.blacklist().size(), 1u);
  }
}

TEST(Blacklist, ACopyOutlivesTheNextSurvey) {
  Rig rig(PartBuilder().cylinder(0, 0, 0, 40, 20).fillet(2, edges::atHeight(20)).build());
  ASSERT_FALSE(rig.survey());
  const Tokens first = rig.blacklist();
  ASSERT_EQ(first.size(), 1u);

  auto other = PartBuilder().box(60, 40, 20).chamfer(1, kFrontTopEdge).chamfer(1, kBackTopEdge).build();
  auto setup = sim::addSetup(other.document, {other.body});
  EXPECT_FALSE(rig.module.survey(setup, rig.vec(), rig.pt()));
  const Tokens second = rig.blacklist();
  EXPECT_EQ(second.size(), 2u);
  for (const auto& t : first) EXPECT_FALSE(second.count(t));
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(rig.module.get_survey_blacklist(), second);
}

TEST(Blacklist, SpheresConesAndLargeBlendsStayOff) {
  Rig rig(PartBuilder()
              .box(100, 60, 20)
              .sphere(30, 30, 20, 20)
              .hole({.x = 92, .y = 8, .diameter = 8, .mouthChamfer = 1})
              .pocket({.x = 70, .y = 30, .width = 20, .length = 20, .depth = 10, .cornerRadius = 8, .from = 20})
              .fillet(4, edges::atHeight(10))
              .build());
  EXPECT_TRUE(rig.survey());
  EXPECT_TRUE(rig.blacklist().empty());
}

}  // namespace
}  // namespace survey_test
