// The builder's tool rules, its face measures and the library it reads.
#include <gtest/gtest.h>

#include <numbers>

#include "tests/unit/apocket/builder_fixture.h"

namespace apocket_test {
namespace {

class Tools : public testing::Test {
 protected:
  Tools() : bench_(pocket_part(10, 2).build()), module_(builder_of(bench_)) {}

  // Flat end mills of these diameters (mm), in this order, as the builder reads them.
  std::vector<ToolPtr> mills(const std::vector<double>& diameters) {
    std::vector<std::pair<double, int>> spec;
    for (double d : diameters) spec.push_back({d, 2});
    module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/" + Bench::library(spec);
    return module_->_get_all_flat_endmills();
  }
  static double mm(const ToolPtr& t) { return ApocketBuilderModule::_get_tool_diameter(t) * 10; }

  Bench bench_;
  std::unique_ptr<ApocketBuilderModule> module_;
};

TEST_F(Tools, EachOperationsRulePicksItsTool) {
  struct Case {
    const char* what;
    std::vector<double> library;
    double min_r, min_width;  // cm
    const char* op_type;
    double expected_mm;
  };
  const std::vector<Case> cases = {
      {"roughing: largest below half the width", {6, 8, 10, 12}, 0.0, 2.0, "roughing", 8},
      {"floor: radius within 0.99 to 1.2 of the corner", {5, 6, 8}, 0.3, 10.0, "finish_floor", 6},
      {"floor: none fits, the smallest", {4, 8}, 0.3, 10.0, "finish_floor", 4},
      // A slot's round ends of radius 22.5 mm (a 45 x 172 mm floor): no mill matches them, every mill follows them.
      {"floor: arcs wider than every mill, the largest that passes", {1, 10, 20}, 2.25, 3.63, "finish_floor", 20},
      {"floor: arcs wider than every mill, none passes: the smallest", {40, 30}, 2.25, 1.0, "finish_floor", 30},
      {"floor: sharp corners, largest under the width", {6, 12, 14}, 0.0, 1.333, "finish_floor", 12},
      {"wall: radius at most 1.01 of the corner", {4, 5, 6}, 0.25, 10.0, "finish_wall", 5},
      {"wall: sharp corners, the smallest", {6, 3, 8}, 0.0, 10.0, "finish_wall", 3},
      {"unknown operation: the smallest", {6, 3, 8}, 0.3, 10.0, "drilling", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto tools = mills(c.library);
    ASSERT_EQ(tools.size(), c.library.size());
    EXPECT_DOUBLE_EQ(mm(ApocketBuilderModule::_select_best_tool(tools, c.min_r, c.min_width, c.op_type)),
                     c.expected_mm);
  }
  EXPECT_EQ(ApocketBuilderModule::_select_best_tool({}, 0.3, 1, "roughing"), nullptr);
}

TEST_F(Tools, TiesGoToTheEarlierTool) {
  auto tools = mills({6, 6, 4});
  EXPECT_EQ(ApocketBuilderModule::_select_best_tool(tools, 0.3, 10, "finish_floor"), tools[0]);
  EXPECT_EQ(ApocketBuilderModule::_select_best_tool(tools, 0.0, 10, "roughing"), tools[0]);
}

TEST_F(Tools, ALibraryThatIsNotThereOffersNoTools) {
  module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/missing.json";
  EXPECT_TRUE(module_->_get_all_flat_endmills().empty());
  module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/../escape.json";
  EXPECT_TRUE(module_->_get_all_flat_endmills().empty());
  // The default library holds the sample's flat end mills only.
  module_->ACTIVE_LIB_PATH.reset();
  EXPECT_EQ(module_->_get_all_flat_endmills().size(), 14u);
}

TEST_F(Tools, FloorMeasuresComeFromItsOuterLoop) {
  auto floor = bench_.floors().at(0);
  // 40 x 30 mm with corner radii 5 mm, less the 2 mm round: the outer loop's arcs have radius 3 mm.
  EXPECT_NEAR(ApocketBuilderModule::_analyze_face_min_r(floor), 0.3, 1e-6);
  const double width = ApocketBuilderModule::_analyze_face_min_width(floor);
  // Twice its area over its perimeter: 36 x 26 mm with 3 mm corners.
  const double area = 36 * 26 - (4 - std::numbers::pi) * 9, perimeter = 2 * (30 + 20) + 6 * std::numbers::pi;
  EXPECT_NEAR(width, 2 * area / perimeter / 10, 1e-4);
  // A square plate with sharp corners: no arc, width is half its side.
  auto plate = support::PartBuilder().box(20, 20, 5).build();
  auto top = plate.faceAt(10, 10, 5);
  EXPECT_EQ(ApocketBuilderModule::_analyze_face_min_r(top), 0.0);
  EXPECT_NEAR(ApocketBuilderModule::_analyze_face_min_width(top), 1.0, 1e-9);
  // A disc: the radius, both ways.
  auto disc = support::PartBuilder().cylinder(0, 0, 0, 20, 5).build();
  auto disc_top = disc.faceAt(0, 0, 5);
  EXPECT_NEAR(ApocketBuilderModule::_analyze_face_min_r(disc_top), 1.0, 1e-9);
  EXPECT_NEAR(ApocketBuilderModule::_analyze_face_min_width(disc_top), 1.0, 1e-6);
  EXPECT_EQ(ApocketBuilderModule::_analyze_face_min_width(nullptr), 10.0);
}

TEST(ToolsInSetup, VerticalFacesAreJudgedInSetupCoordinates) {
  auto part = support::PartBuilder().box(100, 80, 30).flip().build();
  sim::SetupOptions options;
  options.flipped = true;
  Bench bench(part, options);
  auto module = builder_of(bench);
  module->VEC_TRANSFORM = bench.vec();
  EXPECT_TRUE(module->_is_vertical_face_wcs(part.faceAt(0, -40, -15)));
  EXPECT_FALSE(module->_is_vertical_face_wcs(part.faceAt(50, -40, -30)));
  EXPECT_FALSE(module->_is_vertical_face_wcs(nullptr));
}

}  // namespace
}  // namespace apocket_test
