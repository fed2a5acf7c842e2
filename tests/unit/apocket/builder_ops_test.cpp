// The builder's operations in the simulated host: heights, feeds and speeds from the machine settings and the
// material, each operation's parameters, the pocket numbers, the user's tools, and failures kept per pocket.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Ax2.hxx>

#include "core/run_inputs_json.h"
#include "tests/unit/apocket/builder_fixture.h"

using namespace kelvane;

namespace apocket_test {
namespace {

class Build : public testing::Test {
 protected:
  Build() : bench_(pocket_part(10, 2).build()), module_(builder_of(bench_)) {}

  int run(const ApocketBuildOptions& options = {}) {
    return module_->run_apocket_operations(bench_.setup(), bench_.cam(), bench_.vec(), bench_.pt(), options);
  }
  ApocketBuildOptions with_library(const std::vector<std::pair<double, int>>& mills) {
    ApocketBuildOptions o;
    o.tool_library_path = Bench::library(mills);
    o.material_data = steel();
    return o;
  }
  Op only(const std::string& name) {
    for (const auto& o : ops_of(bench_.setup()))
      if (o.name == name) return o;
    ADD_FAILURE() << "no operation " << name;
    return {};
  }

  Bench bench_;
  std::unique_ptr<ApocketBuilderModule> module_;
};

TEST_F(Build, EachSpecialPocketGetsARoughAWallAndAFloorOperationTheHostAccepts) {
  ASSERT_EQ(survey(bench_).size(), 1u);
  EXPECT_EQ(run(with_library({{2, 2}, {4, 3}, {6, 3}, {8, 3}, {12, 3}})), 3);
  const auto ops = ops_of(bench_.setup());
  EXPECT_EQ(names_of(ops), (Names{"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"}));
  EXPECT_EQ(ops[0].strategy, "adaptive");
  EXPECT_EQ(ops[1].strategy, "contour2d");
  EXPECT_EQ(ops[2].strategy, "pocket2d");
  // Width 1.56 cm: roughing below half of it; the walls' corners have radius 5 mm, the floor's 3 mm.
  EXPECT_DOUBLE_EQ(ops[0].tool_mm, 6);
  EXPECT_DOUBLE_EQ(ops[1].tool_mm, 8);
  EXPECT_DOUBLE_EQ(ops[2].tool_mm, 6);
  EXPECT_EQ(invalid_after_generation(bench_), Names{});
  EXPECT_TRUE(bench_.host().ui()->messages().empty());
}

TEST_F(Build, EachOperationCarriesItsHeightsAndParameters) {
  survey(bench_);
  ASSERT_EQ(run(with_library({{6, 3}})), 3);
  struct Expect {
    const char* op;
    const char* param;
    const char* expression;
  };
  // The floor lies 10 mm below the models' top, the rounds' top 8 mm, the walls' top at it.
  const std::vector<Expect> table = {
      {"A.Pocket Rough #1", "bottomHeight_mode", "'from surface top'"},
      {"A.Pocket Rough #1", "bottomHeight_offset", "-10.30 mm"},
      {"A.Pocket Rough #1", "boundaryMode", "'selection'"},
      {"A.Pocket Rough #1", "boundaryConfineTool", "true"},
      {"A.Pocket Rough #1", "optimalLoad", "0.1 * tool_diameter"},
      {"A.Pocket Rough #1", "fineStepdown", "0.1 * maximumStepdown"},
      {"A.Pocket Rough #1", "stockToLeave", "0.3 mm"},
      {"A.Pocket Rough #1", "verticalStockToLeave", "0.3 mm"},
      {"A.Pocket Wall #1", "topHeight_offset", "-0.00 mm"},
      {"A.Pocket Wall #1", "bottomHeight_offset", "-8.00 mm"},
      {"A.Pocket Wall #1", "cornerMode", "'sharp'"},
      {"A.Pocket Wall #1", "doMultipleDepths", "true"},
      {"A.Pocket Wall #1", "useStockContours", "true"},
      {"A.Pocket Floor #1", "topHeight_mode", "'from contour'"},
      {"A.Pocket Floor #1", "topHeight_offset", "2 mm"},
      {"A.Pocket Floor #1", "rampType", "'plunge'"},
      {"A.Pocket Floor #1", "stockToLeave", "0.1 mm"},
      {"A.Pocket Floor #1", "verticalStockToLeave", "0 mm"},
  };
  for (const auto& e : table) {
    SCOPED_TRACE(std::string(e.op) + " " + e.param);
    EXPECT_EQ(only(e.op).expr(e.param), e.expression);
  }
  // Every operation: the settings' heights and the worked feeds of a 6 mm three-flute mill in steel.
  for (const char* name : {"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"}) {
    SCOPED_TRACE(name);
    const auto op = only(name);
    EXPECT_EQ(op.expr("clearanceHeight_offset"), "50.0 mm");
    EXPECT_EQ(op.expr("retractHeight_offset"), "10.0 mm");
    EXPECT_EQ(op.expr("tool_spindleSpeed"), "7958");
    EXPECT_EQ(op.expr("tool_feedCutting"), "1909.92 mm/min");
    EXPECT_EQ(op.expr("tool_feedPlunge"), "636.64 mm/min");
  }
}

TEST_F(Build, SettingsFromTheFileReachTheOperationsOnlyAsUsableNumbers) {
  struct Case {
    const char* file;
    const char* clearance;
    const char* speed;
    const char* feed;
    const char* plunge;
  };
  // A 2 mm two-flute mill in a material of Vc 300, fz 0.1: 47746 rpm before any limit.
  const std::vector<Case> cases = {
      {R"({"max_spindle_rpm": 8000})", "50.0 mm", "8000", "1600.0 mm/min", "533.3333333333334 mm/min"},
      {R"({"max_spindle_rpm": 12000.5, "max_feed_mmpm": 1000})", "50.0 mm", "12000", "1000 mm/min",
       "333.3333333333333 mm/min"},
      {R"({"clearance_height_mm": 30.5, "max_feed_mmpm": 4500})", "30.5 mm", "12000", "2400.0 mm/min", "800.0 mm/min"},
      {R"({"clearance_height_mm": "high", "max_spindle_rpm": 0, "max_feed_mmpm": true})", "50.0 mm", "47746",
       "9549.2 mm/min", "3183.066666666667 mm/min"},
      {"not json", "50.0 mm", "12000", "2400.0 mm/min", "800.0 mm/min"},
      // Heights the Machine Settings dialog would refuse give both fallbacks.
      {R"({"clearance_height_mm": -50, "retract_height_mm": -60})", "50.0 mm", "12000", "2400.0 mm/min",
       "800.0 mm/min"},
      {R"({"clearance_height_mm": 5, "retract_height_mm": 10})", "50.0 mm", "12000", "2400.0 mm/min", "800.0 mm/min"},
  };
  survey(bench_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    bench_.settings(c.file);
    auto options = with_library({{2, 2}});
    options.material_data = nlohmann::ordered_json{{"Milling", {{"Vc", 300}, {"fz", 0.1}}}};
    const size_t before = ops_of(bench_.setup()).size();
    ASSERT_EQ(run(options), 3);
    const auto floor = ops_of(bench_.setup()).at(before + 2);
    EXPECT_EQ(floor.expr("clearanceHeight_offset"), c.clearance);
    EXPECT_EQ(floor.expr("tool_spindleSpeed"), c.speed);
    EXPECT_EQ(floor.expr("tool_feedCutting"), c.feed);
    EXPECT_EQ(floor.expr("tool_feedPlunge"), c.plunge);
  }
}

TEST_F(Build, WithoutMaterialOrFluteCountTheHostsFeedsStayOrTwoFlutesCount) {
  survey(bench_);
  auto options = with_library({{6, 0}});
  options.material_data.reset();
  const auto defaults = [&] {
    auto input = bench_.setup()->operations()->createInput("pocket2d");
    return input->parameters()->itemByName("tool_feedCutting")->expression();
  }();
  ASSERT_EQ(run(options), 3);
  EXPECT_EQ(only("A.Pocket Floor #1").expr("tool_feedCutting"), defaults);
  // A flute count of 0 is no real tool: fed as two-fluted.
  options.material_data = steel();
  ASSERT_EQ(run(options), 3);
  EXPECT_EQ(ops_of(bench_.setup()).back().expr("tool_feedCutting"), "1273.28 mm/min");
}

TEST_F(Build, TheUsersToolsApplyToThePocketWhoseFloorHeightTheyName) {
  survey(bench_);  // the floor lies at -10 mm in setup coordinates
  struct Case {
    const char* what;
    nlohmann::ordered_json overrides;
    double rough, wall, floor;
  };
  const std::vector<Case> cases = {
      {"no choice: the rules", nullptr, 6, 6, 6},
      {"every tool named",
       {{{"rough", "D4.0mm"}, {"wall", "D2.0mm"}, {"floor", "D12.0mm"}, {"z_mm", -10.3}}},
       4,
       2,
       12},
      {"N/A, empty and unknown names fall back per operation",
       {{{"rough", "N/A"}, {"wall", ""}, {"floor", "D7.0mm"}, {"z_mm", -10}}},
       6,
       6,
       6},
      {"a name whose middle is no number", {{{"rough", "Dsixmm"}, {"z_mm", -10}}}, 6, 6, 6},
      {"another floor height", {{{"rough", "D4.0mm"}, {"z_mm", -10.5}}}, 6, 6, 6},
      {"the first of two within half a millimetre",
       {{{"rough", "D2.0mm"}, {"z_mm", -9.8}}, {{"rough", "D4.0mm"}, {"z_mm", -10}}},
       2,
       6,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto options = with_library({{2, 2}, {4, 3}, {6, 3}, {12, 3}});
    if (!c.overrides.is_null())
      options.tool_overrides = core::json_io::tool_overrides_from_json({{"apocket", c.overrides}}).apocket;
    const size_t before = ops_of(bench_.setup()).size();
    ASSERT_EQ(run(options), 3);
    const auto ops = ops_of(bench_.setup());
    EXPECT_DOUBLE_EQ(ops.at(before).tool_mm, c.rough);
    EXPECT_DOUBLE_EQ(ops.at(before + 1).tool_mm, c.wall);
    EXPECT_DOUBLE_EQ(ops.at(before + 2).tool_mm, c.floor);
  }
}

TEST_F(Build, NothingIsBuiltWithoutRecordsOrFlatEndMills) {
  EXPECT_EQ(run(with_library({{6, 3}})), 0);  // no survey yet
  survey(bench_);
  ApocketBuildOptions missing;
  missing.tool_library_path = "nowhere.json";
  EXPECT_EQ(run(missing), 0);
  EXPECT_EQ(module_->ACTIVE_LIB_PATH, "toollibraryroot://Local/nowhere.json");
  run({});
  EXPECT_EQ(module_->ACTIVE_LIB_PATH, ApocketBuilderModule::DEFAULT_LIB_PATH);
  EXPECT_TRUE(bench_.host().ui()->messages().empty());
}

TEST_F(Build, APocketWithoutFacesKeepsItsNumberFromTheOthers) {
  auto records = survey(bench_);
  auto empty = std::make_shared<ApocketRecord>();
  empty->floor_z = -1.0;
  auto claims = bench_.claims();
  claims->clear_registry();
  claims->register_apocket_data(empty);
  claims->register_apocket_data(records.at(0));
  EXPECT_EQ(run(with_library({{6, 3}})), 3);
  EXPECT_EQ(names_of(ops_of(bench_.setup())), (Names{"A.Pocket Rough #2", "A.Pocket Wall #2", "A.Pocket Floor #2"}));
}

TEST_F(Build, WithoutAMeasuredBodyTheDepthHeightsStayTheHosts) {
  auto records = survey(bench_);
  auto no_models = sim::addSetup(bench_.cam(), {});
  auto defaults = no_models->operations()->createInput("contour2d")->parameters();
  const std::string top_default = defaults->itemByName("topHeight_offset")->expression();
  auto adaptive_defaults = no_models->operations()->createInput("adaptive")->parameters();
  const std::string bottom_default = adaptive_defaults->itemByName("bottomHeight_offset")->expression();

  module_->PT_TRANSFORM = bench_.pt();
  module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/" + Bench::library({{6, 3}});
  const auto tool = module_->_get_all_flat_endmills().at(0);
  const auto data = ApocketBuilderModule::pocket_data_of(*records[0], records[0]->cr_faces);
  auto rough = module_->_create_rough_op(no_models, data, tool, 1);
  auto wall = module_->_create_finish_wall_op(no_models, data, tool, 1);
  ASSERT_TRUE(rough);
  ASSERT_TRUE(wall);
  EXPECT_EQ(rough->parameters()->itemByName("bottomHeight_offset")->expression(), bottom_default);
  EXPECT_EQ(wall->parameters()->itemByName("topHeight_offset")->expression(), top_default);
  // The rest is still set.
  EXPECT_EQ(rough->parameters()->itemByName("stockToLeave")->expression(), "0.3 mm");
  EXPECT_EQ(wall->parameters()->itemByName("cornerMode")->expression(), "'sharp'");
}

TEST_F(Build, APocketWithoutAWallAboveItsCornerFacesGetsNoWallOperation) {
  auto records = survey(bench_);
  module_->PT_TRANSFORM = bench_.pt();
  module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/" + Bench::library({{6, 3}});
  auto tool = module_->_get_all_flat_endmills().at(0);
  auto data = ApocketBuilderModule::pocket_data_of(*records[0], {});
  data.pocket_top_z = data.floor_z;  // as recorded for a pocket without walls
  EXPECT_FALSE(module_->_create_finish_wall_op(bench_.setup(), data, tool, 1));
  data.pocket_top_z = data.cr_top_z;  // walls no higher than the corner faces: an empty band too
  EXPECT_FALSE(module_->_create_finish_wall_op(bench_.setup(), data, tool, 1));
  EXPECT_TRUE(ops_of(bench_.setup()).empty());
}

TEST_F(Build, ARecordWithoutFloorStillGetsItsOperationsWithoutSelections) {
  auto records = survey(bench_);
  module_->PT_TRANSFORM = bench_.pt();
  module_->ACTIVE_LIB_PATH = "toollibraryroot://Local/" + Bench::library({{6, 3}});
  auto tool = module_->_get_all_flat_endmills().at(0);
  auto data = ApocketBuilderModule::pocket_data_of(*records[0], {});
  data.floor_face = nullptr;
  data.floor_faces.clear();
  data.cr_faces.clear();
  EXPECT_TRUE(module_->_create_finish_wall_op(bench_.setup(), data, tool, 2));
  EXPECT_TRUE(module_->_create_finish_floor_op(bench_.setup(), data, tool, 2));
  auto rough = module_->_create_rough_op(bench_.setup(), data, tool, 2);
  ASSERT_TRUE(rough);
  EXPECT_EQ(names_of(ops_of(bench_.setup())), (Names{"A.Pocket Wall #2", "A.Pocket Floor #2", "A.Pocket Rough #2"}));
}

// The faces an operation's curve selections were made from, over all its selections.
size_t selected_faces(const Op& op, const std::string& param) {
  auto value = host::cast<host::CadContours2dParameterValue>(op.op->parameters()->itemByName(param)->value());
  auto selections = value->getCurveSelections();
  size_t n = 0;
  for (size_t i = 0; i < selections->count(); ++i) n += selections->item(i)->inputGeometry().size();
  return n;
}

// Pockets of whole and drafted side walls, their floor edges rounded, run through survey and builder.
TEST(BuildShapes, RoundPocketsAreFinishedAlongTheirSidesAndPocketsWithoutSidesGetNoWallOperation) {
  struct Case {
    const char* name;
    support::PartBuilder part;
    Names ops;
  };
  const std::vector<Case> cases = {
      {"round pocket: its upright cylinder is the wall",
       support::PartBuilder()
           .box(100, 80, 30)
           .hole({.x = 50, .y = 40, .diameter = 30, .depth = 10})
           .fillet(2, support::edges::atHeight(20)),
       {"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"}},
      {"drafted pocket: no upright side above the rounds",
       support::PartBuilder()
           .box(100, 80, 30)
           .cut(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(5, 4, 2), gp_Dir(0, 0, 1)), 1.5, 2.5, 1.1).Shape())
           .fillet(2, support::edges::atHeight(20)),
       {"A.Pocket Rough #1", "A.Pocket Floor #1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench(c.part.build());
    ASSERT_EQ(survey(bench).size(), 1u);
    auto module = builder_of(bench);
    ApocketBuildOptions options;
    options.tool_library_path = Bench::library({{6, 3}});
    EXPECT_EQ(module->run_apocket_operations(bench.setup(), bench.cam(), bench.vec(), bench.pt(), options),
              static_cast<int>(c.ops.size()));
    const auto ops = ops_of(bench.setup());
    EXPECT_EQ(names_of(ops), c.ops);
    for (const auto& op : ops)
      if (op.name == "A.Pocket Wall #1") {
        EXPECT_EQ(op.expr("topHeight_offset"), "-0.00 mm");     // the cylinder's top
        EXPECT_EQ(op.expr("bottomHeight_offset"), "-8.00 mm");  // the rounds' top
      }
    EXPECT_EQ(invalid_after_generation(bench), Names{});
  }
}

// The tokens of the faces an operation's curve selections were made from, in order.
std::vector<std::string> selected_tokens(const Op& op, const std::string& param) {
  auto value = host::cast<host::CadContours2dParameterValue>(op.op->parameters()->itemByName(param)->value());
  auto selections = value->getCurveSelections();
  std::vector<std::string> tokens;
  for (size_t i = 0; i < selections->count(); ++i)
    for (const auto& entity : selections->item(i)->inputGeometry())
      tokens.push_back(host::cast<host::BRepFace>(entity)->entityToken());
  return tokens;
}

// Two pockets 10 mm deep merge into one record: its floor operation finishes both floors, with a tool that
// fits the narrower one, and its wall operation follows the outline of each floor with its corner faces.
TEST(BuildShapes, AMergedPocketsFloorAndWallOperationsFinishEveryFloor) {
  auto part = support::PartBuilder()
                  .box(140, 80, 30)
                  .pocket({.x = 35, .y = 40, .width = 40, .length = 30, .depth = 10, .cornerRadius = 5})
                  .pocket({.x = 105, .y = 40, .width = 40, .length = 12, .depth = 10, .cornerRadius = 2.5})
                  .fillet(2, support::edges::atHeight(20))
                  .build();
  Bench bench(part);
  const auto records = survey(bench);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0]->floor_faces->size(), 2u);
  auto module = builder_of(bench);
  ApocketBuildOptions options;
  options.tool_library_path = Bench::library({{1, 2}, {2, 2}, {6, 3}});
  EXPECT_EQ(module->run_apocket_operations(bench.setup(), bench.cam(), bench.vec(), bench.pt(), options), 3);
  const auto ops = ops_of(bench.setup());
  ASSERT_EQ(names_of(ops), (Names{"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"}));
  EXPECT_EQ(selected_faces(ops[2], "pockets"), 2u);
  // The narrow floor's corners have radius 0.5 mm (2.5 less the 2 mm round): only the 1 mm mill fits them.
  EXPECT_DOUBLE_EQ(ops[2].tool_mm, 1);
  std::vector<std::string> outline;
  for (const auto& face : *records[0]->floor_faces) outline.push_back(face->entityToken());
  for (const auto& face : records[0]->cr_faces) outline.push_back(face->entityToken());
  EXPECT_EQ(selected_tokens(ops[1], "contours"), outline);
  EXPECT_EQ(selected_tokens(ops[1], "stockContours"), outline);
  EXPECT_EQ(invalid_after_generation(bench), Names{});
}

}  // namespace
}  // namespace apocket_test

namespace apocket_test {
namespace {

// The caller's tool check decides as the host will: a tool too short for an operation's depth is no candidate of
// its rule, one that does not fit the floor gives way to the largest that does, and an operation no tool can make
// is left out and reported by name.
TEST_F(Build, ToolsTheCallerRefusesAreNotUsedAndWhatNoToolCanMakeIsReported) {
  survey(bench_);
  struct Case {
    const char* what;
    double shortest_mm;  // tools below this are too short for every operation
    double widest_mm;    // tools above this do not fit the floor
    Names made;
    std::vector<double> tools_mm;  // of the operations made, in order
  };
  const Case cases[] = {
      // Alone, the rules pick 6, 8 and 6 mm (see above).
      {"the 6 mm mill too short: the next the rules allow",
       7,
       100,
       {"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"},
       {8, 8, 8}},
      {"the 8 mm wall mill too wide: the largest that fits",
       0,
       7,
       {"A.Pocket Rough #1", "A.Pocket Wall #1", "A.Pocket Floor #1"},
       {6, 6, 6}},
      {"every tool too short", 100, 100, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& o : ops_of(bench_.setup())) o.op->deleteMe();
    auto options = with_library({{2, 2}, {4, 3}, {6, 3}, {8, 3}, {12, 3}});
    Names reported;
    options.tool_check.reaches = [&](const ToolPtr& t, double, double, double) {
      return ApocketBuilderModule::_get_tool_diameter(t) * 10 >= c.shortest_mm;
    };
    options.tool_check.fits = [&](const ToolPtr& t, const std::vector<FacePtr>& faces, double) {
      EXPECT_FALSE(faces.empty());
      return ApocketBuilderModule::_get_tool_diameter(t) * 10 <= c.widest_mm;
    };
    options.tool_check.left_unmachined = [&](const std::string& op, const std::string& feature, const std::string&) {
      reported.push_back(op);
      EXPECT_EQ(feature.rfind("special pocket at Z ", 0), 0u) << feature;
    };
    EXPECT_EQ(run(options), static_cast<int>(c.made.size()));
    const auto ops = ops_of(bench_.setup());
    EXPECT_EQ(names_of(ops), c.made);
    std::vector<double> tools;
    for (const auto& o : ops) tools.push_back(o.tool_mm);
    EXPECT_EQ(tools, c.tools_mm);
    EXPECT_EQ(reported.size(), 3 - c.made.size());
  }
}

}  // namespace
}  // namespace apocket_test
