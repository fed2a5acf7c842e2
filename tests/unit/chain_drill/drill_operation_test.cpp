// One drilling operation on sketch points in the simulated host: cycle, depth, hole points, speeds and feeds
// from the preset capped by the machine limits, heights, and what the host's refusals leave.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/chain_drill/drill_operation.h"
#include "tests/unit/chain_drill/remover_fixture.h"

using namespace kelvane;

namespace chain_drill_test {
namespace {

using chain_drill::_create_drill_op;

class DrillOperation : public RemoverHost {
 protected:
  void SetUp() override {
    RemoverHost::SetUp();
    make_part(support::PartBuilder().box(40, 30, 10));
    auto root = part().design->rootComponent();
    auto sketch = root->sketches()->add(root->xYConstructionPlane());
    for (double x : {0.5, 1.0, 1.5}) points.push_back(sketch->sketchPoints()->add(host::Point3D::create(x, 0.5, 1.0)));
  }
  host::Ptr<host::Tool> tool(const std::string& type, double diameter_mm) {
    return sim::SimTool::fromJson(tool_entry(type, "test tool", diameter_mm).dump());
  }
  host::Ptr<host::Operation> make(const host::Ptr<host::Tool>& t, double depth_cm, const std::optional<json>& material,
                                  const std::optional<json>& settings, const std::string& cycle = "deep-drilling") {
    return _create_drill_op(setup(), cam(), t, points, "Remover - Deep Drill", cycle, depth_cm, material, settings);
  }
  static json drilling(const json& vc, const json& tiers = nullptr) {
    json d = {{"Vc", vc}};
    if (!tiers.is_null()) d["fn_tiers"] = tiers;
    return {{"Drilling", d}};
  }

  std::vector<host::Ptr<host::SketchPoint>> points;
};

// The cycle, the hole points and the bottom depth in millimetres from the hole top, and the toolpath started.
TEST_F(DrillOperation, CycleDepthAndHolePoints) {
  struct Case {
    const char* cycle;
    double depth_cm;
    const char* bottom;
  };
  const Case cases[] = {{"drilling", -0.1, "-1.0 mm"},
                        {"deep-drilling", -2.0, "-20.0 mm"},
                        {"deep-drilling", -0.53, "-5.300000000000001 mm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cycle);
    auto op = make(tool("drill", 6), c.depth_cm, std::nullopt, std::nullopt, c.cycle);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->name(), "Remover - Deep Drill");
    EXPECT_EQ(op->strategy(), "drill");
    EXPECT_EQ(expr(op, "cycleType"), std::string("'") + c.cycle + "'");
    EXPECT_EQ(expr(op, "holeMode"), "'selection-points'");
    EXPECT_EQ(expr(op, "bottomHeight_mode"), "'from hole top'");
    EXPECT_EQ(expr(op, "bottomHeight_offset"), c.bottom);
    auto holes = host::cast<host::CadObjectParameterValue>(op->parameters()->itemByName("holePoints")->value());
    ASSERT_TRUE(holes);
    EXPECT_EQ(holes->value().size(), 3u);
    EXPECT_TRUE(op->isGenerating() || op->hasToolpath());
  }
  EXPECT_EQ(operations().size(), 3u);
}

// Spindle speed and feeds: Vc x 1000 / (pi D), the first tier that holds the diameter (else 0.1 mm/rev),
// each capped only when machine settings are given; the plunge feed is the cutting feed.
TEST_F(DrillOperation, SpeedsAndFeedsFromThePresetAndTheLimits) {
  const json some_settings = {{"clearance_height_mm", 50.0}};
  const json tiers = json::array({json::array({3, 0.05}), json::array({6, 0.08}), json::array({10, 0.12})});
  struct Case {
    const char* name;
    json material;
    double diameter_mm;
    std::optional<json> settings;
    const char* rpm;
    const char* feed;
  };
  const Case cases[] = {
      {"default tiers and limits", drilling(30), 3, some_settings, "3183 rpm", "318 mm/min"},
      {"small drill capped at the speed limit", drilling(30), 0.5, json{{"max_spindle_rpm", 12000}}, "12000 rpm",
       "1200 mm/min"},
      {"no settings, no caps", drilling(30), 0.5, std::nullopt, "19099 rpm", "1910 mm/min"},
      {"past every tier: 0.1", drilling(30, tiers), 12, std::nullopt, "796 rpm", "80 mm/min"},
      {"a tier's maximum counts", drilling(30, json::array({json::array({3, 0.05}), json::array({5, 0.08})})), 5,
       std::nullopt, "1910 rpm", "153 mm/min"},
      {"first fitting tier in list order", drilling(30, json::array({json::array({10, 0.2}), json::array({5, 0.1})})),
       4, std::nullopt, "2387 rpm", "477 mm/min"},
      {"both limits", drilling(200, json::array({json::array({10, 0.5})})), 2, some_settings, "12000 rpm",
       "5000 mm/min"},
      {"limits that are no numbers fall back", drilling(200, json::array({json::array({10, 0.5})})), 2,
       json{{"max_spindle_rpm", "fast"}, {"max_feed_mmpm", -1}}, "12000 rpm", "5000 mm/min"},
      {"a Vc that is no number falls back to 30", drilling("quick"), 3, std::nullopt, "3183 rpm", "318 mm/min"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = make(tool("drill", c.diameter_mm), -2.0, c.material, c.settings);
    ASSERT_TRUE(op);
    EXPECT_EQ(expr(op, "tool_spindleSpeed"), c.rpm);
    EXPECT_EQ(expr(op, "tool_feedCutting"), c.feed);
    EXPECT_EQ(expr(op, "tool_feedPlunge"), c.feed);
  }
}

// No preset, an empty one or one without drilling data, and a tool without a real diameter: the host keeps
// its own speeds and feeds, while the heights and the toolpath still follow.
TEST_F(DrillOperation, NoSpeedsWithoutDrillingDataOrDiameter) {
  auto reference = make(tool("drill", 6), -2.0, std::nullopt, std::nullopt);
  ASSERT_TRUE(reference);
  const std::string host_rpm = expr(reference, "tool_spindleSpeed");
  const std::string host_feed = expr(reference, "tool_feedCutting");
  const json settings = {{"clearance_height_mm", 40.0}};
  struct Case {
    const char* name;
    std::optional<json> material;
    double diameter_mm;
  };
  const Case cases[] = {{"no preset", std::nullopt, 6},
                        {"empty preset", json::object(), 6},
                        {"no drilling data", json{{"Milling", {{"Vc", 200}}}}, 6},
                        {"tool diameter 0", drilling(30), 0},
                        {"a speed past any whole number", drilling(1e25), 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json limits = settings;
    limits["max_spindle_rpm"] = 1e30;
    limits["max_feed_mmpm"] = 1e30;
    auto op = make(tool("drill", c.diameter_mm), -2.0, c.material, limits);
    ASSERT_TRUE(op);
    EXPECT_EQ(expr(op, "tool_spindleSpeed"), host_rpm);
    EXPECT_EQ(expr(op, "tool_feedCutting"), host_feed);
    EXPECT_EQ(expr(op, "clearanceHeight_offset"), "40.0 mm");
    EXPECT_TRUE(op->isGenerating() || op->hasToolpath());
  }
}

// Heights "from stock top" as the settings hold them (an integer stays an integer), the defaults for keys the
// settings lack or values that are no numbers, and nothing written without settings.
TEST_F(DrillOperation, HeightsFromTheMachineSettings) {
  auto untouched = make(tool("drill", 6), -2.0, std::nullopt, std::nullopt);
  ASSERT_TRUE(untouched);
  const std::string host_clearance = expr(untouched, "clearanceHeight_offset");
  for (const auto& empty : {std::optional<json>(), std::optional<json>(json::object())}) {
    auto op = make(tool("drill", 6), -2.0, std::nullopt, empty);
    EXPECT_EQ(expr(op, "clearanceHeight_offset"), host_clearance);
  }
  struct Case {
    json settings;
    const char* clearance;
    const char* retract;
  };
  const Case cases[] = {{{{"clearance_height_mm", 50}, {"retract_height_mm", 5.5}}, "50 mm", "5.5 mm"},
                        {{{"max_feed_mmpm", 3000}}, "50.0 mm", "10.0 mm"},
                        {{{"clearance_height_mm", true}, {"retract_height_mm", "ten"}}, "50.0 mm", "10.0 mm"},
                        // A pair the Machine Settings dialog would refuse gives both fallbacks.
                        {{{"clearance_height_mm", -50}, {"retract_height_mm", -60}}, "50.0 mm", "10.0 mm"},
                        {{{"clearance_height_mm", 5}, {"retract_height_mm", 10}}, "50.0 mm", "10.0 mm"},
                        {{{"clearance_height_mm", 0}, {"retract_height_mm", 0}}, "50.0 mm", "10.0 mm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    auto op = make(tool("drill", 6), -2.0, std::nullopt, c.settings);
    ASSERT_TRUE(op);
    EXPECT_EQ(expr(op, "clearanceHeight_mode"), "'from stock top'");
    EXPECT_EQ(expr(op, "clearanceHeight_offset"), c.clearance);
    EXPECT_EQ(expr(op, "retractHeight_mode"), "'from stock top'");
    EXPECT_EQ(expr(op, "retractHeight_offset"), c.retract);
  }
}

// A tool the drill strategy cannot use adds nothing; drilling data the builder cannot read leaves the
// operation in the setup, returned but reported incomplete (no toolpath started).
TEST_F(DrillOperation, FailuresReportNoOperationOrAnIncompleteOne) {
  EXPECT_FALSE(make(tool("thread mill", 6), -2.0, std::nullopt, std::nullopt));
  EXPECT_TRUE(operations().empty());

  auto broken = drilling(30, json::array({json::array({1, 2, 3})}));
  EXPECT_TRUE(make(tool("drill", 6), -2.0, broken, std::nullopt));
  ASSERT_EQ(operations().size(), 1u);
  EXPECT_FALSE(operations()[0]->isGenerating() || operations()[0]->hasToolpath());
  bool complete = true;
  EXPECT_TRUE(_create_drill_op(setup(), cam(), tool("drill", 6), points, "again", "drilling", -2.0, broken,
                               std::nullopt, &complete));
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace chain_drill_test
