// The through-pocket agent end to end in the simulated host: grouping by tools and height, operation order,
// the user's choices, expressions and failures.
#include <gtest/gtest.h>

#include <tuple>

#include "core/run_inputs_json.h"
#include "tests/support/tool_library.h"
#include "tests/unit/pockets/shop_fixture.h"

using namespace kelvane;

namespace {

using core::pockets::run_through_pocket_agent;
using pockets_test::Shop;
using support::PartBuilder;
using Names = std::vector<std::string>;
using J = nlohmann::ordered_json;

// Drives the through-pocket agent against a simulated host and judges it by what it leaves there:
// operation names, tools, parameter expressions and messages. Each test builds a Shop around a
// plate with openings, adjusts the core, CAM or setup options where the case needs it, and then
// runs the agent. Adjustments have to come before the run to affect it. Expected lists follow the
// setup's operation order, so a changed order fails like a wrong tool.
PartBuilder plate() { return PartBuilder().box(200, 100, 20); }
support::Pocket square(double x, double side) {
  return {.x = x, .y = 50, .width = side, .length = side, .through = true};
}

Names tools_of(const Shop& shop) {
  Names out;
  for (const auto& o : shop.ops()) out.push_back(o.tool);
  return out;
}

TEST(ThroughOps, EqualPocketsAreMachinedTogether) {
  Shop shop(plate().pocket(square(50, 20)).pocket(square(150, 20)).build());
  run_through_pocket_agent(shop.core());
  const auto ops = shop.ops();
  ASSERT_EQ(shop.op_names(), (Names{"Through Pocket", "Through Pocket Finish"}));
  // Width 10 mm: roughing below 5 mm; sharp corners: the largest mill narrower than the width finishes.
  EXPECT_EQ(tools_of(shop), (Names{"D4.0mm", "D8.0mm"}));
  for (const auto& o : ops) {
    const auto chains = o.selections("machiningBoundarySel");
    // Two chains for two pockets, with four edges each for a square outline. The count is asserted
    // first because chains[0] is read next.
    ASSERT_EQ(chains.size(), 2u) << o.name;
    EXPECT_EQ(chains[0].size(), 4u);
    EXPECT_EQ(o.strategy, "pocket_clearing");
    EXPECT_EQ(o.expr("bottomHeight_mode"), "'from surface bottom'");
    EXPECT_EQ(o.expr("bottomHeight_offset"), "-1.0 mm");
    EXPECT_EQ(o.expr("boundaryContainment"), "'inside'");
  }
  // ops[1] is the finishing pass. Its stepdown is an expression tied to the tool, so the 8 mm mill
  // goes down at most 8 mm at a time, and no stock is left behind.
  EXPECT_EQ(ops[1].expr("maximumStepdown"), "tool_diameter * 1.0");
  EXPECT_EQ(ops[1].expr("useStockToLeave"), "false");
  EXPECT_TRUE(shop.messages().empty());
  EXPECT_TRUE(shop.invalid_after_generation().empty());
}

// Sides of 20 and 40 mm give widths of 10 and 20 mm, so roughing stays below 5 and 10 mm (D4, D8)
// and finishing below 10 and 20 mm (D8, D16). The two D8 entries in the middle are therefore
// different steps: roughing the large pocket, then finishing the small one.
TEST(ThroughOps, GroupsAreRoughedBeforeAnyIsFinished) {
  Shop shop(plate().pocket(square(50, 20)).pocket(square(150, 40)).build());
  run_through_pocket_agent(shop.core());
  EXPECT_EQ(shop.op_names(),
            (Names{"Through Pocket", "Through Pocket", "Through Pocket Finish", "Through Pocket Finish"}));
  EXPECT_EQ(tools_of(shop), (Names{"D4.0mm", "D8.0mm", "D8.0mm", "D16.0mm"}));
}

TEST(ThroughOps, CircularOpeningsAreLeftToTheHoleAgents) {
  Shop shop(plate().hole({.x = 50, .y = 50, .diameter = 20}).build());
  run_through_pocket_agent(shop.core());
  EXPECT_TRUE(shop.op_names().empty());
  EXPECT_TRUE(shop.messages().empty());
}

TEST(ThroughOps, UsersToolsByRowNumber) {
  // A choice for roughing alone gives its pocket a group of its own; a choice names its row, and one without a
  // row number takes its place in the list.
  const std::vector<std::pair<J, Names>> cases = {
      {J::array({J{{"rough", "D3.0mm"}, {"wall", ""}}}), {"D3.0mm", "D4.0mm", "D8.0mm", "D8.0mm"}},
      {J::array({J{{"rough", "D3.0mm"}, {"wall", ""}, {"index", 1}}}), {"D4.0mm", "D3.0mm", "D8.0mm", "D8.0mm"}},
  };
  // Without an index the choice lands on row 0, the first pocket; index 1 moves it to the second,
  // so rows count from zero. The empty wall name leaves finishing to the automatic rule, which is
  // why both lists end in D8.0mm twice.
  for (const auto& [choices, tools] : cases) {
    SCOPED_TRACE(choices.dump());
    Shop shop(plate().pocket(square(50, 20)).pocket(square(150, 20)).build());
    shop.core().ACTIVE_TOOL_OVERRIDES = core::json_io::tool_overrides_from_json(J{{"through", choices}});
    run_through_pocket_agent(shop.core());
    EXPECT_EQ(tools_of(shop), tools);
  }
}

TEST(ThroughOps, UpsideDownPartInAFlippedSetup) {
  sim::SetupOptions o;
  o.flipped = true;
  Shop shop(plate().pocket(square(50, 20)).flip().build(), o);
  run_through_pocket_agent(shop.core());
  EXPECT_EQ(tools_of(shop), (Names{"D4.0mm", "D8.0mm"}));
}

// A sharp-cornered passage is finished with the largest mill that enters it, or, with none, by its roughing
// tool; never with a mill wider than the passage. A passage no mill fits gets no operation, and the run's list
// names it.
TEST(ThroughOps, SharpPassagesAreFinishedWithAMillThatFits) {
  // At 12 mm, roughing stays below 9.2 / 2 = 4.6 mm and takes D4.0mm, while finishing stays below
  // 9.2 mm and takes D8.0mm. At 7 mm the library holds a single 6.9 mm mill: it is over the 3.0 mm
  // roughing bound but is the smallest there is, and over the 6.0 mm finishing bound, so it serves
  // both passes as the fallback.
  const std::vector<std::tuple<const char*, double, Names>> cases = {
      {"12 mm wide, 40 long: equivalent width 9.2 mm", 12.0, {"D4.0mm", "D8.0mm"}},
      {"7 mm wide, in a library of 7 mm mills: equivalent width 6.0 mm, the roughing mill finishes",
       7.0,
       {"D6.9mm", "D6.9mm"}},
      {"1 mm wide: no mill both fits it and reaches through the plate", 1.0, {}},
  };
  for (const auto& [name, width, tools] : cases) {
    SCOPED_TRACE(name);
    Shop shop(plate().pocket({.x = 100, .y = 50, .width = width, .length = 40, .through = true}).build());
    if (width == 7.0) {
      support::ToolEntry seven;
      seven.diameter_mm = 6.9;
      shop.core().ACTIVE_TOOL_LIB_PATH = support::writeLocalToolLibrary("sevens.json", {seven});
    }
    run_through_pocket_agent(shop.core());
    const Names made = tools.empty() ? Names{} : Names{"Through Pocket", "Through Pocket Finish"};
    EXPECT_EQ(shop.op_names(), made);
    EXPECT_EQ(tools_of(shop), tools);
    EXPECT_EQ(shop.core().UNMACHINED.size(), tools.empty() ? 1u : 0u);
  }
}

// Both roughing operations exist before finishing fails on `tolerance`, so they stay in the setup.
// A single message for two pending finishing groups shows that the run ends at the first failure.
TEST(ThroughFailures, MissingFinishingParameterStopsAfterTheRoughing) {
  Shop shop(plate().pocket(square(50, 20)).pocket(square(150, 40)).build());
  shop.cam()->removeStrategyParameter("pocket_clearing", "tolerance");
  run_through_pocket_agent(shop.core());
  EXPECT_EQ(shop.op_names(), (Names{"Through Pocket", "Through Pocket"}));
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind("Builder Error: ", 0), 0u) << shop.messages()[0];
  EXPECT_NE(shop.messages()[0].find("tolerance"), std::string::npos);
}

// Unlike a missing `tolerance`, a missing boundary selection neither stops the run nor reports
// anything: both passes are still created.
TEST(ThroughFailures, MissingBoundaryParameterIsSkipped) {
  Shop shop(plate().pocket(square(50, 20)).build());
  shop.cam()->removeStrategyParameter("pocket_clearing", "machiningBoundarySel");
  run_through_pocket_agent(shop.core());
  EXPECT_EQ(shop.op_names().size(), 2u);
  EXPECT_TRUE(shop.messages().empty());
}

TEST(ThroughFailures, LibraryWithoutFlatEndMills) {
  Shop shop(plate().pocket(square(50, 20)).build());
  shop.core().ACTIVE_TOOL_LIB_PATH = "No Such Library.json";
  run_through_pocket_agent(shop.core());
  EXPECT_TRUE(shop.op_names().empty());
  EXPECT_EQ(shop.messages(), Names{"No Flat End Mills found!"});
}

TEST(ThroughFailures, NoActiveSetup) {
  sim::SetupOptions o;
  o.activate = false;
  Shop shop(plate().pocket(square(50, 20)).build(), o);
  run_through_pocket_agent(shop.core());
  EXPECT_TRUE(shop.op_names().empty());
  EXPECT_EQ(shop.messages(), Names{"Please activate a Setup."});
}

}  // namespace
