// Tool library access, the finishing and roughing tool choices, and the heights, feeds and speeds every 3D
// operation gets.
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;
using Mill = freeform::FreeformMillModule;

std::vector<double> diameters(const freeform::Tools& tools) {
  std::vector<double> out;
  for (const auto& t : tools) out.push_back(Mill::_get_tool_diameter(t));
  return out;
}

TEST(ToolLibrary, ListsOneTypeAscendingFromTheLastFullRunsLibrary) {
  Rig rig(PartBuilder().box(20, 20, 10).build());
  const auto lib =
      Rig::library({{"ball end mill", 6}, {"flat end mill", 8}, {"ball end mill", 2}, {"ball end mill", 10}});
  // Before any full run: the default library, which the sample libraries hold.
  EXPECT_FALSE(rig.mill->_get_ball_end_mills(nullptr).empty());
  EXPECT_EQ(diameters(rig.tools(lib)), (std::vector<double>{2, 6, 10}));
  EXPECT_EQ(diameters(rig.tools(lib, "flat end mill")), (std::vector<double>{8}));
  rig.mill->ACTIVE_LIB_PATH = "toollibraryroot://Local/missing.json";
  EXPECT_TRUE(rig.mill->_get_ball_end_mills(nullptr).empty());
  // The full run fixes the library for later calls, also when it finds no setup to machine.
  rig.setup()->parameters();
  rig.mill->run(std::nullopt, run_options(lib));
  EXPECT_EQ(rig.mill->ACTIVE_LIB_PATH, "toollibraryroot://Local/" + lib);
  EXPECT_EQ(diameters(rig.mill->_get_ball_end_mills(nullptr)), (std::vector<double>{2, 6, 10}));
}

// Bound on the finishing tool from a group's smallest fillet or, without one, its area.
struct ToolCase {
  const char* name;
  double fillet_mm;  // torus minor radius of a rounded pocket floor; 0: a flat square plate of `area_mm2`
  double area_mm2;
  double multiplier;
  double expected;           // diameter of the tool chosen from 2, 4, 6, 10 and 16 mm
  bool rounded_top = false;  // the fillet rounds the top edges of a block instead (convex)
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class FinishToolChoice : public testing::TestWithParam<ToolCase> {};

TEST_P(FinishToolChoice, TakesTheWidestToolWithinTheBound) {
  const auto& c = GetParam();
  Faces group;
  PartBuilder b;
  if (c.rounded_top)
    b.box(100, 80, 30).fillet(c.fillet_mm, edges::atHeight(30));
  else if (c.fillet_mm > 0)
    b.box(100, 80, 30)
        .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 15, .cornerRadius = 20})
        .fillet(c.fillet_mm, edges::atHeight(15));
  else
    b.box(std::sqrt(c.area_mm2), std::sqrt(c.area_mm2), 5);
  Rig rig(b.build());
  if (c.rounded_top)
    group = rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType);
  else if (c.fillet_mm > 0)
    group = rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType);
  else
    group = {rig.part().faceAt(std::sqrt(c.area_mm2) / 2, std::sqrt(c.area_mm2) / 2, 5)};
  ASSERT_FALSE(group.empty());
  const auto tools = rig.tools(Rig::standard_library());
  EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(Mill::_select_finish_tool(group, tools, c.multiplier)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bounds, FinishToolChoice,
                         testing::Values(ToolCase{"fillet_2_5_bounds_5", 2.5, 0, 0.1, 4},
                                         ToolCase{"fillet_5_bounds_10", 5, 0, 0.1, 10},
                                         ToolCase{"fillet_10_bounds_16", 10, 0, 0.1, 16},
                                         ToolCase{"fillet_1_bounds_2", 1.0, 0, 0.1, 2},
                                         ToolCase{"area_100_raised_to_4", 0, 100, 0.1, 4},
                                         ToolCase{"area_10000_gives_10", 0, 10000, 0.1, 10},
                                         ToolCase{"area_40000_capped_16", 0, 40000, 0.1, 16},
                                         ToolCase{"area_2500_parallel_multiplier", 0, 2500, 0.25, 10},
                                         ToolCase{"rounded_top_edge_2_5_bounds_5", 2.5, 0, 0.1, 4, true}),
                         [](const testing::TestParamInfo<ToolCase>& param_info) { return param_info.param.name; });

TEST(FinishToolChoice, FallsBackToTheNarrowestAndToNothing) {
  Rig rig(PartBuilder().box(10, 10, 5).build());
  const auto face = rig.part().faceAt(5, 5, 5);
  const auto wide = rig.tools(Rig::library({{"ball end mill", 6}, {"ball end mill", 8}}, "wide.json"));
  EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(Mill::_select_finish_tool({face}, wide)), 6.0);
  EXPECT_EQ(Mill::_select_finish_tool({face}, {}), nullptr);
}

TEST(FinishToolChoice, TheBallFitsEveryHollowOfTheGroup) {
  const auto tools = [](Rig& rig) { return rig.tools(Rig::standard_library()); };
  {
    // A dimple of 1.5 mm radius: a hollow sphere no 4 mm ball can touch.
    Rig rig(PartBuilder().box(40, 40, 10).cut(PartBuilder().sphere(20, 20, 10, 3).shape()).build());
    const auto dimple = rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType);
    ASSERT_EQ(dimple.size(), 1u);
    EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(Mill::_select_finish_tool(dimple, tools(rig))), 2.0);
  }
  {
    // The top around the dimple: its area calls for a wide ball, the dimple bounds it.
    Rig rig(PartBuilder().box(40, 40, 10).cut(PartBuilder().sphere(20, 20, 10, 3).shape()).build());
    Faces group = rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType);
    group.push_back(rig.part().faceAt(5, 5, 10));
    EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(Mill::preferred_finish_tool(group, tools(rig), 0.8)), 16.0);
    EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(Mill::_select_finish_tool(group, tools(rig), 0.8)), 2.0);
  }
  {
    // No ball small enough: none, rather than the narrowest that gouges.
    Rig rig(PartBuilder().box(40, 40, 10).cut(PartBuilder().sphere(20, 20, 10, 3).shape()).build());
    const auto wide = rig.tools(Rig::library({{"ball end mill", 6}, {"ball end mill", 8}}, "wide.json"));
    EXPECT_EQ(Mill::_select_finish_tool(rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType), wide), nullptr);
  }
}

// A pocket 45 mm deep, its floor rounded by 6 mm, and a ramp at its side: what a group is finished with when
// the ball its rounds call for is too short.
support::Part deep_pocket() {
  return PartBuilder()
      .box(120, 80, 60)
      .pocket({.x = 40, .y = 40, .width = 50, .length = 40, .depth = 45, .cornerRadius = 12})
      .fillet(6, edges::atHeight(15))
      .cut(above_tilted_plane(40, 59, -10.0))
      .build();
}

TEST(FinishPlan, TakesALongerBallOrLeavesWhatNoBallReaches) {
  struct Case {
    const char* name;
    std::vector<freeform_test::Mill> balls;
    std::vector<double> finished_with;  // ball diameters of the plan's operations
    bool left;
  };
  const Case cases[] = {
      {"the rounds call for 10 mm; 8 mm alone reaches 45 mm",
       {{"ball end mill", 6}, {"ball end mill", 8, 2, 60}, {"ball end mill", 10}},
       {8},
       false},
      {"no ball reaches", {{"ball end mill", 6}, {"ball end mill", 10}}, {}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(deep_pocket());
    const auto balls = rig.tools(Rig::library(c.balls, "deep" + std::to_string(n++) + ".json"));
    auto& m = *rig.mill;
    m._build_surface_blacklist(rig.models(), rig.z);
    const Faces rounds = m._filter_blend_surfaces(rig.models(), rig.z);
    ASSERT_EQ(rounds.size(), 8u);
    const auto plan = m.plan_finish(rounds, balls, Mill::TOOL_MULTIPLIER_BLEND, nullptr);
    std::vector<double> finished_with;
    for (const auto& pick : plan.picks) finished_with.push_back(Mill::_get_tool_diameter(pick.tool));
    EXPECT_EQ(finished_with, c.finished_with);
    EXPECT_EQ(plan.left.size(), c.left ? rounds.size() : 0u);
    if (c.left) {
      EXPECT_EQ(plan.reason, "no ball end mill fits their 6.00 mm hollow and reaches 45.0 mm below the stock top");
    }
  }
}

TEST(FinishPlan, TheFacesTheFirstBallCannotFormGetASmallerOne) {
  // A top with a dimple of 1.5 mm radius: the wide ball the top calls for, and a small one for the dimple.
  Rig rig(PartBuilder().box(40, 40, 10).cut(PartBuilder().sphere(20, 20, 10, 3).shape()).build());
  const FacePtr top = rig.part().faceAt(5, 5, 10);
  Faces group = rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType);
  group.push_back(top);
  const auto plan = rig.mill->plan_finish(group, rig.tools(Rig::standard_library()), 0.8, nullptr);
  ASSERT_EQ(plan.picks.size(), 2u);
  EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(plan.picks[0].tool), 16.0);
  EXPECT_EQ(token_set(plan.picks[0].faces), (Tokens{top->entityToken()}));
  EXPECT_FALSE(plan.picks[0].rest);
  EXPECT_DOUBLE_EQ(Mill::_get_tool_diameter(plan.picks[1].tool), 2.0);
  EXPECT_EQ(plan.picks[1].faces.size(), 1u);
  EXPECT_TRUE(plan.picks[1].rest);
  EXPECT_TRUE(plan.left.empty());
}

TEST(FullRun, ListsWhatNoBallReachesAndMakesNoOperationForIt) {
  Rig rig(deep_pocket());
  rig.mill->run(std::nullopt, run_options(Rig::library(
                                  {{"ball end mill", 6}, {"ball end mill", 10}, {"flat end mill", 10}}, "short.json")));
  EXPECT_TRUE(rig.messages().empty());
  for (const auto& op : rig.operations()) EXPECT_EQ(op->name().rfind("Blend", 0), std::string::npos) << op->name();
  const auto left = rig.mill->left_unmachined();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].operation, "Blend - Blend Edge 1");
  EXPECT_NE(left[0].feature.find("faces "), std::string::npos);
  EXPECT_NE(left[0].feature.find(" down to Z -45.00 mm"), std::string::npos) << left[0].feature;
  EXPECT_EQ(left[0].reason, "no ball end mill fits their 6.00 mm hollow and reaches 45.0 mm below the stock top");
}

struct RoughCase {
  std::vector<double> finish;
  std::vector<double> flats;
  double expected;  // 0: no tool
};

TEST(RoughToolChoice, TakesTheNearestFlatMillAtOrAboveOneAndAHalfTimesTheMeanFinisher) {
  const RoughCase cases[] = {{{6, 10}, {10, 12, 16}, 12},
                             {{4, 6, 8}, {6, 8, 10, 12}, 10},
                             {{6, 8}, {6, 8, 10}, 10},
                             {{10}, {16, 20}, 16},
                             {{}, {6, 8}, 0},
                             {{6}, {}, 0}};
  Rig rig(PartBuilder().box(10, 10, 5).build());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    std::vector<freeform_test::Mill> spec;
    for (double d : c.flats) spec.push_back({"flat end mill", d});
    const auto flats = rig.tools(Rig::library(spec, "flat" + std::to_string(n++) + ".json"), "flat end mill");
    const auto tool = Mill::rough_tool_for(c.finish, flats);
    EXPECT_DOUBLE_EQ(tool ? Mill::_get_tool_diameter(tool) : 0.0, c.expected);
  }
}

TEST(FeedsAndHeights, FollowTheMaterialAndTheMachineLimits) {
  Rig rig(PartBuilder().box(60, 40, 20).cut(above_tilted_plane(20, 18, 10.0)).build());
  rig.settings(R"({"clearance_height_mm": 25, "max_spindle_rpm": 5000, "max_feed_mmpm": "fast"})");
  auto& m = *rig.mill;
  m.ACTIVE_MATERIAL_DATA = json{{"Milling", {{"Vc", 200}, {"fz", 0.05}}}};
  const auto tool = rig.tools(Rig::standard_library())[3];  // 10 mm, two flutes
  auto op = m.add_operation(rig.setup(), "parallel", tool, "Parallel - test");
  ASSERT_NE(op, nullptr);
  auto as_op = host::cast<host::Operation>(op);
  EXPECT_EQ(Rig::expression(op, "clearanceHeight_offset"), "25 mm");
  EXPECT_EQ(Rig::expression(op, "retractHeight_offset"), "10.0 mm");
  EXPECT_EQ(Rig::expression(op, "tool_spindleSpeed"), "5000");
  // A limit that is no number is no limit: the feed is 5000 × 0.05 × 2, uncapped by the text.
  EXPECT_EQ(Rig::expression(op, "tool_feedCutting"), "500.0 mm/min");
  m.ACTIVE_MATERIAL_DATA = json{{"Milling", {{"Vc", 200}}}};
  auto bare = m.add_operation(rig.setup(), "parallel", tool, "Parallel - bare");
  EXPECT_NE(Rig::expression(bare, "tool_feedCutting"), "500.0 mm/min");
}

}  // namespace
}  // namespace freeform_test
