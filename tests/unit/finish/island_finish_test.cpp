// The island agent end to end in the simulated host: one "Island Finish" per group, tallest first, its faces,
// the height band below the stock top (also for a part machined from below), the user's tool by island
// height, and every failure message.
#include <gtest/gtest.h>

#include <map>

#include "core/run_inputs_json.h"
#include "tests/unit/finish/finish_fixture.h"

using namespace kelvane;

namespace {

using finish_test::Names;
using finish_test::PartBuilder;
using finish_test::Shop;
using json = nlohmann::ordered_json;

// The finishing section of a tool overrides map as the dialog writes it.
std::optional<core::FinishToolOverrides> finish_of(const std::optional<json>& section) {
  if (!section) return std::nullopt;
  return core::json_io::tool_overrides_from_json(json{{"finish", *section}}).finish;
}

namespace edges = support::edges;
namespace finish = core::finish;

struct BandCase {
  const char* what;
  PartBuilder part;
  bool flipped_setup;
  std::string name, top, bottom;  // display name and the two height offsets
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class IslandBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(IslandBand, FromTheIslandTopDownToItsBaseLift) {
  const BandCase& c = GetParam();
  sim::SetupOptions options;
  options.flipped = c.flipped_setup;
  Shop shop(c.part.build(), options);
  finish_test::use_library(shop, {3, 6, 10});
  finish::run_island_agent(shop.core());
  EXPECT_EQ(shop.messages(), Names{});
  ASSERT_EQ(shop.op_names(), Names{c.name});
  const auto op = shop.ops()[0];
  EXPECT_EQ(op.strategy, "contour2d");
  EXPECT_EQ(op.expr("topHeight_mode"), "'from surface top'");
  EXPECT_EQ(op.expr("topHeight_offset"), c.top);
  EXPECT_EQ(op.expr("bottomHeight_mode"), "'from surface top'");
  EXPECT_EQ(op.expr("bottomHeight_offset"), c.bottom);
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, IslandBand,
    ::testing::Values(
        BandCase{"island 5 mm high, 5 mm below the stock top", finish_test::pocket_with_island(), false,
                 "Island Finish", "-5.000 mm", "-10.000 mm"},
        // The box's maximum corner is the setup's lowest point here: the stock top comes from all eight corners.
        BandCase{"the same part machined from below", finish_test::pocket_with_island().flip(), true, "Island Finish",
                 "-5.000 mm", "-10.000 mm"},
        BandCase{"walls on a 2 mm base fillet stop at the fillet",
                 finish_test::pocket_with_island().fillet(2, edges::both(edges::atHeight(20),
                                                                         edges::within({30, 30, 19}, {70, 70, 21}))),
                 false, "Island Finish [BaseLift=2.0]", "-5.000 mm", "-8.000 mm"},
        BandCase{"a boss whose top is the stock top",
                 PartBuilder().box(100, 80, 20).boss({.x = 50, .y = 40, .diameter = 10, .height = 5}), false,
                 "Island Finish", "-0.000 mm", "-5.000 mm"}));

TEST(IslandFinish, ParametersSelectionAndToolOfTheGroup) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10});
  shop.core().ACTIVE_SETTINGS = json{{"clearance_height_mm", 40.0}, {"retract_height_mm", 8}};
  finish::run_island_agent(shop.core());
  ASSERT_EQ(shop.ops().size(), 1u);
  const auto op = shop.ops()[0];
  for (const auto& [param, expr] :
       std::vector<std::pair<std::string, std::string>>{{"doMultipleDepths", "true"},
                                                        {"maximumStepdown", "tool_diameter * 1.5"},
                                                        {"useEvenStepdowns", "true"},
                                                        {"useStockToLeave", "false"},
                                                        {"cornerMode", "'sharp'"},
                                                        {"compensationType", "'wear'"},
                                                        {"clearanceHeight_mode", "'from stock top'"},
                                                        {"clearanceHeight_offset", "40.0 mm"},
                                                        {"retractHeight_offset", "8 mm"}})
    EXPECT_EQ(op.expr(param), expr) << param;
  // The face contour holds the island's four walls and its top; the floor and the pocket walls are not in it.
  const auto selections = op.selections("contours");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].size(), 5u);
  // The rule reads the group's first face, a 5 mm high wall: 0.7 x 5 mm admits the 3 mm mill only.
  EXPECT_EQ(op.tool, "D3.0mm");
}

TEST(IslandFinish, TallestGroupFirst) {
  // The 3 mm boss on the plate is met first; the 5 mm island is finished first.
  Shop shop(finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 3}).build());
  finish_test::use_library(shop, {3, 6, 10});
  ASSERT_EQ(std::get<0>(finish_test::island_scan().groups.front().first), 3.0);
  finish::run_island_agent(shop.core());
  ASSERT_EQ(shop.ops().size(), 2u);
  EXPECT_EQ(shop.ops()[0].selections("contours")[0].size(), 5u);
  EXPECT_EQ(shop.ops()[1].selections("contours")[0].size(), 2u);
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
}

// A boss as high as the island but on the plate's top: each gets its own band, from its own top to its floor.
TEST(IslandFinish, IslandsOfOneHeightOnTwoFloorsGetABandEach) {
  Shop shop(finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 5}).build());
  finish_test::use_library(shop, {3, 6, 10});
  finish::run_island_agent(shop.core());
  ASSERT_EQ(shop.ops().size(), 2u);
  std::vector<std::pair<std::string, std::string>> bands;
  for (const auto& op : shop.ops()) bands.emplace_back(op.expr("topHeight_offset"), op.expr("bottomHeight_offset"));
  std::sort(bands.begin(), bands.end());
  // Below the stock top at 35 mm: the boss from 0 to 5 mm, the island from 10 to 15 mm.
  EXPECT_EQ(bands, (std::vector<std::pair<std::string, std::string>>{{"-0.000 mm", "-5.000 mm"},
                                                                     {"-10.000 mm", "-15.000 mm"}}));
}

// An island in the pocket and a boss on the top, both 5 mm high: two groups of one height, so two rows. Each row's
// tool goes to its own group, whether the row names the group's faces or only its number.
TEST(IslandFinish, TwoRowsOfOneHeightGiveEachGroupItsOwnTool) {
  for (bool by_faces : {false, true}) {
    SCOPED_TRACE(by_faces ? "by the faces each row names, whatever its number" : "by row number");
    Shop shop(finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 5}).build());
    finish_test::use_library(shop, {3, 4, 6, 10});
    const auto groups = finish_test::island_scan().groups;
    ASSERT_EQ(groups.size(), 2u);
    auto tokens_of = [&](size_t row) {
      json tokens = json::array();
      for (const auto& face : groups[row].second.all_faces) tokens.push_back(face->entityToken());
      return tokens;
    };
    json rows = json::array({{{"height_mm", 5.0}, {"tool", "D6.0mm"}, {"index", 0}},
                             {{"height_mm", 5.0}, {"tool", "D4.0mm"}, {"index", 1}}});
    if (by_faces) {
      rows = json::array({{{"height_mm", 5.0}, {"tool", "D4.0mm"}, {"index", 0}, {"entity_tokens", tokens_of(1)}},
                          {{"height_mm", 5.0}, {"tool", "D6.0mm"}, {"index", 1}, {"entity_tokens", tokens_of(0)}}});
    }
    finish::run_island_agent(shop.core(), std::nullopt, finish_of(json{{"island_tools", rows}}));
    std::map<std::string, std::string> tool_of_group;  // by the group's first face
    for (const auto& op : shop.ops()) {
      const auto sel = op.selections("contours");
      ASSERT_FALSE(sel.empty() || sel[0].empty());
      tool_of_group[host::cast<host::BRepFace>(sel[0][0])->entityToken()] = op.tool;
    }
    EXPECT_EQ(tool_of_group[groups[0].second.all_faces.front()->entityToken()], "D6.0mm");
    EXPECT_EQ(tool_of_group[groups[1].second.all_faces.front()->entityToken()], "D4.0mm");
  }
}

struct ChoiceCase {
  const char* what;
  std::optional<json> overrides;
  std::string expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class IslandChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(IslandChoice, TheUsersToolForTheIslandHeight) {
  const ChoiceCase& c = GetParam();
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10});
  finish::run_island_agent(shop.core(), std::nullopt, finish_of(c.overrides));
  EXPECT_EQ(shop.messages(), Names{});
  ASSERT_EQ(shop.ops().size(), 1u);
  EXPECT_EQ(shop.ops()[0].tool, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandChoice,
    ::testing::Values(
        ChoiceCase{"automatic mode", std::nullopt, "D3.0mm"}, ChoiceCase{"an empty section", json::object(), "D3.0mm"},
        ChoiceCase{"the group's row",
                   json::parse(R"({"island_tools": [{"height_mm": 5.0, "tool": "D6.0mm", "index": 0}]})"), "D6.0mm"},
        ChoiceCase{"within 0.1 mm",
                   json::parse(R"({"island_tools": [{"height_mm": 5.05, "gap_mm": 20, "tool": "D6.0mm"}]})"), "D6.0mm"},
        ChoiceCase{"0.15 mm off is another group",
                   json::parse(R"({"island_tools": [{"height_mm": 5.15, "tool": "D6.0mm"}]})"), "D3.0mm"},
        ChoiceCase{"another row of the same height is another group's",
                   json::parse(R"({"island_tools": [{"height_mm": 5.0, "tool": "D10.0mm", "index": 1}]})"), "D3.0mm"},
        ChoiceCase{
            "the group's row without a tool",
            json::parse(R"({"island_tools": [{"height_mm": 5.0, "tool": ""}, {"height_mm": 5.0, "tool": "D10.0mm"}]})"),
            "D3.0mm"},
        ChoiceCase{"a tool the library lacks",
                   json::parse(R"({"island_tools": [{"height_mm": 5.0, "tool": "D99.0mm"}]})"), "D3.0mm"}));

TEST(IslandFailures, EachIsShownOnceAndTheAgentReturns) {
  struct Case {
    const char* what;
    std::function<void(Shop&)> arrange;
    std::optional<json> overrides;
    std::string prefix;
  };
  const std::vector<Case> cases{
      {"no flat end mills", [](Shop& s) { finish_test::use_library(s, {}); }, std::nullopt, "No Flat End Mills found!"},
  };
  // A choice that is no record can only come from a file now: its reader refuses it.
  EXPECT_THROW(finish_of(json::parse(R"({"island_tools": [5]})")), std::invalid_argument);
  for (const auto& c : cases) {
    Shop shop(finish_test::pocket_with_island().build());
    c.arrange(shop);
    finish::run_island_agent(shop.core(), std::nullopt, finish_of(c.overrides));
    const auto messages = shop.messages();
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].rfind(c.prefix, 0), 0u) << c.what << ": " << messages[0];
    EXPECT_TRUE(shop.ops().empty()) << c.what;
  }
}

TEST(IslandFailures, AFailingScanIsARunFailure) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3});
  {
    finish_test::MeasureSwap no_measures(nullptr);
    finish::run_island_agent(shop.core());
  }
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind("Run Failed:\n", 0), 0u) << shop.messages()[0];
  EXPECT_NE(shop.messages()[0].find("measureManager"), std::string::npos);
  EXPECT_TRUE(shop.ops().empty());
}

TEST(IslandFailures, AnUnknownStockTopBuildsNothing) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3});
  const auto scan = finish_test::island_scan();
  // A second setup, active now, whose models hold no body: nothing tells where its stock top is.
  sim::SetupOptions options;
  options.modelBox = host::BoundingBox3D({0, 0, 0}, {10, 10, 3});
  auto empty_setup = sim::addSetup(shop.cam(), {}, options);
  EXPECT_EQ(finish::_island_build_ops(shop.core(), empty_setup, scan, host::Application::get()->userInterface()), 0);
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind("Build Error: ", 0), 0u) << shop.messages()[0];
  EXPECT_EQ(empty_setup->allOperations()->count(), 0u);
}

TEST(IslandAgent, NothingHappensWithoutAnActiveSetupOrWithoutIslands) {
  {
    sim::SetupOptions options;
    options.activate = false;
    Shop shop(finish_test::pocket_with_island().build(), options);
    finish::run_island_agent(shop.core());
    EXPECT_EQ(shop.messages(), Names{});
    EXPECT_TRUE(shop.ops().empty());
  }
  {
    Shop shop(PartBuilder().box(100, 80, 20).hole({.x = 50, .y = 40, .diameter = 8}).build());
    finish_test::use_library(shop, {});  // no message either: the library is never opened
    finish::run_island_agent(shop.core());
    EXPECT_EQ(shop.messages(), Names{});
    EXPECT_TRUE(shop.ops().empty());
  }
}

}  // namespace
