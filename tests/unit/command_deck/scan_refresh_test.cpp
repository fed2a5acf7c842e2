// The scan button in custom mode: the preview kept, the lists refilled, every row family's titles and tools
// written, and the failures of a scan shown in the first pocket row's title.
#include "preview_fixture.h"

namespace {

using deck_test::ScanDeck;
using Names = std::vector<std::string>;

// Checks what pressing the scan button in custom mode writes into the dialog. Each test sets up
// core->next if needed, scans, and reads the inputs back by id. Inputs for which the preview has
// no data keep what they had, so several tests scan twice and look for values left from the first
// scan. RowFill checks the row families from a table. ScanFailure covers the two ways a scan can
// fail: an error inside the returned data and an exception from the call.
TEST(ScanRefresh, RefillsTheOperationDiameterAndThreadLists) {
  ScanDeck d;
  d.custom_scan();
  ASSERT_EQ(d.core->scans.size(), 1u);
  EXPECT_TRUE(d.deck->_preview_data.has_value());
  EXPECT_EQ(d.items("operationsDropdown"),
            (Names{"Roughing", "Finishing", "Pocket", "Through Pocket", "Bore Milling", "Drilling", "Pre-Drill",
                   "Tapping", "Thread Milling", "Chamfer Hole", "A.Pocket", "3D Rough", "3D Finish"}));
  EXPECT_TRUE(d.visible("operationsDropdown"));
  EXPECT_EQ(d.drop_down("operationsDropdown")->selectedItem(), nullptr);
  for (const char* id : {"bore_min", "bore_max", "drill_min", "drill_max", "predrill_min", "predrill_max"}) {
    EXPECT_EQ(d.items(id), (Names{"None", "6.8mm", "10.0mm", "12.5mm"})) << id;
    EXPECT_EQ(d.chosen(id), "None") << id;
  }
  for (const char* id : {"tap_min", "tap_max", "threadmill_min", "threadmill_max"})
    EXPECT_EQ(d.items(id), (Names{"None", "M6x1.0", "M8x1.25"})) << id;
  // The button is released before the scan.
  EXPECT_FALSE(host::as<host::BoolValueCommandInput>(d.input("scanButton"))->value());
}

TEST(ScanRefresh, ListsTheScanDidNotRefillKeepTheirItems) {
  ScanDeck d;
  d.custom_scan();
  // The diameters and threads are optional and are removed here, while the operations are a plain
  // list for which empty means nothing to refill.
  d.core->next.hole_diameters_mm.reset();
  d.core->next.thread_designations.reset();
  d.core->next.available_ops.clear();
  d.scan();
  EXPECT_EQ(d.items("drill_min"), (Names{"None", "6.8mm", "10.0mm", "12.5mm"}));
  EXPECT_EQ(d.items("tap_max"), (Names{"None", "M6x1.0", "M8x1.25"}));
  // The thirteen operations of the first scan: an empty list does not clear the drop-down.
  EXPECT_EQ(d.items("operationsDropdown").size(), 13u);
}

// One tool list of one row. Rows with several lists appear more than once, with the same title id
// and different tool ids.
struct RowCase {
  const char* title_id;
  const char* title;
  const char* tool_id;
  Names tools;
  const char* selected;  // "" for none
};
// Prints the tool id, which is unique in the table, whereas title ids repeat.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.tool_id; }

class RowFill : public testing::TestWithParam<RowCase> {};

TEST_P(RowFill, WritesTitleAndToolsWithTheDefaultPreselected) {
  ScanDeck d;
  d.custom_scan();
  const auto& c = GetParam();
  EXPECT_EQ(d.text(c.title_id), c.title);
  EXPECT_EQ(d.items(c.tool_id), c.tools);
  EXPECT_EQ(d.chosen(c.tool_id), c.selected);
  // The row is filled but stays hidden, because a scan leaves no operation ticked and rows appear
  // only once their operation is.
  EXPECT_FALSE(d.visible(c.title_id));
  EXPECT_FALSE(d.visible(c.tool_id));
}

// The tool lists expected from sample_preview: kAll is available_tools, kRough the tools of both
// the rough and the finish section, and kBall the 3D finish tools with their unit added.
const Names kAll{"D3.0mm", "D6.0mm", "D10.0mm", "D16.0mm"};
const Names kRough{"D6.0mm", "D10.0mm", "D16.0mm"};
const Names kBall{"D4.0mm", "D6.0mm", "D10.0mm"};

INSTANTIATE_TEST_SUITE_P(
    Families, RowFill,
    testing::Values(RowCase{"pocket_title_0", "Closed Pocket", "pocket_rough_0", kAll, "D10.0mm"},
                    RowCase{"pocket_title_0", "Closed Pocket", "pocket_wall_0", kAll, "D3.0mm"},
                    RowCase{"pocket_title_1", "Closed Pocket", "pocket_rough_1", kAll, ""},  // "N/A"
                    // An open pocket's rough list shows the rough agent's tool for that pocket.
                    RowCase{"pocket_title_2", "Open Pocket", "pocket_rough_2", kAll, "D16.0mm"},
                    RowCase{"pocket_title_2", "Open Pocket", "pocket_wall_2", kAll, "D16.0mm"},
                    RowCase{"through_title_0", "Through Pocket", "through_wall_0", kAll, "D6.0mm"},
                    // A floor row shows its own floor's tool; one the preview gives none, the section's.
                    RowCase{"rough_island_title_0", "Rough Island", "rough_island_tool_0", kRough, "D6.0mm"},
                    RowCase{"rough_island_title_1", "Rough Island", "rough_island_tool_1", kRough, "D10.0mm"},
                    RowCase{"finish_floor_title_0", "Finish Floor", "finish_floor_tool_0", kRough, "D16.0mm"},
                    RowCase{"rough_open_title_0", "Open Pocket", "rough_open_tool_0", kRough, "D16.0mm"},
                    RowCase{"rough_over_title_1", "Over Island", "rough_over_tool_1", kRough, "D10.0mm"},
                    RowCase{"finish_floor_title_1", "Finish Floor", "finish_floor_tool_1", kRough, "D10.0mm"},
                    RowCase{"finish_island_title_0", "Island", "finish_island_tool_0", kRough, "D6.0mm"},
                    RowCase{"finish_over_title_0", "Finish Over Island", "finish_over_tool_0", kRough, "D10.0mm"},
                    RowCase{"3d_blend_title_0", "Blend 1 (7 faces)", "3d_blend_tool_0", kBall, "D6.0mm"},
                    RowCase{"3d_scallop_title_0", "Scallop 1 (1 faces)", "3d_scallop_tool_0", kBall, ""}));

TEST(ScanRefresh, SingleToolListsAndRowsPastTheGroupsKeepTheirCreation) {
  ScanDeck d;
  d.custom_scan();
  EXPECT_EQ(d.items("rough_profile_tool"), kRough);
  EXPECT_EQ(d.chosen("rough_profile_tool"), "D10.0mm");
  EXPECT_EQ(d.chosen("finish_profile_tool"), "D6.0mm");
  // This list comes from the 3D rough tools, which lack the D4.0 that the 3D finish lists offer.
  EXPECT_EQ(d.items("3d_rough_tool"), (Names{"D6.0mm", "D10.0mm"}));
  EXPECT_EQ(d.chosen("3d_rough_tool"), "D10.0mm");  // the 3D roughing's own choice, not the first item
  // The sample has three pockets, filling rows 0 to 2. Row 3 keeps the title it was created with,
  // numbered from 1.
  EXPECT_EQ(d.text("pocket_title_3"), "Pocket 4");
  EXPECT_TRUE(d.items("pocket_rough_3").empty());
  EXPECT_EQ(d.text("3d_blend_title_1"), "Blend 2");
}

TEST(ScanRefresh, ARefillDropsTheUsersPickAndARescanWithFewerGroupsKeepsTheSurplusRows) {
  ScanDeck d;
  d.custom_scan();
  // Item 3 is D16.0mm. The second scan rebuilds the list and selects the group's own D3.0mm again.
  d.drop_down("pocket_wall_0")->listItems()->item(3)->isSelected(true);
  // Leaves one closed pocket, and the next line removes the open one, so the second scan writes
  // only row 0 and does not touch rows 1 and 2.
  d.core->next.pocket_groups.resize(1);
  d.core->next.open_pocket_groups.clear();
  d.scan();
  EXPECT_EQ(d.chosen("pocket_wall_0"), "D3.0mm");
  EXPECT_EQ(d.text("pocket_title_1"), "Closed Pocket");  // the first scan's
  // Still empty from the first scan, where this pocket's rough tool was N/A.
  EXPECT_EQ(d.chosen("pocket_rough_1"), "");
}

TEST(ScanRefresh, AnEmptySuggestionSelectsNothing) {
  ScanDeck d;
  // Replaces the sample's D6.0. The list is filled as usual and only the preselection is missing.
  d.core->next.surface_3d->blend_groups[0].suggested_tool = "";
  d.custom_scan();
  EXPECT_EQ(d.items("3d_blend_tool_0"), kBall);
  EXPECT_EQ(d.chosen("3d_blend_tool_0"), "");
}

TEST(ScanRefresh, WithoutTheThreeDSectionTheThreeDInputsAreUntouched) {
  ScanDeck d;
  d.core->next.surface_3d.reset();
  d.custom_scan();
  EXPECT_TRUE(d.items("3d_rough_tool").empty());
  // The title from creation; a scan with the 3D section would have added the face count.
  EXPECT_EQ(d.text("3d_blend_title_0"), "Blend 1");
}

TEST(ScanRefresh, RowsShownBeforeAScanAreHiddenAfterIt) {
  ScanDeck d;
  d.custom_scan();
  d.tick({"Pocket", "Through Pocket", "Roughing", "Finishing"});
  // These checks make sure the rows were really shown; otherwise finding them hidden after the
  // second scan would prove nothing.
  ASSERT_TRUE(d.visible("pocket_title_0"));
  ASSERT_TRUE(d.visible("rough_island_tool_0"));
  d.scan();
  for (const char* id : {"pocket_title_0", "pocket_show_2", "through_rough_0", "rough_island_tool_0",
                         "rough_profile_tool", "finish_floor_title_0", "finish_over_show_1", "finish_profile_tool"})
    EXPECT_FALSE(d.visible(id)) << id;
}

struct FailureCase {
  const char* name;
  // Runs after custom mode is chosen and before the scan, so it can change what the core returns
  // or make it throw.
  std::function<void(ScanDeck&)> arrange;
  const char* title;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ScanFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ScanFailure, IsWrittenIntoTheFirstPocketRowsTitle) {
  ScanDeck d;
  d.mode(1);
  GetParam().arrange(d);
  d.scan();
  EXPECT_EQ(d.text("pocket_title_0"), GetParam().title);
  EXPECT_TRUE(d.visible("pocket_title_0"));
  // A failed scan is told in the row title only and opens no message box.
  EXPECT_TRUE(d.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ScanFailure,
                         testing::Values(FailureCase{"WholeScan",
                                                     [](ScanDeck& d) {
                                                       // Empties the sample first, so the returned preview
                                                       // holds nothing but the error.
                                                       d.core->next = {};
                                                       d.core->next.error = "No setup found";
                                                     },
                                                     "Error: No setup found"},
                                         FailureCase{"ScanCall", [](ScanDeck& d) { d.core->fail = true; },
                                                     "Scan Error: the scan blew up"}),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(ScanRefresh, AWholeFailureChangesNothingElseAndIsKept) {
  ScanDeck d;
  d.custom_scan();
  d.core->next = {};
  d.core->next.error = "No models in setup - add models to setup first";
  d.scan();
  // The failed preview replaces the good one from the first scan, although the inputs still show
  // the first scan's values.
  EXPECT_TRUE(d.deck->_preview_data->error.has_value());
  // None and the three diameters of the first scan.
  EXPECT_EQ(d.items("drill_min").size(), 4u);
  EXPECT_EQ(d.text("pocket_title_1"), "Closed Pocket");
  // Ticking then shows no group row: the kept preview lists none.
  d.tick({"Pocket", "Roughing"});
  EXPECT_FALSE(d.visible("pocket_title_1"));
  // The profile tool belongs to the roughing section as a whole and not to a group, so ticking
  // Roughing shows it even with an empty preview.
  EXPECT_TRUE(d.visible("rough_profile_tool"));
}

TEST(ScanRefresh, WithoutTheCoreNothingIsScanned) {
  ScanDeck d;
  // The fixture's constructor has switched the core on and opened the dialog, so the core goes
  // away while the dialog is open.
  d.deck->CORE_AVAILABLE_ = false;
  d.custom_scan();
  EXPECT_TRUE(d.core->scans.empty());
  EXPECT_FALSE(d.deck->_preview_data.has_value());
  // The button is released even when there is no core to scan with.
  EXPECT_FALSE(host::as<host::BoolValueCommandInput>(d.input("scanButton"))->value());
}

TEST(ScanRefresh, TheChosenLibraryIsScanned) {
  ScanDeck d;
  d.add_library("Shop/Mills.json");
  d.add_library("Alpha.json");
  // The fixture opened its dialog before the libraries were added, so it is opened again to list
  // them.
  d.open_main();
  d.custom_scan();
  // The path comes from the reopened dialog's own selection, which is Alpha.json although
  // Shop/Mills.json was added first.
  EXPECT_EQ(d.core->scans, (Names{"Alpha.json"}));
}

}  // namespace
