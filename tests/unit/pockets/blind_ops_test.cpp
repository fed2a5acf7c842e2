// The blind-pocket agent end to end in the simulated host: phases, depth groups, tools, the user's choices,
// expressions and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/run_inputs_json.h"
#include "tests/unit/pockets/shop_fixture.h"

using namespace kelvane;

namespace {

using core::pockets::run_pocket_agent;
using pockets_test::Shop;
using support::PartBuilder;
using support::Side;
using Names = std::vector<std::string>;

// Block 100 x 100 x 30 mm; the setup's origin is at the stock top, so a 10 mm deep floor lies at -10 mm.
PartBuilder block() { return PartBuilder().box(100, 100, 30); }
const support::Pocket kClosed{.x = 30, .y = 30, .width = 40, .length = 40, .depth = 10};
const support::Pocket kOpen{.x = 80, .y = 70, .width = 40, .length = 30, .depth = 5, .openSide = Side::XMax};

struct PhaseCase {
  const char* phase;
  Names expected;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.phase; }

class BlindPhases : public testing::TestWithParam<PhaseCase> {};

TEST_P(BlindPhases, CreateTheOperationsOfThePhase) {
  Shop shop(block().pocket(kClosed).pocket(kOpen).build());
  run_pocket_agent(shop.core(), GetParam().phase);
  // The open pocket's floor is higher, so its group comes first.
  EXPECT_EQ(shop.op_names(), GetParam().expected);
  EXPECT_TRUE(shop.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Phases, BlindPhases,
                         testing::Values(PhaseCase{"rough", {"Closed Pocket Rough"}},
                                         PhaseCase{"finish",
                                                   {"Open Pocket Floor Finish", "Open Pocket Wall Finish",
                                                    "Closed Pocket Floor Finish", "Closed Pocket Wall Finish"}},
                                         PhaseCase{"all",
                                                   {"Open Pocket Floor Finish", "Open Pocket Wall Finish",
                                                    "Closed Pocket Rough", "Closed Pocket Floor Finish",
                                                    "Closed Pocket Wall Finish"}},
                                         PhaseCase{"other", {}}));

TEST(BlindOps, EveryOperationIsAcceptedByTheHost) {
  Shop shop(block().pocket(kClosed).pocket(kOpen).build());
  run_pocket_agent(shop.core(), "all");
  ASSERT_EQ(shop.ops().size(), 5u);
  EXPECT_TRUE(shop.invalid_after_generation().empty());
  const auto ops = shop.ops();
  EXPECT_EQ(ops[2].strategy, "adaptive2d");
  EXPECT_EQ(ops[2].selections("pockets").size(), 1u);
  EXPECT_EQ(ops[2].selections("stockContours").size(), 1u);
  EXPECT_EQ(ops[4].selections("contours").size(), 1u);
  EXPECT_EQ(ops[0].selections("stockContours").size(), 0u);  // open pockets get no stock contours
}

TEST(BlindOps, EqualPocketsShareOneGroup) {
  Shop shop(block()
                .pocket({.x = 25, .y = 50, .width = 30, .length = 30, .depth = 10})
                .pocket({.x = 75, .y = 50, .width = 30, .length = 30, .depth = 10})
                .build());
  run_pocket_agent(shop.core(), "all");
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].selections("pockets").size(), 2u);
  EXPECT_EQ(ops[2].selections("contours").size(), 2u);
}

TEST(BlindOps, DeeperGroupComesAfterTheHigherOne) {
  Shop shop(block()
                .pocket({.x = 25, .y = 50, .width = 30, .length = 30, .depth = 10})
                .pocket({.x = 75, .y = 50, .width = 30, .length = 30, .depth = 5})
                .build());
  run_pocket_agent(shop.core(), "rough");
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].expr("topHeight_offset"), "0.5 cm");
  EXPECT_EQ(ops[1].expr("topHeight_offset"), "1.0 cm");
}

// A counterbore's step and a blind hole's flat bottom are floors the hole operations clear: roughing them as
// pockets would machine them twice. Their floor and wall finishes stay.
TEST(BlindOps, HoleStepsAndFlatHoleBottomsGetNoRough) {
  Shop shop(block()
                .counterbore({.x = 20, .y = 20, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4})
                .hole({.x = 80, .y = 20, .diameter = 10, .depth = 8})
                .pocket({.x = 50, .y = 70, .width = 30, .length = 30, .depth = 10})
                // Holes through the pocket's floor leave it a pocket floor, however many there are.
                .hole({.x = 40, .y = 70, .diameter = 3})
                .hole({.x = 45, .y = 70, .diameter = 3})
                .hole({.x = 50, .y = 70, .diameter = 3})
                .hole({.x = 55, .y = 70, .diameter = 3})
                .hole({.x = 60, .y = 70, .diameter = 3})
                .build());
  const auto step = shop.part().faceAt(24.5, 20, 30 - 6.4);
  const auto bottom = shop.part().faceAt(80, 20, 22);
  const auto pocket_floor = shop.part().faceAt(50, 76, 20);
  ASSERT_TRUE(step && bottom && pocket_floor);
  run_pocket_agent(shop.core(), "all");

  std::map<std::string, Names> floors_of;  // operation name -> the floors it selects
  for (const auto& o : shop.ops())
    for (const auto& sel : o.selections(o.strategy == "contour2d" ? "contours" : "pockets"))
      for (const auto& e : sel) floors_of[o.name].push_back(host::cast<host::BRepFace>(e)->entityToken());
  EXPECT_EQ(floors_of["Closed Pocket Rough"], Names{pocket_floor->entityToken()});
  for (const char* finish : {"Closed Pocket Floor Finish", "Closed Pocket Wall Finish"}) {
    Names floors = floors_of[finish];
    std::sort(floors.begin(), floors.end());
    Names expected{step->entityToken(), bottom->entityToken(), pocket_floor->entityToken()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(floors, expected) << finish;
  }
}

// A floor too narrow for every mill of the library gets none of its group's operations, and the run's closing
// list names it for each; the floors beside it in the group are machined with a mill that fits them.
TEST(BlindOps, AFloorNoMillFitsIsLeftOutOfItsGroupAndListed) {
  Shop shop(block()
                .pocket({.x = 30, .y = 50, .width = 30, .length = 30, .depth = 10})
                .pocket({.x = 75, .y = 50, .width = 0.8, .length = 30, .depth = 10})
                .build());
  const auto wide = shop.part().faceAt(30, 50, 20), slot = shop.part().faceAt(75, 50, 20);
  ASSERT_TRUE(wide && slot);
  run_pocket_agent(shop.core(), "all");
  const Names made{"Closed Pocket Rough", "Closed Pocket Floor Finish", "Closed Pocket Wall Finish"};
  EXPECT_EQ(shop.op_names(), made);
  for (const auto& o : shop.ops())
    for (const auto& sel : o.selections(o.strategy == "contour2d" ? "contours" : "pockets"))
      for (const auto& e : sel) EXPECT_EQ(host::cast<host::BRepFace>(e), wide) << o.name;
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
  std::vector<std::string> listed;
  for (const auto& u : shop.core().UNMACHINED) {
    EXPECT_EQ(u.feature, "floor " + slot->entityToken() + " at Z -10.0 mm");
    listed.push_back(u.operation + ": " + u.reason);
  }
  EXPECT_EQ(listed,
            (std::vector<std::string>{
                "Closed Pocket Rough: no flat end mill fits its width of 0.8 mm with 0.2 mm left on each wall",
                "Closed Pocket Floor Finish: no flat end mill fits its width of 0.8 mm with 0.5 mm left on each "
                "wall",
                "Closed Pocket Wall Finish: no flat end mill fits its width of 0.8 mm"}));
}

struct ToolCase {
  const char* what;
  support::Pocket pocket;
  Names tools;  // rough, floor, wall
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.what; }

class BlindTools : public testing::TestWithParam<ToolCase> {};

TEST_P(BlindTools, FollowCornerRadiusAndWidth) {
  Shop shop(block().pocket(GetParam().pocket).build());
  run_pocket_agent(shop.core(), "all");
  Names tools;
  for (const auto& o : shop.ops()) tools.push_back(o.tool);
  EXPECT_EQ(tools, GetParam().tools);
}

INSTANTIATE_TEST_SUITE_P(
    Pockets, BlindTools,
    testing::Values(
        // Width 20 mm: roughing below 10 mm, floor below 20 mm, the smallest mill for sharp walls that goes down
        // the 10 mm wall (the mills below 3 mm stand on a 3 mm shank above flutes shorter than that).
        ToolCase{"square 40 sharp",
                 {.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10},
                 {"D8.0mm", "D16.0mm", "D3.0mm"}},
        // Corner radius 5 mm: floor mills of radius 4.95 to 6 mm, wall mills of radius up to 5.05 mm.
        ToolCase{"rounded corners 5",
                 {.x = 50, .y = 50, .width = 40, .length = 60, .depth = 10, .cornerRadius = 5},
                 {"D12.0mm", "D12.0mm", "D10.0mm"}},
        // Width 5.2 mm: the floor mill passes between the walls with 0.5 mm stock on both sides; the 2 mm mill is
        // the smallest whose flutes cover the 5 mm wall.
        ToolCase{
            "narrow slot", {.x = 50, .y = 50, .width = 6, .length = 40, .depth = 5}, {"D2.5mm", "D4.0mm", "D2.0mm"}}));

struct OverrideCase {
  const char* what;
  nlohmann::ordered_json choice;
  Names tools;
};

void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.what; }

class BlindOverrides : public testing::TestWithParam<OverrideCase> {};

TEST_P(BlindOverrides, UseTheUsersToolsWhenTheyMatch) {
  Shop shop(block().pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10}).build());
  shop.core().ACTIVE_TOOL_OVERRIDES = core::json_io::tool_overrides_from_json(
      nlohmann::ordered_json{{"pocket", nlohmann::ordered_json::array({GetParam().choice})}});
  run_pocket_agent(shop.core(), "all");
  Names tools;
  for (const auto& o : shop.ops()) tools.push_back(o.tool);
  EXPECT_EQ(tools, GetParam().tools);
  EXPECT_TRUE(shop.messages().empty());
}

const Names kAuto{"D8.0mm", "D16.0mm", "D3.0mm"};
const Names kChosen{"D6.0mm", "D4.0mm", "D3.0mm"};
using J = nlohmann::ordered_json;

INSTANTIATE_TEST_SUITE_P(
    Choices, BlindOverrides,
    testing::Values(
        OverrideCase{
            "matching group",
            J{{"z_mm", -10.0}, {"is_closed", true}, {"rough", "D6.0mm"}, {"floor", "D4.0mm"}, {"wall", "D3.0mm"}},
            kChosen},
        OverrideCase{
            "0.49 mm away",
            J{{"z_mm", -10.49}, {"is_closed", true}, {"rough", "D6.0mm"}, {"floor", "D4.0mm"}, {"wall", "D3.0mm"}},
            kChosen},
        OverrideCase{
            "0.5 mm away",
            J{{"z_mm", -10.5}, {"is_closed", true}, {"rough", "D6.0mm"}, {"floor", "D4.0mm"}, {"wall", "D3.0mm"}},
            kAuto},
        OverrideCase{
            "open pocket's choice",
            J{{"z_mm", -10.0}, {"is_closed", false}, {"rough", "D6.0mm"}, {"floor", "D4.0mm"}, {"wall", "D3.0mm"}},
            kAuto},
        OverrideCase{"closed when not said",
                     J{{"z_mm", -10.0}, {"rough", "D6.0mm"}, {"floor", "D4.0mm"}, {"wall", "D3.0mm"}}, kChosen},
        OverrideCase{"without a height", J{{"rough", "D6.0mm"}}, kAuto},
        OverrideCase{"only the roughing tool", J{{"z_mm", -10.0}, {"rough", "D6.0mm"}, {"floor", ""}},
                     Names{"D6.0mm", "D16.0mm", "D3.0mm"}},
        OverrideCase{"a tool the library lacks", J{{"z_mm", -10.0}, {"rough", "D7.7mm"}, {"wall", "D3.0mm"}},
                     Names{"D8.0mm", "D16.0mm", "D3.0mm"}}));

// Two closed pockets at one height are two rows when their tools differ; the row names its floors, and each
// row's tools reach its own pocket, never the other row's at the same height.
TEST(BlindOps, TwoRowsOfOneHeightEachGiveTheirPocketTheirTools) {
  Shop shop(block()
                .pocket({.x = 25, .y = 50, .width = 30, .length = 30, .depth = 10})
                .pocket({.x = 75, .y = 50, .width = 12, .length = 40, .depth = 10})
                .build());
  const auto wide = shop.part().faceAt(25, 50, 20), narrow = shop.part().faceAt(75, 50, 20);
  ASSERT_TRUE(wide && narrow);
  auto row = [](int index, const char* rough, const host::Ptr<host::BRepFace>& floor) {
    return J{{"z_mm", -10.0},
             {"is_closed", true},
             {"rough", rough},
             {"index", index},
             {"entity_tokens", J::array({floor->entityToken()})}};
  };
  shop.core().ACTIVE_TOOL_OVERRIDES = core::json_io::tool_overrides_from_json(
      J{{"pocket", J::array({row(0, "D6.0mm", wide), row(1, "D3.0mm", narrow)})}});
  run_pocket_agent(shop.core(), "rough");
  std::map<std::string, std::string> rough_tool_of;  // by floor
  for (const auto& o : shop.ops())
    for (const auto& sel : o.selections("pockets"))
      for (const auto& e : sel) rough_tool_of[host::cast<host::BRepFace>(e)->entityToken()] = o.tool;
  EXPECT_EQ(rough_tool_of,
            (std::map<std::string, std::string>{{wide->entityToken(), "D6.0mm"}, {narrow->entityToken(), "D3.0mm"}}));
}

struct ModeCase {
  const char* mode;
  const char* load;
  const char* stepdown;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.mode; }

class BlindCuttingMode : public testing::TestWithParam<ModeCase> {};

TEST_P(BlindCuttingMode, SetsTheRoughingExpressions) {
  Shop shop(block().pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 12.5}).build());
  shop.core().ACTIVE_CUTTING_MODE = GetParam().mode;
  run_pocket_agent(shop.core(), "all");
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].expr("optimalLoad"), GetParam().load);
  EXPECT_EQ(ops[0].expr("maximumStepdown"), GetParam().stepdown);
  for (const auto& o : ops) EXPECT_EQ(o.expr("topHeight_offset"), "1.25 cm") << o.name;
  EXPECT_EQ(ops[1].expr("maximumStepover"), "tool_diameter*0.7");
  EXPECT_EQ(ops[2].expr("cornerMode"), "'sharp'");
}

INSTANTIATE_TEST_SUITE_P(Modes, BlindCuttingMode,
                         testing::Values(ModeCase{"hem", "tool_diameter * 0.1", "tool_diameter * 1.0"},
                                         ModeCase{"standard", "tool_diameter * 0.6", "tool_diameter * 0.1"}));

// What the agent made, as (name, tool, top height offset) rows.
std::vector<Names> programme(const support::Part& part, const sim::SetupOptions& options) {
  Shop shop(part, options);
  run_pocket_agent(shop.core(), "all");
  std::vector<Names> rows;
  for (const auto& o : shop.ops()) rows.push_back({o.name, o.tool, o.expr("topHeight_offset")});
  return rows;
}

sim::SetupOptions setup_options(bool flipped, bool activate = true) {
  sim::SetupOptions o;
  o.flipped = flipped;
  o.activate = activate;
  return o;
}

TEST(BlindOps, UpsideDownPartInAFlippedSetupGetsTheSameOperations) {
  auto part = block().pocket(kClosed).pocket(kOpen);
  const auto upright = programme(part.build(), setup_options(false));
  ASSERT_EQ(upright.size(), 5u);
  EXPECT_EQ(programme(part.flip().build(), setup_options(true)), upright);
}

TEST(BlindFailures, LibraryWithoutFlatEndMills) {
  Shop shop(block().pocket(kClosed).build());
  shop.core().ACTIVE_TOOL_LIB_PATH = "No Such Library.json";
  run_pocket_agent(shop.core(), "rough");
  EXPECT_TRUE(shop.op_names().empty());
  EXPECT_EQ(shop.messages(), Names{"No Flat End Mills found in library!"});
}

TEST(BlindFailures, MissingValueParameterStopsTheBuild) {
  Shop shop(block().pocket(kClosed).build());
  shop.cam()->removeStrategyParameter("pocket2d", "tolerance");
  run_pocket_agent(shop.core(), "all");
  EXPECT_EQ(shop.op_names(), Names{"Closed Pocket Rough"});
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind("Build Error: ", 0), 0u) << shop.messages()[0];
  EXPECT_NE(shop.messages()[0].find("tolerance"), std::string::npos);
}

TEST(BlindFailures, MissingSelectionParameterIsSkipped) {
  Shop shop(block().pocket(kClosed).build());
  shop.cam()->removeStrategyParameter("adaptive2d", "stockContours");
  run_pocket_agent(shop.core(), "rough");
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].expr("useStockContours"), "true");
  EXPECT_TRUE(shop.messages().empty());
}

// The island agents rough and finish a claimed floor; the pocket's walls stay this agent's. A special pocket's
// floor is the special-pocket builder's alone.
TEST(BlindFailures, ClaimedFloorsKeepOnlyTheirWallFinish) {
  Shop shop(block().pocket(kClosed).pocket(kOpen).build());
  auto floor = shop.part().faceAt(30, 30, 20);
  auto open_floor = shop.part().faceAt(80, 70, 25);
  ASSERT_TRUE(floor && open_floor);
  shop.core().island_claims().register_island_faces({floor->entityToken(), open_floor->entityToken()});
  run_pocket_agent(shop.core(), "rough");
  EXPECT_TRUE(shop.op_names().empty());
  run_pocket_agent(shop.core(), "finish");
  EXPECT_EQ(shop.op_names(), Names{"Closed Pocket Wall Finish"});
  EXPECT_TRUE(shop.messages().empty());
}

TEST(BlindOps, ThePocketAroundAnIslandGetsItsOuterWallsFinished) {
  // 60 x 60 pocket, 10 mm deep, around a 20 x 20 island standing to 5 mm below the top.
  Shop shop(
      block().pocket({.x = 50, .y = 50, .width = 60, .length = 60, .depth = 10}).block(50, 50, 20, 20, 20, 25).build());
  auto floor = shop.part().faceAt(25, 50, 20);
  ASSERT_TRUE(floor);
  shop.core().island_claims().register_island_faces({floor->entityToken()});
  run_pocket_agent(shop.core(), "all");
  const auto ops = shop.ops();
  ASSERT_EQ(shop.op_names(), Names{"Closed Pocket Wall Finish"});
  EXPECT_EQ(ops[0].expr("topHeight_offset"), "1.0 cm");
  ASSERT_EQ(ops[0].selections("contours"), std::vector<host::Entities>{{floor}});
  EXPECT_TRUE(shop.invalid_after_generation().empty());
  // Setup coordinates are centred on the stock: the island's walls lie 10 mm from the centre, the pocket's 30.
  const auto& result = std::dynamic_pointer_cast<sim::SimOperation>(ops[0].op)->toolpathResult();
  ASSERT_TRUE(result && !result->cuts.empty());
  const double r = 0.5 * std::stod(ops[0].tool.substr(1));
  for (const auto& cut : result->cuts)
    for (const auto& p : cut) EXPECT_NEAR(std::max(std::abs(p.x), std::abs(p.y)), 30 - r, 0.05);
}

TEST(BlindFailures, NoActiveSetupCreatesNothing) {
  Shop shop(block().pocket(kClosed).build(), setup_options(false, false));
  run_pocket_agent(shop.core(), "all");
  EXPECT_TRUE(shop.op_names().empty());
  EXPECT_TRUE(shop.messages().empty());
}

TEST(BlindFailures, DocumentWithoutADesignIsARunFailure) {
  auto document = std::make_shared<sim::SimDocument>("CAM only");
  sim::SetupOptions o;
  o.modelBox = host::BoundingBox3D({0, 0, 0}, {10, 10, 3});
  Shop shop(document, {}, o);
  run_pocket_agent(shop.core(), "all");
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind("Run Failed:\n", 0), 0u) << shop.messages()[0];
  EXPECT_NE(shop.messages()[0].find("HostError"), std::string::npos) << shop.messages()[0];
}

TEST(BlindFailures, AMalformedToolChoiceIsRefusedWhereItIsRead) {
  // The agent takes typed choices: a choice that is not a record can only come from a file, whose reader refuses it.
  EXPECT_THROW(core::json_io::tool_overrides_from_json(J{{"pocket", J::array({"not a record"})}}),
               std::invalid_argument);
  EXPECT_THROW(core::json_io::tool_overrides_from_json(J{{"pocket", J::array({J{{"z_mm", "high"}}})}}),
               std::invalid_argument);
}

}  // namespace
