/*
 * Checks the helpers that turn a material preset, a tool and the machine settings into speed, feed
 * and height expressions. Each test puts the preset and settings on a MachiningCore, hands the
 * helper fake parameters that record every write, and compares the recorded texts character by
 * character. The core's state is read at the time of the call, so it has to be set before the
 * helper runs. Missing or unusable data shows up as fewer writes or as fallback numbers, and a
 * host refusal ends the helper without an exception.
 */
#include "core/shared/feeds_speeds.h"

#include <gtest/gtest.h>

#include "core/core_module.h"
#include "tests/unit/core_frame/addin_folder.h"
#include "tests/unit/core_frame/fake_cam.h"

using namespace kelvane;

namespace {

using json = nlohmann::ordered_json;
using Written = std::map<std::string, std::string>;

// The names an operation offers steer the helper, since it skips a parameter that is not there.
// Leaving a name out of such a list is how a case tests an operation that lacks it.
const std::vector<std::string> kMillingParams{"tool_spindleSpeed", "tool_feedCutting", "tool_feedPlunge"};
// Offers both ways to feed a drill. When tool_useFeedPerRevolution is among the names, the
// expected results hold the feed per revolution and leave tool_feedPlunge unwritten.
const std::vector<std::string> kDrillingParams{"tool_spindleSpeed", "tool_useFeedPerRevolution",
                                               "tool_feedPerRevolution", "tool_feedPlunge"};
const std::vector<std::string> kHeightParams{"clearanceHeight_mode", "clearanceHeight_offset", "retractHeight_mode",
                                             "retractHeight_offset"};

// Each pair in fn_tiers is a largest diameter in mm and the feed in mm per revolution up to that
// diameter. Tapping has no feed entry, and its case expects a speed alone.
const char* kSteel = R"({
  "Drilling": {"Vc": 100, "fn_tiers": [[3.0, 0.05], [6.0, 0.1], [10.0, 0.15]]},
  "Tapping": {"Vc": 100},
  "Milling": {"Vc": 100, "fz": 0.05}
})";

// Steel milling with a 10 mm two-flute mill when nothing limits the speed or the feed.
const Written kUnlimited10mm{{"tool_spindleSpeed", "3183"},
                             {"tool_feedCutting", "318.3 mm/min"},
                             {"tool_feedPlunge", "106.10000000000001 mm/min"}};

class CoreHelpers : public ::testing::Test {
 protected:
  // The island_claims module has to be in the folder before the core is constructed, because the
  // constructor throws a ModuleLoadError without it.
  void SetUp() override {
    addin.addBuilt("island_claims");
    mc = std::make_unique<core::MachiningCore>(addin.infoFor("machining_core"));
  }
  // A null pointer clears the settings instead of leaving them alone, so a case in a loop cannot
  // inherit the record of the case before it. An empty record "{}" is a different state from no
  // record.
  void setSettings(const char* settings) {
    if (settings)
      mc->ACTIVE_SETTINGS = json::parse(settings);
    else
      mc->ACTIVE_SETTINGS.reset();
  }
  // Declared before mc so that it is destroyed after it: the core goes away while the folder and
  // loader it was built from still exist.
  AddinFolder addin;
  std::unique_ptr<core::MachiningCore> mc;
};

struct FeedCase {
  const char* label;
  const char* material;
  const char* settings;  // null: no settings record
  double diameter_cm;
  std::optional<double> flutes;
  const char* type;
  std::vector<std::string> offered;
  Written expected;
};

// The speed is Vc * 1000 / (pi * diameter in mm), rounded to the nearest whole number: 100 m/min
// on 12 mm gives 2652.58, written as 2653. The speed limit applies before the feed is worked out,
// so feeds are built on the limited, rounded speed.
TEST_F(CoreHelpers, FeedsAndSpeedsFromPresetToolAndLimits) {
  // With a 10 mm mill, 3183 rpm * 2 flutes * 0.05 mm gives 318.3 mm/min, and a third of that is
  // the plunge. In the feed limited case 15915 * 4 * 0.1 = 6366 is cut to 5000 before the third is
  // taken. Number texts keep their kind: a limit given as the integer 5000 is written "5000", a
  // computed feed "300.0". For a 6 mm drill without feed per revolution the plunge is 5305 * 0.1 =
  // 530.5.
  const FeedCase cases[] = {
      {"milling, no limits", kSteel, nullptr, 1.0, 2.0, "Milling", kMillingParams, kUnlimited10mm},
      {"speed limited: feeds follow the limit",
       kSteel,
       R"({"max_spindle_rpm": 3000})",
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "3000"}, {"tool_feedCutting", "300.0 mm/min"}, {"tool_feedPlunge", "100.0 mm/min"}}},
      {"feed limited: plunge is a third of the limit",
       R"({"Milling": {"Vc": 300, "fz": 0.1}})",
       R"({"max_feed_mmpm": 5000})",
       0.6,
       4.0,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "15915"},
        {"tool_feedCutting", "5000 mm/min"},
        {"tool_feedPlunge", "1666.6666666666667 mm/min"}}},
      {"3.7 flutes count 3",
       kSteel,
       nullptr,
       1.0,
       3.7,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "3183"},
        {"tool_feedCutting", "477.45000000000005 mm/min"},
        {"tool_feedPlunge", "159.15 mm/min"}}},
      {"no flute count counts 2", kSteel, nullptr, 1.0, std::nullopt, "Milling", kMillingParams, kUnlimited10mm},
      {"0 flutes count 2", kSteel, nullptr, 1.0, 0.0, "Milling", kMillingParams, kUnlimited10mm},
      {"half a flute counts 2", kSteel, nullptr, 1.0, 0.5, "Milling", kMillingParams, kUnlimited10mm},
      {"empty settings limit nothing", kSteel, "{}", 1.0, 2.0, "Milling", kMillingParams, kUnlimited10mm},
      {"settings without the limit cap at 99999",
       R"({"Milling": {"Vc": 1000, "fz": 0.5}})",
       R"({"other": 1})",
       0.1,
       4.0,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "99999"}, {"tool_feedCutting", "99999 mm/min"}, {"tool_feedPlunge", "33333.0 mm/min"}}},
      {"a limit that is text falls back", kSteel, R"({"max_spindle_rpm": "3000"})", 1.0, 2.0, "Milling", kMillingParams,
       kUnlimited10mm},
      {"a limit that is a boolean falls back", kSteel, R"({"max_spindle_rpm": true})", 1.0, 2.0, "Milling",
       kMillingParams, kUnlimited10mm},
      {"a limit of zero or less falls back", kSteel, R"({"max_spindle_rpm": -5, "max_feed_mmpm": 0})", 1.0, 2.0,
       "Milling", kMillingParams, kUnlimited10mm},
      {"fz missing: speed only",
       R"({"Milling": {"Vc": 100}})",
       nullptr,
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "3183"}}},
      {"fz as text: speed only",
       R"({"Milling": {"Vc": 100, "fz": "0.05"}})",
       nullptr,
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {{"tool_spindleSpeed", "3183"}}},
      {"Vc a boolean: nothing",
       R"({"Milling": {"Vc": true, "fz": 0.05}})",
       nullptr,
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {}},
      {"Vc missing: nothing", R"({"Milling": {"fz": 0.05}})", nullptr, 1.0, 2.0, "Milling", kMillingParams, {}},
      {"no entry for the type: nothing",
       R"({"Drilling": {"Vc": 100}})",
       nullptr,
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {}},
      {"zero diameter: nothing", kSteel, nullptr, 0.0, 2.0, "Milling", kMillingParams, {}},
      {"drilling with feed per revolution",
       kSteel,
       nullptr,
       0.6,
       std::nullopt,
       "Drilling",
       kDrillingParams,
       {{"tool_spindleSpeed", "5305"}, {"tool_useFeedPerRevolution", "true"}, {"tool_feedPerRevolution", "0.1 mm"}}},
      {"drilling without feed per revolution plunges",
       kSteel,
       nullptr,
       0.6,
       std::nullopt,
       "Drilling",
       {"tool_spindleSpeed", "tool_feedPlunge"},
       {{"tool_spindleSpeed", "5305"}, {"tool_feedPlunge", "530.5 mm/min"}}},
      {"drilling plunge is not held to the feed limit",
       kSteel,
       R"({"max_feed_mmpm": 100})",
       0.6,
       std::nullopt,
       "Drilling",
       {"tool_spindleSpeed", "tool_feedPlunge"},
       {{"tool_spindleSpeed", "5305"}, {"tool_feedPlunge", "530.5 mm/min"}}},
      {"a drill past every tier takes the last",
       kSteel,
       nullptr,
       1.2,
       std::nullopt,
       "Drilling",
       kDrillingParams,
       {{"tool_spindleSpeed", "2653"}, {"tool_useFeedPerRevolution", "true"}, {"tool_feedPerRevolution", "0.15 mm"}}},
      {"a tier that is no pair: speed only",
       R"({"Drilling": {"Vc": 100, "fn_tiers": [[6.0]]}})",
       nullptr,
       0.6,
       std::nullopt,
       "Drilling",
       kDrillingParams,
       {{"tool_spindleSpeed", "5305"}}},
      {"no tiers: speed only",
       R"({"Drilling": {"Vc": 100, "fn_tiers": []}})",
       nullptr,
       0.6,
       std::nullopt,
       "Drilling",
       kDrillingParams,
       {{"tool_spindleSpeed", "5305"}}},
      {"tapping: speed only",
       kSteel,
       nullptr,
       0.6,
       std::nullopt,
       "Tapping",
       kDrillingParams,
       {{"tool_spindleSpeed", "5305"}}},
      {"parameters the operation lacks are skipped",
       kSteel,
       nullptr,
       1.0,
       2.0,
       "Milling",
       {"tool_feedCutting"},
       {{"tool_feedCutting", "318.3 mm/min"}}},
      // A speed no whole number holds fails the feeds and speeds: nothing is written.
      {"a speed past any whole number",
       R"({"Milling": {"Vc": 1e25, "fz": 0.05}})",
       R"({"max_spindle_rpm": 1e30, "max_feed_mmpm": 1e30})",
       1.0,
       2.0,
       "Milling",
       kMillingParams,
       {}},
      {"the same for drilling",
       R"({"Drilling": {"Vc": 1e25, "fn_tiers": [[10.0, 0.1]]}})",
       R"({"max_spindle_rpm": 1e30})",
       1.0,
       std::nullopt,
       "Drilling",
       kDrillingParams,
       {}},
  };
  // The same core serves every row, so material and settings are both set again each time, while
  // the operation input is new and starts with nothing written.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    mc->ACTIVE_MATERIAL_DATA = json::parse(c.material);
    setSettings(c.settings);
    auto input = std::make_shared<fake::OperationInput>(c.offered);
    core::_apply_feeds_and_speeds(*mc, host::Ptr<host::OperationInput>(input), fake::tool(c.diameter_cm, c.flutes),
                                  c.type);
    // Compares the full map, so a parameter written without need fails the case just as a wrong
    // text does.
    EXPECT_EQ(input->params().written(), c.expected);
  }
}

// All three calls share one input, so a write by any of them would show at the end. They cover no
// material record, an empty one, and a tool without a diameter parameter.
TEST_F(CoreHelpers, FeedsNeedAMaterialAndADiameter) {
  auto input = std::make_shared<fake::OperationInput>(kMillingParams);
  core::_apply_feeds_and_speeds(*mc, host::Ptr<host::OperationInput>(input), fake::tool(1.0), "Milling");
  mc->ACTIVE_MATERIAL_DATA = json::object();
  core::_apply_feeds_and_speeds(*mc, host::Ptr<host::OperationInput>(input), fake::tool(1.0), "Milling");
  mc->ACTIVE_MATERIAL_DATA = json::parse(kSteel);
  core::_apply_feeds_and_speeds(*mc, host::Ptr<host::OperationInput>(input), fake::tool(std::nullopt), "Milling");
  EXPECT_TRUE(input->params().written().empty());
}

TEST_F(CoreHelpers, AFailingHostCallEndsTheFeedsSilentlyKeepingWhatWasWritten) {
  mc->ACTIVE_MATERIAL_DATA = json::parse(kSteel);
  auto input = std::make_shared<fake::OperationInput>(kMillingParams);
  // The speed comes before the cutting feed in the helper's order, so refusing the feed leaves the
  // speed in place. The plunge, which would follow, must not be tried after the refusal.
  input->params().find("tool_feedCutting")->refuseWrites();
  EXPECT_NO_THROW(
      core::_apply_feeds_and_speeds(*mc, host::Ptr<host::OperationInput>(input), fake::tool(1.0, 2.0), "Milling"));
  EXPECT_EQ(input->params().written(), (Written{{"tool_spindleSpeed", "3183"}}));
}

// The first tier whose maximum is not below the diameter gives the feed. The bound is inclusive:
// 3.0 still takes 0.05, while 3.01 moves on to 0.1.
TEST_F(CoreHelpers, FeedPerRevolutionByTier) {
  const json tiers = json::parse("[[3.0, 0.05], [6.0, 0.1], [10.0, 0.15], [8.0, 0.2]]");
  struct Case {
    double dia_mm;
    double feed;
  };
  // The list's order decides, not the largest maximum: past 10.0 the last tier (8.0) gives the feed.
  const Case cases[] = {{2.0, 0.05}, {3.0, 0.05}, {3.01, 0.1}, {6.0, 0.1}, {9.0, 0.15}, {12.0, 0.2}};
  for (const auto& c : cases) EXPECT_EQ(core::_get_feed_for_dia(tiers, c.dia_mm).get<double>(), c.feed) << c.dia_mm;
  // With no tiers the lookup itself answers 0.1, yet the feeds helper writes no feed for an empty
  // list, as the "no tiers" case above expects.
  EXPECT_EQ(core::_get_feed_for_dia(json::array(), 5.0).get<double>(), 0.1);
  // A diameter of 5.0 lies past the only tier, so the last tier is used and its feed has to be a
  // number. A boolean does not count as one.
  EXPECT_THROW(core::_get_feed_for_dia(json::parse("[[3.0, true]]"), 5.0), std::invalid_argument);
  // A tier must be exactly a pair; a third element makes it invalid even though the first two are
  // usable.
  EXPECT_THROW(core::_get_feed_for_dia(json::parse("[[3.0, 0.1, 2]]"), 5.0), std::invalid_argument);
}

// The mode text carries its own single quotes, because the expression is a string literal to the
// host. Offsets keep the number as the settings hold it: 25 gives "25 mm", 30.0 gives "30.0 mm".
TEST_F(CoreHelpers, HeightsFromTheMachineSettings) {
  struct Case {
    const char* settings;
    std::vector<std::string> offered;
    Written expected;
  };
  // Fallback heights used when the record has content but no usable height. A missing record or an
  // empty "{}" writes nothing at all, unlike a record with some unrelated key.
  const Written defaults{{"clearanceHeight_mode", "'from stock top'"},
                         {"clearanceHeight_offset", "50.0 mm"},
                         {"retractHeight_mode", "'from stock top'"},
                         {"retractHeight_offset", "10.0 mm"}};
  // The two heights are judged as a pair after fallbacks are filled in. A clearance of 8 alone
  // meets the fallback retract of 10, which is not below it, so both go back to 50.0 and 10.0.
  const Case cases[] = {
      {nullptr, kHeightParams, {}},
      {"{}", kHeightParams, {}},
      {R"({"max_feed_mmpm": 5000})", kHeightParams, defaults},
      {R"({"clearance_height_mm": 25, "retract_height_mm": 5.5})",
       kHeightParams,
       {{"clearanceHeight_mode", "'from stock top'"},
        {"clearanceHeight_offset", "25 mm"},
        {"retractHeight_mode", "'from stock top'"},
        {"retractHeight_offset", "5.5 mm"}}},
      {R"({"clearance_height_mm": "25", "retract_height_mm": false})", kHeightParams, defaults},
      {R"({"clearance_height_mm": null, "retract_height_mm": [1]})", kHeightParams, defaults},
      {R"({"clearance_height_mm": 30.0})",
       {"clearanceHeight_offset", "retractHeight_offset"},
       {{"clearanceHeight_offset", "30.0 mm"}, {"retractHeight_offset", "10.0 mm"}}},
      // A pair the Machine Settings dialog would refuse (a height of zero or less, a retract not below the
      // clearance) gives both fallbacks, never a height in the stock.
      {R"({"clearance_height_mm": -50, "retract_height_mm": -60})", kHeightParams, defaults},
      {R"({"clearance_height_mm": 5, "retract_height_mm": 10})", kHeightParams, defaults},
      {R"({"clearance_height_mm": 0, "retract_height_mm": 0})", kHeightParams, defaults},
      {R"({"clearance_height_mm": 8})", kHeightParams, defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no settings");
    setSettings(c.settings);
    fake::Parameters params;
    for (const auto& name : c.offered) params.add(name);
    // The copy shares its Parameter objects with params, and the shared pointer is what the helper
    // takes. Since params is made new for each case, no written text carries over.
    auto shared = std::make_shared<fake::Parameters>(params);
    core::_apply_heights(*mc, shared);
    EXPECT_EQ(shared->written(), c.expected);
  }
}

TEST_F(CoreHelpers, AFailingHeightEndsSilentlyKeepingWhatWasWritten) {
  setSettings(R"({"clearance_height_mm": 40})");
  auto params = std::make_shared<fake::Parameters>();
  for (const auto& name : kHeightParams) params->add(name);
  // Clearance mode and offset are written before the retract pair, so both survive the refusal.
  // The retract offset is missing from the result because the helper stops at the refused mode.
  params->find("retractHeight_mode")->refuseWrites();
  EXPECT_NO_THROW(core::_apply_heights(*mc, params));
  EXPECT_EQ(params->written(),
            (Written{{"clearanceHeight_mode", "'from stock top'"}, {"clearanceHeight_offset", "40 mm"}}));
}

}  // namespace
