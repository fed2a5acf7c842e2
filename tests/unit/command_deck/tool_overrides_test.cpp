// The tools chosen per feature group in custom mode, collected from the visible rows and the last preview: only
// the lists the user changed since the scan send a tool; the ones left as the scan filled them send nothing.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "host/sim/ui/ui_command.h"

using namespace kelvane;

namespace {

using deck_test::DialogDeck;
using deck_test::json;

// Opens the main dialog and switches agentMode to item 1, the custom mode in which
// read_run_request carries overrides. Tests then set a preview, fill rows and collect.
struct Custom : DialogDeck {
  Custom() {
    open_main();
    drop_down("agentMode")->listItems()->item(1)->isSelected(true);
  }
  // value() throws when the request holds no overrides, so this is for custom mode; in automatic
  // mode the optional has to be tested directly.
  json collect() { return core::json_io::to_json(deck->read_run_request().preview_tool_overrides.value()); }
  // The user picks item `index` of the list, as the host reports it.
  void pick(const std::string& id, size_t index = 0) const { sim::simulate_list_choice(drop_down(id), index); }
  // A list as the scan fills it with the user's pick on top: `picked` true changes it as the user does.
  void fill(const std::string& id, std::initializer_list<const char*> names, int selected = 0, bool visible = true,
            bool picked = true) const {
    // The base fills the list first and the pick comes after it, as it would from a user. A
    // `selected` of -1 means no selection, and the guard keeps it from being cast to a huge index.
    DialogDeck::fill(id, names, selected, visible);
    if (picked && selected >= 0) pick(id, static_cast<size_t>(selected));
  }
};

// What custom mode sends with nothing changed: null for a single tool, an empty array for a list.
// The key order is part of the expectation, as the dumps are compared too.
const json kSkeleton = json::parse(R"({
  "pocket": [], "through": [], "bore": [], "apocket": [],
  "rough": {"profile_tool": null, "island_tools": [], "open_pocket_tools": [], "over_island_tools": []},
  "finish": {"floor_tools": [], "island_tools": [], "profile_tool": null, "over_island_tools": []}})");

TEST(ToolOverrides, AutomaticModeCollectsNothingAndCustomModeBeforeAScanGivesTheSkeleton) {
  Custom c;
  c.drop_down("agentMode")->listItems()->item(0)->isSelected(true);
  c.input("pocket_rough_0")->isVisible(true);
  EXPECT_FALSE(c.deck->read_run_request().preview_tool_overrides.has_value());

  c.drop_down("agentMode")->listItems()->item(1)->isSelected(true);
  c.input("pocket_rough_0")->isVisible(false);
  EXPECT_EQ(c.collect(), kSkeleton);
  EXPECT_EQ(c.collect().dump(), kSkeleton.dump());  // keys in their order
}

TEST(ToolOverrides, PocketThroughAndAPocketRowsSendOnlyTheListsTheUserChanged) {
  Custom c;
  // Pocket rows number the closed groups first and the open ones after them: rows 0 and 1 are the
  // closed groups, row 2 is the open one at -3.5, and row 3 has no group behind it.
  c.deck->_preview_data = deck_test::preview(json::parse(R"({
    "pocket_groups": [{"z_mm": -5.0, "is_closed": true}, {"z_mm": -6.0, "is_closed": true}],
    "open_pocket_groups": [{"z_mm": -3.5, "is_closed": false}],
    "apocket_groups": [{"z_mm": -8.0}, {"z_mm": -9.0}]})"));
  c.fill("pocket_rough_0", {"D10.0mm"});
  c.fill("pocket_floor_0", {"D6.0mm"});
  c.fill("pocket_wall_0", {"D8.0mm"}, 0, true, false);    // preselected, left alone
  c.fill("pocket_rough_1", {"D10.0mm"}, 0, true, false);  // a whole row left alone: no entry
  c.fill("pocket_floor_1", {"D6.0mm"}, 0, true, false);
  c.fill("pocket_rough_2", {"D10.0mm"});  // the open group's rough list belongs to the rough agent
  c.fill("pocket_wall_2", {"D4.0mm"});
  c.fill("pocket_rough_3", {"D10.0mm"});            // beyond the preview's groups
  c.fill("pocket_rough_4", {"D12.0mm"}, 0, false);  // hidden: no entry
  c.fill("through_rough_0", {"D10.0mm"});
  c.fill("through_wall_0", {"D6.0mm"}, 0, true, false);
  c.fill("through_rough_3", {"D10.0mm"}, 0, true, false);
  c.fill("apocket_wall_1", {"D4.0mm"});
  c.input("apocket_rough_1")->isVisible(true);
  c.fill("apocket_rough_0", {"D4.0mm"}, 0, true, false);
  auto ovr = c.collect();
  // Entries keep their row number and are not renumbered: row 1 sent nothing, so the indexes are
  // 0, 2 and 3. Row 2's rough pick is null here because it goes out as an open-pocket tool. Row 3
  // has no group, which gives z_mm null and is_closed true.
  EXPECT_EQ(ovr["pocket"], json::parse(R"([
    {"rough": "D10.0mm", "floor": "D6.0mm", "wall": null, "z_mm": -5.0, "is_closed": true, "index": 0},
    {"rough": null, "floor": null, "wall": "D4.0mm", "z_mm": -3.5, "is_closed": false, "index": 2},
    {"rough": "D10.0mm", "floor": null, "wall": null, "z_mm": null, "is_closed": true, "index": 3}])"));
  EXPECT_EQ(ovr["through"], json::parse(R"([{"rough": "D10.0mm", "wall": null, "index": 0}])"));
  EXPECT_EQ(ovr["apocket"],
            json::parse(R"([{"rough": null, "wall": "D4.0mm", "floor": null, "z_mm": -9.0, "index": 1}])"));
  EXPECT_EQ(ovr["bore"], json::array());
}

TEST(ToolOverrides, OpenPocketsTakeTheirPocketRowsToolVisibleOrNot) {
  Custom c;
  json open = json::array();
  // Open group i has z_mm -1.0 - i, so the z in the result names its group. With one closed group
  // ahead, row 3 is open group 2, at -1.0 - 2 = -3.0.
  for (int i = 0; i < 16; ++i) open.push_back({{"z_mm", -1.0 - i}, {"is_closed", false}});
  c.deck->_preview_data = deck_test::preview(
      json{{"pocket_groups", json::array({{{"z_mm", -9.0}, {"is_closed", true}}})}, {"open_pocket_groups", open}});
  c.fill("pocket_rough_0", {"D10.0mm"}, 0, false);        // closed: never an open-pocket tool
  c.fill("pocket_rough_3", {"D8.0mm"}, 0, false);         // hidden row of an open group
  c.fill("pocket_rough_4", {"D8.0mm"}, 0, false, false);  // preselected, left alone
  c.fill("pocket_rough_5", {"D6.0mm"}, -1, false);        // no selection
  auto ovr = c.collect();
  EXPECT_EQ(ovr["rough"]["open_pocket_tools"], json::parse(R"([{"z_mm": -3.0, "tool": "D8.0mm", "index": 3}])"));
  // Hidden rows make no pocket entries, though the pick in row 3 still reached the rough section
  // above.
  EXPECT_EQ(ovr["pocket"], json::array());
}

TEST(ToolOverrides, GroupListRowsCarryTheirRowIndex) {
  Custom c;
  json floors = json::array();
  // Floor i lies at -2.0 * i, so row 9 has to report -18.0. Twelve floors against ten rows show
  // that the surplus is dropped.
  for (int i = 0; i < 12; ++i) floors.push_back({{"z_mm", -2.0 * i}});
  c.deck->_preview_data = deck_test::preview(
      json{{"rough", {{"island_floors", floors}}},
           {"over_island_groups", json::array({{{"z_mm", 4.0}}, {{"z_mm", 6.0}}})},
           {"finish",
            {{"floor", {{"z_groups", json::array({{{"z_mm", -1.0}}, {{"z_mm", -2.0}}})}}},
             {"island_groups", json::array({{{"height_mm", 12.5}, {"gap_mm", 7.0}}, {{"height_mm", 3.0}}})}}}});
  for (int i = 0; i < 12 && i < 10; ++i) c.fill("rough_island_tool_" + std::to_string(i), {"D10.0mm"});
  c.fill("rough_over_tool_1", {"D8.0mm"});
  // No selection, so row 0 drops out and the one rough entry is row 1 with z_mm 6.0. The finish
  // rows read the same over_island_groups: there row 0 is the one picked, giving 4.0.
  c.fill("rough_over_tool_0", {"D8.0mm"}, -1);
  c.fill("finish_over_tool_1", {"D3.0mm"}, 0, true, false);  // preselected, left alone
  c.fill("finish_floor_tool_1", {"D6.0mm"});
  c.fill("finish_floor_tool_0", {"D6.0mm"}, 0, false);  // hidden
  c.fill("finish_island_tool_0", {"D4.0mm"});
  c.fill("finish_island_tool_1", {"D4.0mm"});
  c.fill("finish_over_tool_0", {"D3.0mm"});
  c.fill("rough_profile_tool", {"D12.0mm"});
  c.fill("finish_profile_tool", {"D10.0mm"}, 0, false);
  auto ovr = c.collect();
  ASSERT_EQ(ovr["rough"]["island_tools"].size(), 10u);  // floors 10 and 11 have no row
  EXPECT_EQ(ovr["rough"]["island_tools"][9], json::parse(R"({"z_mm": -18.0, "tool": "D10.0mm", "index": 9})"));
  EXPECT_EQ(ovr["rough"]["over_island_tools"], json::parse(R"([{"z_mm": 6.0, "tool": "D8.0mm", "index": 1}])"));
  EXPECT_EQ(ovr["rough"]["profile_tool"], "D12.0mm");
  EXPECT_EQ(ovr["finish"]["floor_tools"], json::parse(R"([{"z_mm": -2.0, "tool": "D6.0mm", "index": 1}])"));
  // A group without gap_mm is sent with 99999 as an integer, while a given 7.0 stays a real.
  // Comparing JSON numbers ignores that difference, hence the separate type check.
  EXPECT_EQ(ovr["finish"]["island_tools"], json::parse(R"([
    {"height_mm": 12.5, "gap_mm": 7.0, "tool": "D4.0mm", "index": 0},
    {"height_mm": 3.0, "gap_mm": 99999, "tool": "D4.0mm", "index": 1}])"));
  EXPECT_TRUE(ovr["finish"]["island_tools"][1]["gap_mm"].is_number_integer());
  EXPECT_EQ(ovr["finish"]["over_island_tools"], json::parse(R"([{"z_mm": 4.0, "tool": "D3.0mm", "index": 0}])"));
  EXPECT_EQ(ovr["finish"]["profile_tool"], nullptr);
}

// The agents find a row's group by its faces: rows of one height are different groups.
TEST(ToolOverrides, PocketOpenPocketAndIslandRowsNameTheirGroupsFaces) {
  Custom c;
  // The two pockets share z_mm -5.0 and the two islands height_mm 5.0, so the height alone cannot
  // name a group. Island groups hold their faces under all_face_tokens, but the entry carries them
  // as entity_tokens, like the pockets.
  c.deck->_preview_data = deck_test::preview(json::parse(R"({
    "pocket_groups": [{"z_mm": -5.0, "is_closed": true, "entity_tokens": ["B1.F3", "B1.F9"]}],
    "open_pocket_groups": [{"z_mm": -5.0, "is_closed": false, "entity_tokens": ["B1.F4"]}],
    "finish": {"island_groups": [{"height_mm": 5.0, "all_face_tokens": ["B1.F20", "B1.F21"]},
                                 {"height_mm": 5.0, "all_face_tokens": ["B1.F30"]}]}})"));
  c.fill("pocket_rough_0", {"D10.0mm"});
  c.fill("pocket_rough_1", {"D8.0mm"});
  c.fill("finish_island_tool_1", {"D4.0mm"});
  auto ovr = c.collect();
  EXPECT_EQ(ovr["pocket"], json::parse(R"([{"rough": "D10.0mm", "floor": null, "wall": null, "z_mm": -5.0,
    "is_closed": true, "index": 0, "entity_tokens": ["B1.F3", "B1.F9"]}])"));
  EXPECT_EQ(ovr["rough"]["open_pocket_tools"],
            json::parse(R"([{"z_mm": -5.0, "tool": "D8.0mm", "index": 1, "entity_tokens": ["B1.F4"]}])"));
  EXPECT_EQ(ovr["finish"]["island_tools"], json::parse(R"([{"height_mm": 5.0, "gap_mm": 99999, "tool": "D4.0mm",
    "index": 1, "entity_tokens": ["B1.F30"]}])"));
  // What the dialog sends is what the run reads.
  EXPECT_EQ(core::json_io::to_json(core::json_io::tool_overrides_from_json(ovr)), ovr);
}

TEST(ToolOverrides, The3DSectionOnlyWithAPreviewThatHasOne) {
  Custom c;
  json blends = json::array();
  for (int i = 0; i < 5; ++i) blends.push_back({{"suggested_tool", "Auto"}});
  c.deck->_preview_data = deck_test::preview(json{{"3d",
                                                   {{"rough_tools", json::array({{{"name", "D10.0"}}})},
                                                    {"blend_groups", blends},
                                                    {"scallop_groups", json::array()}}}});
  // Five blend groups exist but one row was picked, and its entry keeps index 4. The tool lists
  // without groups in the preview still appear, as empty arrays.
  c.fill("3d_blend_tool_4", {"D6.0mm"});
  c.fill("3d_blend_tool_2", {"D6.0mm"}, -1);
  c.fill("3d_blend_tool_3", {"D6.0mm"}, 0, true, false);  // preselected, left alone
  c.fill("3d_rough_tool", {"D10.0mm"});
  auto ovr = c.collect();
  EXPECT_EQ(ovr["3d"], json::parse(R"({"rough_tool": "D10.0mm", "blend_tools": [{"index": 4, "tool": "D6.0mm"}],
    "scallop_tools": [], "contour_tools": [], "parallel_tools": []})"));

  // An empty "3d" object counts as no section, so the key is left out instead of being sent with
  // empty lists.
  c.deck->_preview_data = deck_test::preview(json{{"error", "No setup found"}, {"3d", json::object()}});
  EXPECT_FALSE(c.collect().contains("3d"));

  // The preselected rough tool of the scan, left alone, lets the 3D rough choose its own.
  c.deck->_preview_data = deck_test::preview(json{{"3d", {{"rough_tools", json::array({{{"name", "D10.0"}}})}}}});
  // The pick of 3d_rough_tool made earlier in this test is still on record and would mark the
  // refilled list as changed, so the records are cleared first.
  c.deck->_user_picks.clear();
  c.fill("3d_rough_tool", {"D10.0mm"}, 0, true, false);
  EXPECT_EQ(c.collect()["3d"]["rough_tool"], nullptr);
}

TEST(ToolOverrides, AFailedScanStillGivesTheVisibleRowsTheUserChanged) {
  Custom c;
  // The preview holds an error and no groups, so entries are made from the rows alone. A pocket
  // entry then gets z_mm null and an apocket entry 0, while island tools, which need a group from
  // the preview, are not sent.
  c.deck->_preview_data = deck_test::preview(json{{"error", "No setup found"}});
  c.fill("pocket_rough_0", {"D10.0mm"});
  c.fill("through_rough_0", {"D10.0mm"});
  c.fill("apocket_rough_0", {"D10.0mm"});
  c.input("through_rough_1")->isVisible(true);
  c.fill("rough_island_tool_0", {"D10.0mm"});
  auto ovr = c.collect();
  EXPECT_EQ(ovr["pocket"][0]["z_mm"], nullptr);
  EXPECT_EQ(ovr["through"].size(), 1u);
  EXPECT_EQ(ovr["apocket"][0]["z_mm"], 0);
  EXPECT_EQ(ovr["rough"]["island_tools"], json::array());
}

}  // namespace
