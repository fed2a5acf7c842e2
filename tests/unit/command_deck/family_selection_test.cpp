// The mode switch, ticking operation families (diameter ranges, rows up to the groups found, the special
// pocket rows refilled, the highlight) and the bore range.
#include "preview_fixture.h"

namespace {

using deck_test::ScanDeck;
using Names = std::vector<std::string>;

// The ids of a row family that are visible, for rows 0 .. rows-1 (title only: the row's inputs go together).
Names shown_titles(const ScanDeck& d, const char* prefix, int rows) {
  Names out;
  for (int i = 0; i < rows; ++i) {
    // Builds ids such as pocket_title_0. Rows count from 0 here, while the titles the user first
    // sees count from 1.
    const std::string id = std::string(prefix) + "_title_" + std::to_string(i);
    if (d.visible(id)) out.push_back(id);
  }
  return out;
}

// One set of ticks and everything that must be visible afterwards. What a row does not list is
// expected to be hidden, so a case also guards against showing too much.
struct TickCase {
  // Used as the gtest parameter name as well, so it has to be unique and made of letters and
  // digits.
  const char* name;
  // Compared as whole texts with the entries of operationsDropdown. A misspelled entry would tick
  // nothing and give no error of its own.
  std::vector<const char*> ticks;
  Names ranges_shown;
  std::vector<std::pair<const char*, int>> rows_shown;  // family prefix, rows shown
  Names singles_shown;
  // Not derivable from rows_shown: OnlyAPocket shows two rows and still loses the highlight.
  bool highlight_kept;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class FamilySelection : public testing::TestWithParam<TickCase> {};

TEST_P(FamilySelection, ShowsTheRangesRowsAndSingleInputsOfTheTickedFamilies) {
  ScanDeck d;
  d.custom_scan();
  auto highlight = host::as<host::SelectionCommandInput>(d.input("highlightSelection"));
  // Gives the handler something to clear. Without it a count of 0 at the end would prove nothing.
  highlight->addSelection(d.face(0));  // a group shown before
  const auto& c = GetParam();
  auto ops = d.drop_down("operationsDropdown");
  // Every entry is set on or off, so the outcome does not depend on ticks the scan may have left.
  // The change event follows once, after the loop, and the handler sees the finished set.
  for (size_t i = 0; i < ops->listItems()->count(); ++i) {
    bool on = false;
    for (const char* l : c.ticks) on = on || ops->listItems()->item(i)->name() == l;
    ops->listItems()->item(i)->isSelected(on);
  }
  sim::simulate_user_change(ops);

  Names ranges;
  // The ids are visited in this order, and ranges_shown must list them in the same order, because
  // the vectors are compared element by element.
  for (const char* id : {"bore_min", "bore_max", "drill_min", "drill_max", "predrill_min", "predrill_max", "tap_min",
                         "tap_max", "threadmill_min", "threadmill_max"})
    if (d.visible(id)) ranges.push_back(id);
  EXPECT_EQ(ranges, c.ranges_shown);

  const std::pair<const char*, int> families[] = {{"pocket", 15},       {"through", 10},       {"apocket", 10},
                                                  {"rough_island", 10}, {"rough_open", 10},    {"rough_over", 10},
                                                  {"finish_floor", 10}, {"finish_island", 10}, {"finish_over", 10},
                                                  {"3d_blend", 10},     {"3d_scallop", 10},    {"3d_contour", 10}};
  for (const auto& [prefix, rows] : families) {
    // A family that the case does not name keeps 0, which makes the check below demand that none
    // of its rows is visible.
    int expected = 0;
    for (const auto& [p, n] : c.rows_shown)
      if (std::string(p) == prefix) expected = n;
    EXPECT_EQ(shown_titles(d, prefix, rows).size(), static_cast<size_t>(expected)) << prefix;
    if (expected > 0) {
      // Checks both sides of the edge through another input of the row. With 3 pockets,
      // pocket_show_2 is visible and pocket_show_3 is not. The second id exists only while the
      // expected count stays below the number of rows.
      EXPECT_TRUE(d.visible(std::string(prefix) + "_show_" + std::to_string(expected - 1))) << prefix;
      EXPECT_FALSE(d.visible(std::string(prefix) + "_show_" + std::to_string(expected))) << prefix;
    }
  }
  Names singles;
  for (const char* id : {"rough_profile_title", "rough_profile_tool", "finish_profile_title", "finish_profile_tool",
                         "3d_rough_title", "3d_rough_tool", "3d_rough_show", "3d_finish_title"})
    if (d.visible(id)) singles.push_back(id);
  EXPECT_EQ(singles, c.singles_shown);
  // The 1 is the face selected before ticking: the highlight is either left as it was or emptied.
  EXPECT_EQ(highlight->selectionCount(), c.highlight_kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, FamilySelection,
    testing::Values(
        TickCase{"DrillingAndThreadMilling",
                 {"Drilling", "Thread Milling"},
                 {"drill_min", "drill_max", "threadmill_min", "threadmill_max"},
                 {},
                 {},
                 false},
        TickCase{"Nothing", {}, {}, {}, {}, false}, TickCase{"ChamferHoleAlone", {"Chamfer Hole"}, {}, {}, {}, false},
        TickCase{"PocketAndBore", {"Pocket", "Bore Milling"}, {"bore_min", "bore_max"}, {{"pocket", 3}}, {}, true},
        TickCase{"Roughing",
                 {"Roughing"},
                 {},
                 {{"rough_island", 2}, {"rough_over", 2}},
                 {"rough_profile_title", "rough_profile_tool"},
                 true},
        TickCase{"Finishing",
                 {"Finishing"},
                 {},
                 {{"finish_floor", 2}, {"finish_island", 1}, {"finish_over", 2}},
                 {"finish_profile_title", "finish_profile_tool"},
                 true},
        TickCase{"OnlyAPocket", {"A.Pocket"}, {}, {{"apocket", 2}}, {}, false},
        TickCase{"ThroughAnd3d",
                 {"Through Pocket", "3D Rough", "3D Finish"},
                 {},
                 {{"through", 1}, {"3d_blend", 1}, {"3d_scallop", 1}},
                 {"3d_rough_title", "3d_rough_tool", "3d_rough_show", "3d_finish_title"},
                 true}),
    [](const auto& test_case) { return test_case.param.name; });

// 20 closed and 4 open groups compete for 15 rows. Closed pockets come first, so the last row,
// index 14, still falls within the first 20 and reads "Closed Pocket"; the surplus groups get no
// row.
TEST(FamilySelection, TwentyFourPocketGroupsFillAllFifteenRows) {
  ScanDeck d;
  // The groups are changed before custom_scan(), because the scan takes its result from core->next
  // when it runs.
  d.core->next.pocket_groups.assign(20, deck_test::pocket(-5, true, "D10.0mm", "D6.0mm", "D3.0mm"));
  d.core->next.open_pocket_groups.assign(4, deck_test::pocket(-5, false, "", "D6.0mm", "D3.0mm"));
  d.custom_scan();
  d.tick({"Pocket"});
  EXPECT_EQ(shown_titles(d, "pocket", 15).size(), 15u);
  EXPECT_EQ(d.text("pocket_title_14"), "Closed Pocket");
}

// Ranges depend on the ticks alone, while rows need groups from a scan. With no preview stored, a
// ticked Pocket has nothing to show.
TEST(FamilySelection, BeforeAScanOnlyTheRangesFollowTheTicks) {
  ScanDeck d;
  d.mode(1);
  auto ops = d.drop_down("operationsDropdown");
  // The operations list is empty until a scan fills it, so the test adds its own entries, already
  // ticked.
  ops->listItems()->add("Pocket", true, "");
  ops->listItems()->add("Drilling", true, "");
  sim::simulate_user_change(ops);
  EXPECT_TRUE(d.visible("drill_min"));
  EXPECT_FALSE(d.visible("pocket_title_0"));
}

// An island floor is a pocket only while no island roughing claims it: its row goes with Roughing ticked.
TEST(FamilySelection, AnIslandFloorsPocketRowShowsOnlyWithoutRoughing) {
  ScanDeck d;
  d.core->next.pocket_groups[1].island_floor = true;
  d.custom_scan();
  d.tick({"Pocket"});
  EXPECT_TRUE(d.visible("pocket_title_1"));
  EXPECT_TRUE(d.visible("pocket_rough_1"));
  d.tick({"Pocket", "Roughing"});
  // Row 1 is hidden in place. Rows 0 and 2 keep their positions, so a row's index still equals its
  // group's index.
  EXPECT_FALSE(d.visible("pocket_title_1"));
  EXPECT_FALSE(d.visible("pocket_rough_1"));
  EXPECT_TRUE(d.visible("pocket_title_0"));
  EXPECT_TRUE(d.visible("pocket_title_2"));
}

TEST(FamilySelection, APocketRowsShowTheGroupsToolsAndKeepAUsersPick) {
  ScanDeck d;
  d.custom_scan();
  d.tick({"A.Pocket"});
  EXPECT_EQ(d.text("apocket_title_1"), "A.Pocket");
  // The order is by diameter, not by text, which would put D10.0mm ahead of D3.0mm.
  EXPECT_EQ(d.items("apocket_wall_0"), (Names{"D3.0mm", "D6.0mm", "D10.0mm", "D16.0mm"}));
  EXPECT_EQ(d.chosen("apocket_wall_0"), "D3.0mm");
  EXPECT_EQ(d.chosen("apocket_wall_1"), "");  // "N/A"
  // Index 3 of the list above is D16.0mm. Going through the simulated choice marks it as the
  // user's own.
  sim::simulate_list_choice(d.drop_down("apocket_rough_0"), 3);
  // Another tick makes the deck refill the rows. The picked tool has to survive that, while the
  // floor list, which nobody touched, goes on showing its group's tool.
  d.tick({"A.Pocket", "Finishing"});
  EXPECT_EQ(d.chosen("apocket_rough_0"), "D16.0mm");  // still listed: kept
  EXPECT_EQ(d.chosen("apocket_floor_0"), "D6.0mm");
}

// A rescan refills the special-pocket rows: a tool the user picked stays only while its row shows the same
// pocket; a selection the user never made is the new scan's tool.
TEST(FamilySelection, AfterARescanAPocketRowsKeepOnlyTheUsersPickOfTheSamePocket) {
  struct Case {
    const char* name;
    bool user_picked;
    bool same_pocket;
    // Expected tool of row 0 after the rescan: the user's D16.0mm, the other pocket's D10.0mm
    // after the swap, or this pocket's own D6.0mm.
    const char* rough_0;
  };
  for (const Case& c :
       {Case{"picked, same pocket", true, true, "D16.0mm"}, Case{"picked, another pocket", true, false, "D10.0mm"},
        Case{"never picked", false, true, "D6.0mm"}}) {
    ScanDeck d;
    d.custom_scan();
    d.tick({"A.Pocket"});
    // Both branches end with D16.0mm selected. The first also sends the change event by which the
    // deck learns of a user's pick; the second changes the selection silently and must not count
    // as one.
    if (c.user_picked)
      sim::simulate_list_choice(d.drop_down("apocket_rough_0"), 3);
    else
      d.drop_down("apocket_rough_0")->listItems()->item(3)->isSelected(true);
    // After the swap, row 0 shows what was the second pocket. A pick remembered by row number
    // alone would wrongly stay.
    if (!c.same_pocket) std::swap((*d.core->next.apocket_groups)[0], (*d.core->next.apocket_groups)[1]);
    d.scan();
    EXPECT_EQ(d.chosen("apocket_rough_0"), c.rough_0) << c.name << ": after the scan";
    // Ticking refills the rows once more and must reach the same result as the scan did.
    d.tick({"A.Pocket"});
    EXPECT_EQ(d.chosen("apocket_rough_0"), c.rough_0) << c.name << ": after ticking";
    // The run request carries a tool override only for a pick that is still valid: 1 entry in the
    // first case, 0 in the other two.
    const auto overrides = d.deck->read_run_request().preview_tool_overrides;
    ASSERT_TRUE(overrides.has_value());
    EXPECT_EQ(overrides->apocket.size(), c.user_picked && c.same_pocket ? 1u : 0u) << c.name;
  }
}

TEST(ModeSwitch, AutomaticHidesTheSectionUnticksAndClearsTheHighlightCustomShowsOnlyTheScanButton) {
  ScanDeck d;
  d.custom_scan();
  d.tick({"Pocket", "Drilling"});
  auto highlight = host::as<host::SelectionCommandInput>(d.input("highlightSelection"));
  highlight->addSelection(d.face(0));
  d.mode(0);
  EXPECT_FALSE(d.visible("scanButton"));
  EXPECT_FALSE(d.visible("operationsDropdown"));
  EXPECT_FALSE(d.visible("drill_min"));
  EXPECT_FALSE(d.visible("pocket_title_0"));
  EXPECT_EQ(highlight->selectionCount(), 0u);
  // Entries are unticked but not removed: nothing is selected, yet the list still holds its 13
  // operations.
  EXPECT_EQ(d.drop_down("operationsDropdown")->selectedItem(), nullptr);
  EXPECT_EQ(d.items("operationsDropdown").size(), 13u);
  EXPECT_TRUE(d.deck->_preview_data.has_value());
  // The preview is still stored at this point, but returning to custom mode does not bring the
  // operations list back by itself.
  d.mode(1);
  EXPECT_TRUE(d.visible("scanButton"));
  EXPECT_FALSE(d.visible("operationsDropdown"));  // until the next scan
}

TEST(ModeSwitch, AModeListWithoutASelectionChangesNothing) {
  ScanDeck d;
  d.mode(1);
  // Clearing the selected entry leaves the list with no selection. The handler must then leave the
  // visibility alone, so the scan button from custom mode stays.
  d.drop_down("agentMode")->listItems()->item(1)->isSelected(false);
  sim::simulate_user_change(d.drop_down("agentMode"));
  EXPECT_TRUE(d.visible("scanButton"));
}

// Bounds as the drop-downs show them, the bore diameters of the scan, and those that should pass,
// in scan order: 20 before 12 stays that way.
struct RangeCase {
  const char* lower;
  const char* upper;
  std::vector<double> diameters;
  std::vector<double> passing;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << (*c.lower ? c.lower : "none") << "_to_" << (*c.upper ? c.upper : "none") << "_of_" << c.diameters.size();
}

class BoreRange : public testing::TestWithParam<RangeCase> {};

TEST_P(BoreRange, PassesTheGroupsWithinTheBoundsGivenATolerance) {
  ScanDeck d;
  d.core->next.bore_groups.clear();
  for (double dia : GetParam().diameters) d.core->next.bore_groups.push_back({dia, "", "", {}, 1});
  d.custom_scan();
  // Replaces the list with one selected entry, so a case can use a bound that the scan would not
  // have offered, even a text that is no number.
  auto pick = [&](const char* id, const char* text) {
    auto dd = d.drop_down(id);
    dd->listItems()->clear();
    dd->listItems()->add(text, true, "");
  };
  pick("bore_min", GetParam().lower);
  pick("bore_max", GetParam().upper);
  // Sent after both bounds are in place, so the handler never sees a half-set range.
  sim::simulate_user_change(d.drop_down("bore_max"));
  std::vector<double> passing;
  for (const auto* g : d.deck->filter_bore_range()) passing.push_back(g->dia_mm);
  EXPECT_EQ(passing, GetParam().passing);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, BoreRange,
    testing::Values(RangeCase{"None", "None", {20, 12}, {20, 12}},
                    RangeCase{"6.8mm", "None", {6.795, 6.785, 8}, {6.795, 8}},
                    RangeCase{"None", "10.0mm", {10.005, 10.015}, {10.005}}, RangeCase{"12.0mm", "8.0mm", {10}, {}},
                    RangeCase{"abc", "10.0mm", {0, 9, 11}, {0, 9}}, RangeCase{"1.0mm", "None", {0, 5}, {5}},
                    RangeCase{
                        "None", "None", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));

}  // namespace
