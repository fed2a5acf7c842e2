// The rough agent's builders: tool rules over chosen libraries, the user's choices, grouping, the cutting
// mode's expressions and what a host refusal or a missing parameter does.
#include <gtest/gtest.h>

#include <map>

#include "core/core_module.h"
#include "core/run_inputs_json.h"
#include "tests/unit/rough/rough_fixture.h"

using namespace kelvane;

namespace {

using namespace core::rough;
using rough_test::Shop;
using rough_test::use_library;
using json = nlohmann::ordered_json;

// Choices go through the same JSON reader for every test, so a case is written as text and a
// malformed entry throws instead of being dropped. "[]" and "null" both read as no choices at all.
std::vector<core::ZToolChoice> choices_of(const char* text) {
  return core::json_io::z_tool_choices_from_json(json::parse(text));
}
using Names = std::vector<std::string>;

// Tool names come back in the order of the shop's operations, so comparing against a list also
// checks the order in which the builders made them.
std::vector<std::string> tools_of(const Shop& shop) {
  std::vector<std::string> out;
  for (const auto& o : shop.ops()) out.push_back(o.tool);
  return out;
}

// Library diameters are in mm and listed in library order. An empty list is a library without flat
// end mills, and -1 makes a mill that has no diameter. The user's choice is a display name such as
// "D12.0mm", not a diameter.
struct ProfileCase {
  const char* label;
  std::vector<double> library;
  std::optional<std::string> custom;
  std::string tool;  // empty: nothing created
};

// The 10 mm limit binds the automatic choice only: with 6, 10 and 12 mm it gives 10, while the
// user's 12 mm is taken as it is. A name the library lacks falls back to the automatic rule. With
// only 12 and 14 mm nothing passes the limit and no larger mill is used instead. A mill without
// diameter counts as 0 mm, so it passes and wins over the 12 mm one.
TEST(ProfileRough, ToolChoice) {
  const ProfileCase cases[] = {
      {"largest of at most 10 mm", {6, 10, 12}, std::nullopt, "D10.0mm"},
      {"only larger mills", {12, 14}, std::nullopt, ""},
      {"no flat end mill", {}, std::nullopt, ""},
      {"the user's 12 mm", {6, 10, 12}, "D12.0mm", "D12.0mm"},
      {"a choice the library lacks", {6, 10, 12}, "D7.0mm", "D10.0mm"},
      {"a mill without diameter counts 0 mm", {-1, 12}, std::nullopt, "D0.0mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row gets a shop of its own, because operations stay in the setup and would add up in
    // the name lists compared below.
    Shop shop(rough_test::pocket_with_island().build());
    use_library(shop, c.library);
    const BuildResult r = _rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr, c.custom);
    EXPECT_EQ(r.created, !c.tool.empty());
    EXPECT_EQ(r.tool_name, c.tool);
    EXPECT_EQ(shop.op_names(), c.tool.empty() ? Names{} : Names{"Profile Rough"});
    // For the mill without diameter only the name in the result is compared, not the tool read
    // back from the operation.
    if (!c.tool.empty() && c.tool != "D0.0mm") {
      EXPECT_EQ(tools_of(shop), Names{c.tool});
    }
  }
}

// The two 8 mm mills have equal diameters, so a check by diameter could not tell which one was
// taken; the product id can. The choice must keep the earlier mill on a tie, or the result would
// change with the way the list is searched.
TEST(ProfileRough, EqualMillsTakeTheFirstListed) {
  Shop shop(rough_test::pocket_with_island().build());
  use_library(shop, {8, 8, 6});
  ASSERT_TRUE(_rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr).created);
  auto op = host::cast<host::Operation>(shop.ops()[0].op);
  // The parameter holds a text expression, so the single quotes are part of the compared value.
  EXPECT_EQ(op->tool()->parameters()->itemByName("tool_productId")->expression(), "'R1'");
}

// The expected values are the expressions as written into the operation, not evaluated lengths.
// They stay tied to the diameter: with a 10 mm mill "hem" means a load of 1 mm at a stepdown of 10
// mm, "standard" a load of 6 mm at a stepdown of 1 mm.
struct ModeCase {
  const char* mode;
  const char* load;
  const char* stepdown;
};

// A mode the builder does not know gives the same expressions as "hem". The stock to leave and the
// bottom height are the same in all modes.
TEST(ProfileRough, CuttingModeAndBoundary) {
  const ModeCase cases[] = {{"hem", "tool_diameter * 0.1", "tool_diameter * 1.0"},
                            {"standard", "tool_diameter * 0.6", "tool_diameter * 0.1"},
                            {"unknown", "tool_diameter * 0.1", "tool_diameter * 1.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Shop shop(rough_test::pocket_with_island().build());
    // The sample library's own mills are too short for this block, so without this call the
    // profile would not be roughed and there would be no operation to read.
    rough_test::reach_through(shop);
    shop.core().ACTIVE_CUTTING_MODE = c.mode;
    ASSERT_TRUE(_rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr).created);
    const auto op = shop.ops().at(0);
    EXPECT_EQ(op.expr("optimalLoad"), c.load);
    EXPECT_EQ(op.expr("maximumStepdown"), c.stepdown);
    EXPECT_EQ(op.expr("stockToLeave"), "0.2 mm");
    EXPECT_EQ(op.expr("verticalStockToLeave"), "0.1 mm");
    EXPECT_EQ(op.expr("bottomHeight_mode"), "'from contour'");
    auto sel = host::cast<host::CadContours2dParameterValue>(op.op->parameters()->itemByName("pockets")->value())
                   ->getCurveSelections();
    ASSERT_EQ(sel->count(), 1u);
    // The cast gives null for another kind of selection, so the check on the next line has to come
    // before the pointer is used. The boundary is the silhouette of the setup's model, cut from
    // outside, rather than a list of picked edges.
    auto silhouette = host::cast<host::SilhouetteSelection>(sel->item(0));
    ASSERT_TRUE(silhouette);
    EXPECT_TRUE(silhouette->isSetupModelSelected());
    EXPECT_EQ(silhouette->sideType(), host::SideTypes::StartOutsideSideType);
  }
}

// Around a 30 mm block the sample library's mills of at most 10 mm stand 28.4 mm below their holder: none is
// long enough, the profile gets no roughing and the run's list says why. Mills that reach rough it.
TEST(ProfileRough, NoMillLongEnoughForTheDepthLeavesTheProfileListed) {
  Shop shop(rough_test::pocket_with_island().build());
  EXPECT_FALSE(_rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr).created);
  EXPECT_TRUE(shop.op_names().empty());
  ASSERT_EQ(shop.core().UNMACHINED.size(), 1u);
  EXPECT_EQ(shop.core().UNMACHINED[0].operation, "Profile Rough");
  EXPECT_EQ(shop.core().UNMACHINED[0].reason,
            "no flat end mill that fits is long enough for its depth of 30.0 mm below the stock top");
  // The same shop is used again: once the mills reach, the build that has just been declined
  // succeeds, which shows that length alone stood in the way.
  rough_test::reach_through(shop);
  EXPECT_TRUE(_rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr).created);
  EXPECT_EQ(tools_of(shop), Names{"D10.0mm"});
}

TEST(ProfileRough, MissingParameterEndsTheBuildWithoutAnOperation) {
  Shop shop(rough_test::pocket_with_island().build());
  shop.cam()->removeStrategyParameter("adaptive2d", "bothWays");
  const BuildResult r = _rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr);
  EXPECT_FALSE(r.created);
  EXPECT_TRUE(r.tool_name.empty());
  EXPECT_TRUE(shop.op_names().empty());
}

// The library is in mm but the gap is in cm, as the floor stores it: 0.5 is 5 mm. The value
// 99999.0 stands for a floor where no gap was measured.
struct GapCase {
  const char* label;
  std::vector<double> library;
  double gap_cm;
  const char* tool;
};

// A mill must be strictly smaller than 0.9 of the gap. A gap of 11.2 mm allows up to 10.08 mm, so
// 10 mm fits; 11.1 mm allows 9.99 mm, so 8 mm is taken. At 5 mm the limit is 4.5 mm and a 4.5 mm
// mill is already too large. If none passes, the smallest mill is used, so unlike the profile the
// island still gets its operation.
TEST(IslandRough, ToolFitsTheCriticalGap) {
  const GapCase cases[] = {
      {"nothing measured: largest of at most 10 mm", {6, 10, 12}, 99999.0, "D10.0mm"},
      {"nothing measured, only large mills: the smallest", {14, 12, 16}, 99999.0, "D12.0mm"},
      {"5 mm gap: strictly below 4.5 mm", {4.5, 3, 4}, 0.5, "D4.0mm"},
      {"11.2 mm gap takes 10 mm", {8, 10}, 1.12, "D10.0mm"},
      {"11.1 mm gap does not", {8, 10}, 1.11, "D8.0mm"},
      {"no mill fits: the smallest anyway", {8, 6}, 0.2, "D6.0mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(rough_test::pocket_with_island().build());
    use_library(shop, c.library);
    auto floors = rough_test::island_floors(shop);
    ASSERT_EQ(floors.size(), 1u);
    // The measured gap is overwritten, so the tool depends on the row's number and not on the
    // shape of the sample part.
    floors[0].critical_gap = c.gap_cm;
    EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), floors, shop.cam(), nullptr), 1);
    EXPECT_EQ(tools_of(shop), Names{c.tool});
    const auto op = shop.ops()[0];
    EXPECT_EQ(op.name, "Island Rough");
    EXPECT_EQ(op.selections("pockets").size(), 1u);
    EXPECT_EQ(op.selections("stockContours").size(), 1u);
  }
}

TEST(IslandRough, UserChoicesByPosition) {
  Shop shop(rough_test::pocket_with_island().build());
  use_library(shop, {4, 6, 10});
  auto floor = rough_test::island_floors(shop).at(0);
  // The same floor three times gives three operations: islands are not grouped, and equal heights
  // leave only the position to tell the choices apart.
  const std::vector<IslandFloor> floors{floor, floor, floor};
  const auto choices = choices_of(R"([{"z_mm": 0, "tool": "D4.0mm"}, {"z_mm": 0, "tool": "D5.0mm"}])");
  EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), floors, shop.cam(), nullptr, choices), 3);
  // The second names no mill of the library and the third has no entry: both fall back to the gap rule.
  EXPECT_EQ(tools_of(shop), (Names{"D4.0mm", "D10.0mm", "D10.0mm"}));
}

// A tool chosen on the second row alone belongs to the second floor; the first keeps the gap rule.
TEST(IslandRough, UserChoicesByTheirRow) {
  Shop shop(rough_test::pocket_with_island().build());
  use_library(shop, {4, 6, 10});
  auto floor = rough_test::island_floors(shop).at(0);
  // The index counts from 0, so 1 is the second floor. By its place in the list this single entry
  // would have gone to the first.
  const auto choices = choices_of(R"([{"z_mm": 0, "tool": "D4.0mm", "index": 1}])");
  EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), {floor, floor}, shop.cam(), nullptr, choices), 2);
  EXPECT_EQ(tools_of(shop), (Names{"D10.0mm", "D4.0mm"}));
}

TEST(IslandRough, RefusedAndFailedOperations) {
  Shop shop(rough_test::pocket_with_island().build());
  auto floor = rough_test::island_floors(shop).at(0);
  const std::vector<IslandFloor> floors{floor, floor};
  // An empty list of floors is no error: nothing is built and the count is 0.
  EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), {}, shop.cam(), nullptr), 0);
  int seen = 0;
  // The hook refuses an operation by returning true, here for the first one only. A refusal skips
  // that floor and the build goes on, so one of the two floors is counted. The hook keeps a
  // reference to the counter and is removed before the next build.
  shop.cam()->setAddRefusal([&](const host::OperationInput&) { return ++seen == 1; });
  EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), floors, shop.cam(), nullptr), 1);
  shop.cam()->setAddRefusal(nullptr);
  IslandFloor faceless = floor;
  faceless.face = nullptr;
  // A floor without a face is handled differently from a refusal: it ends the build with a result
  // of 0, yet the operation already made for the floor before it stays in the setup. After a
  // failure the result is therefore not the number of operations left behind.
  EXPECT_EQ(_rough_build_island(shop.core(), shop.setup(), {floor, faceless, floor}, shop.cam(), nullptr), 0);
  // One from the refusal run, the first floor of the failing run; the floor after the failure is not built.
  EXPECT_EQ(shop.op_names().size(), 2u);
}

// The smallest corner radius is in mm; 0 means the pocket has no arcs.
struct ChooserCase {
  const char* label;
  std::vector<double> library;
  double min_r;
  const char* tool;
};

// The mill's radius may be at most twice the corner radius: 2 mm corners allow a radius of 4 mm,
// so 10 mm (radius 5) is out and 6 mm (radius 3) is taken. With 1 mm corners the limit is 2 mm,
// neither mill passes and the smallest is used. A radius of 0.0005 has to count as no arcs, or it
// would rule out every mill and give 6 mm instead of 10.
TEST(OpenPocketRough, ToolChooser) {
  const ChooserCase cases[] = {
      {"no arcs", {6, 10, 12}, 0.0, "D10.0mm"},
      {"2 mm corners: radius at most 4", {6, 10, 12}, 2.0, "D6.0mm"},
      {"a tiny radius counts as none", {6, 10, 12}, 0.0005, "D10.0mm"},
      {"no candidate: the smallest", {8, 6}, 1.0, "D6.0mm"},
      {"only mills above 16 mm", {25, 20}, 0.0, "D20.0mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(rough_test::pocket_with_island().build());
    use_library(shop, c.library);
    const auto tools =
        _rough_get_all_flat_endmills(host::CAMManager::get()->libraryManager()->toolLibraries()->toolLibraryAtURL(
            shop.core()._get_tool_library_url()));
    EXPECT_EQ(core::tool_display_name(_rough_select_open_pocket_tool(tools, c.min_r)).value_or(""), c.tool);
  }
  // With no mills at all there is no smallest to fall back on, so the result is null and callers
  // have to check for it.
  EXPECT_EQ(_rough_select_open_pocket_tool({}, 0.0), nullptr);
}

// A slot turned across the model's axes: its box and four times its area over its outline promise room for a
// larger mill than its 5.72 mm width holds. The largest mill that fits with its stock on both sides wins, and the
// host accepts its toolpath.
TEST(OpenPocketRough, AMillThatDoesNotFitTheSlotGivesWayToTheLargestThatDoes) {
  // Four times the area over the outline is 4 * 40 * 5.72 / (2 * 45.72), about 10.01 mm, which
  // would let a 10 mm mill pass. Turned by 45 degrees, the slot's box measures about 32 mm each
  // way and does not show the narrow side either. A 5 mm mill leaves 0.36 mm on each side; a 6 mm
  // mill is wider than the slot.
  Shop shop(support::PartBuilder()
                .box(100, 60, 20)
                .pocket({.x = 80, .y = 30, .width = 40, .length = 5.72, .depth = 5, .openSide = support::Side::XMax})
                .rotate('z', 45)
                .build());
  // The whole agent runs here, limited to the pocket family, so the pocket is found and measured
  // by the program itself instead of being handed over by the test.
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false,
                         core::OperationFamilies{core::OperationFamily::Pocket}, true);
  EXPECT_EQ(shop.op_names(), Names{"Open Pocket Rough"});
  EXPECT_EQ(tools_of(shop), Names{"D5.0mm"});
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
}

TEST(OpenPocketRough, GroupsByHeightDepthAndToolAndTheUsersChoiceByHeight) {
  Shop shop(rough_test::pocket_with_island().build());
  use_library(shop, {6, 10, 12});
  auto face = rough_test::island_floors(shop).at(0).face;
  // Heights are in cm while the choices give mm: 1.2301 is 12.301 mm and takes the choice at 12.3,
  // but 12.401 mm does not and gets its mill by the corner rule.
  const std::vector<OpenPocket> pockets{
      {face, 1.2301, 0.5, 0.0},
      {face, 1.2301, 0.5, 0.0},  // one group
      {face, 1.2301, 0.6, 0.0},  // another depth
      {face, 1.2401, 0.5, 2.0},  // another height, 6 mm by its corners
  };
  // The second entry has neither a height nor a tool name and must change nothing. The 12 mm
  // choice goes to both groups at its height, although the automatic rule would have given 10 mm.
  const auto choices = choices_of(R"([{"z_mm": 12.3, "tool": "D12.0mm"}, {"tool": ""}])");
  // One entry that is not an object makes the whole list fail, even though the entry before it is
  // valid.
  EXPECT_THROW(choices_of(R"([{"z_mm": 12.3, "tool": "D12.0mm"}, "not a map"])"), std::invalid_argument);
  EXPECT_EQ(_rough_build_open_pocket(shop.core(), shop.setup(), pockets, shop.cam(), nullptr, choices), 3);
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(tools_of(shop), (Names{"D12.0mm", "D12.0mm", "D6.0mm"}));
  EXPECT_EQ(ops[0].selections("pockets").size(), 2u);
  EXPECT_EQ(ops[0].selections("stockContours").size(), 2u);
  EXPECT_EQ(ops[2].selections("pockets").size(), 1u);
  EXPECT_EQ(ops[0].name, "Open Pocket Rough");
}

// Two open pockets at one height are two pocket rows; each row names its floors, and its tool roughs them.
TEST(OpenPocketRough, EachRowsToolGoesToThePocketsItNames) {
  Shop shop(support::PartBuilder()
                .box(100, 100, 30)
                .pocket({.x = 20, .y = 30, .width = 30, .length = 24, .depth = 8, .openSide = support::Side::XMin})
                .pocket({.x = 80, .y = 70, .width = 30, .length = 24, .depth = 8, .openSide = support::Side::XMax})
                .build());
  use_library(shop, {6, 10, 12});
  const auto pockets = rough_test::open_pockets(shop);
  ASSERT_EQ(pockets.size(), 2u);
  // Which pocket comes first is left to the search, so the test ties its expectations to the
  // floors' tokens and not to their positions.
  const std::string first = pockets[0].face->entityToken(), second = pockets[1].face->entityToken();
  auto row = [](int index, const char* tool, const std::string& floor) {
    return json{{"z_mm", -8.0}, {"tool", tool}, {"index", index}, {"entity_tokens", json::array({floor})}};
  };
  // Both rows have the same height, and their indexes 2 and 3 lie beyond the two pockets, so only
  // the floor tokens can link a row to its pocket. The pockets also share height and depth: their
  // different tools are what keeps them in two operations.
  const json rows = json::array({row(2, "D6.0mm", first), row(3, "D12.0mm", second)});
  const auto choices = choices_of(rows.dump().c_str());
  EXPECT_EQ(_rough_build_open_pocket(shop.core(), shop.setup(), pockets, shop.cam(), nullptr, choices), 2);
  // Collected by floor, the result does not depend on the order in which the two operations were
  // made.
  std::map<std::string, std::string> tool_of;  // by floor
  for (const auto& o : shop.ops())
    for (const auto& sel : o.selections("pockets"))
      for (const auto& e : sel) tool_of[host::cast<host::BRepFace>(e)->entityToken()] = o.tool;
  EXPECT_EQ(tool_of, (std::map<std::string, std::string>{{first, "D6.0mm"}, {second, "D12.0mm"}}));
}

TEST(OverIsland, GroupsByTopHeightLowestFirst) {
  Shop shop(rough_test::pocket_with_island().build());
  use_library(shop, {6, 16, 16, 20});
  auto face = rough_test::island_floors(shop).at(0).face;
  // Heights are in cm and grouped to 0.1 mm: 12.36 mm goes to 12.4, and the two at 12.34 mm go to
  // 12.3. The higher one is listed first on purpose, so the order of the finished groups shows the
  // sorting.
  const std::vector<OverIslandCandidate> candidates{{face, 1.236, 1, 2}, {face, 1.234, 1, 2}, {face, 1.234, 1, 2}};
  // Roughing makes one operation for each candidate, three here, while finishing makes one for
  // each height group, two here. Roughing is called first, so its operations have the indexes 0 to
  // 2 and the floors 3 and 4.
  EXPECT_EQ(_over_island_build_rough(shop.core(), shop.setup(), candidates, shop.cam(), nullptr), 3);
  EXPECT_EQ(_over_island_build_finish(shop.core(), shop.setup(), candidates, shop.cam(), nullptr), 2);
  const auto ops = shop.ops();
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(shop.op_names(), (Names{"Over Island Rough", "Over Island Rough", "Over Island Rough", "Over Island Floor",
                                    "Over Island Floor"}));
  EXPECT_EQ(ops[0].expr("stockToLeave"), "0 mm");
  EXPECT_EQ(ops[0].expr("maximumStepdown"), "tool_diameter * 1.0");
  EXPECT_EQ(ops[3].strategy, "pocket2d");
  EXPECT_EQ(ops[3].selections("pockets").size(), 2u);  // the 12.3 mm group first
  EXPECT_EQ(ops[4].selections("pockets").size(), 1u);
  EXPECT_EQ(ops[3].expr("maximumStepover"), "tool_diameter * 0.7");
  // 20 mm is above the 16 mm limit, so both builders take 16 mm for all five operations.
  EXPECT_EQ(tools_of(shop), (Names(5, "D16.0mm")));
}

// The choices are JSON text as a run would supply them; the fallback is the name of a tool to use
// when no choice gives one.
struct OverToolCase {
  const char* label;
  std::vector<double> library;
  const char* choices;
  std::optional<std::string> fallback;
  Names tools;  // groups 12.3 and 12.4
};

TEST(OverIsland, ToolRule) {
  const OverToolCase cases[] = {
      {"a choice within 0.1 mm serves both groups",
       {6, 10},
       R"([{"z_mm": 12.35, "tool": "D6.0mm"}])",
       std::nullopt,
       {"D6.0mm", "D6.0mm"}},
      {"a matching choice the library lacks: fallback",
       {6, 8, 10},
       R"([{"z_mm": 12.3, "tool": "D7.0mm"}, {"z_mm": 12.3, "tool": "D6.0mm"}])",
       "D8.0mm",
       {"D8.0mm", "D8.0mm"}},
      {"a fallback the library lacks: the largest up to 16 mm", {6, 8, 10}, "[]", "D9.0mm", {"D10.0mm", "D10.0mm"}},
      {"a choice at the height without a tool still decides",
       {6, 10},
       R"([{"z_mm": 12.3}, {"z_mm": 12.3, "tool": "D6.0mm"}])",
       std::nullopt,
       {"D10.0mm", "D10.0mm"}},
      {"all mills above 16 mm: the first listed", {20, 18}, "null", std::nullopt, {"D20.0mm", "D20.0mm"}},
      // The ring between the island and the walls holds a circle of 23.4 mm at its corners.
      {"the first listed does not fit the floor: the largest that does",
       {25, 20},
       "null",
       std::nullopt,
       {"D20.0mm", "D20.0mm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(rough_test::pocket_with_island().build());
    use_library(shop, c.library);
    auto face = rough_test::island_floors(shop).at(0).face;
    const auto choices = choices_of(c.choices);
    EXPECT_EQ(_over_island_build_finish(shop.core(), shop.setup(), {{face, 1.234, 1, 2}, {face, 1.236, 1, 2}},
                                        shop.cam(), nullptr, choices, c.fallback),
              2);
    EXPECT_EQ(tools_of(shop), c.tools);
  }
}

}  // namespace

namespace {

// Each builder on the shop's island floor, as its caller would hand it.
int build(const std::string& which, Shop& shop) {
  const auto floors = rough_test::island_floors(shop);
  const auto face = floors.at(0).face;
  if (which == "profile")
    return _rough_build_silhouette(shop.core(), shop.setup(), shop.cam(), nullptr).created ? 1 : 0;
  if (which == "island") return _rough_build_island(shop.core(), shop.setup(), floors, shop.cam(), nullptr);
  if (which == "open pocket")
    return _rough_build_open_pocket(shop.core(), shop.setup(), {{face, -1.0, 1.0, 0.0}}, shop.cam(), nullptr);
  const std::vector<OverIslandCandidate> over{{face, -1.0, 10.0, 0.0}};
  if (which == "over island rough")
    return _over_island_build_rough(shop.core(), shop.setup(), over, shop.cam(), nullptr);
  return _over_island_build_finish(shop.core(), shop.setup(), over, shop.cam(), nullptr);
}

struct MissingCase {
  const char* builder;
  const char* strategy;
  const char* parameter;
  int count;  // 1: the operation is still made
};

// Parameters the builder itself sets are required: if one is absent, the operation is not made.
// Selections and the shared heights and feeds are optional, and without them the operation is
// still made.
TEST(RoughBuilders, ParametersTheHostDoesNotOffer) {
  const MissingCase cases[] = {
      {"profile", "adaptive2d", "optimalLoad", 0},
      {"island", "adaptive2d", "verticalStockToLeave", 0},
      {"open pocket", "adaptive2d", "useStockContours", 0},
      {"over island rough", "adaptive2d", "maximumStepdown", 0},
      {"over island finish", "pocket2d", "maximumStepover", 0},
      // Selections are set only where the strategy has them.
      {"profile", "adaptive2d", "pockets", 1},
      {"island", "adaptive2d", "stockContours", 1},
      {"open pocket", "adaptive2d", "pockets", 1},
      {"over island rough", "adaptive2d", "stockContours", 1},
      {"over island finish", "pocket2d", "pockets", 1},
      // Heights and feeds are the shared helpers': they skip what is not offered.
      {"island", "adaptive2d", "clearanceHeight_offset", 1},
      {"over island finish", "pocket2d", "tool_feedPlunge", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.builder) + " without " + c.parameter);
    Shop shop(rough_test::pocket_with_island().build());
    // The mills must be long enough here, or the profile would be declined for its depth and the
    // rows that expect 0 would pass for the wrong reason.
    rough_test::reach_through(shop);
    // The removal has to succeed: a misspelt strategy or parameter would leave the host complete
    // and the row would test nothing.
    ASSERT_TRUE(shop.cam()->removeStrategyParameter(c.strategy, c.parameter));
    EXPECT_EQ(build(c.builder, shop), c.count);
    // The setup is counted as well as the result, so an operation left half made after a failure
    // would show.
    EXPECT_EQ(shop.ops().size(), static_cast<size_t>(c.count));
    EXPECT_TRUE(shop.messages().empty());
  }
}

// The rules that take the smallest or the first listed mill when nothing fits also need at least
// one mill; an empty library ends each builder with 0.
TEST(RoughBuilders, WithoutFlatEndMillsNothingIsMade) {
  for (const char* which : {"profile", "island", "open pocket", "over island rough", "over island finish"}) {
    SCOPED_TRACE(which);
    Shop shop(rough_test::pocket_with_island().build());
    use_library(shop, {});
    EXPECT_EQ(build(which, shop), 0);
    EXPECT_TRUE(shop.ops().empty());
  }
}

TEST(RoughBuilders, HeightsAndFeedsFromTheRun) {
  Shop shop(rough_test::pocket_with_island().build());
  // Settings and material data belong to the run and must be in place before the build, since the
  // expressions are written while the operation is being made.
  shop.core().ACTIVE_SETTINGS = json::parse(R"({"clearance_height_mm": 30.0, "retract_height_mm": 4.0})");
  shop.core().ACTIVE_MATERIAL_DATA = json::parse(R"({"Milling": {"Vc": 100, "fz": 0.05}})");
  ASSERT_EQ(build("island", shop), 1);
  const auto op = shop.ops().at(0);
  EXPECT_EQ(op.expr("clearanceHeight_offset"), "30.0 mm");
  EXPECT_EQ(op.expr("retractHeight_mode"), "'from stock top'");
  // The exact speed depends on the mill chosen, so the test asks only that the material data
  // replaced the default.
  EXPECT_NE(op.expr("tool_spindleSpeed"), "5000 rpm");  // not the strategy's default
}

}  // namespace
