// The main dialog as it opens: general inputs, the hidden custom-mode section and its rows, the material and
// library lists, the section's visibility and the highlight of a group's faces.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog_fixture.h"
#include "tests/support/part_builder.h"
#include "ui/main_dialog_layout.h"

using namespace kelvane;

namespace {

using deck_test::DialogDeck;
using deck_test::json;

// Keeps the list's own order, so comparisons with it check sorting as well as content.
std::vector<std::string> item_names(const host::Ptr<host::DropDownCommandInput>& dd) {
  std::vector<std::string> names;
  for (size_t i = 0; i < dd->listItems()->count(); ++i) names.push_back(dd->listItems()->item(i)->name());
  return names;
}

// An empty string means that nothing is selected, which lets a test compare without a null check.
std::string selected(const host::Ptr<host::DropDownCommandInput>& dd) {
  auto item = dd->selectedItem();
  return item ? item->name() : "";
}

// Expected state of one input right after opening. The table samples first and last rows of the
// families instead of naming every input.
struct InputCase {
  const char* id;
  const char* type;  // host object type without its namespace
  const char* label;
  bool visible;
};

TEST(MainDialog, InputsAsCreated) {
  DialogDeck d;
  // A material table and a library are both supplied, because without them a warning box would
  // take the place of a list and the counts further down would no longer hold.
  d.materials(json{{"AL6061 (Al-Mg-Si)", json::object()}});
  d.add_library("Mills.json");
  auto dialog = d.open_main();
  ASSERT_TRUE(d.host().ui()->messages().empty()) << d.messages().front();

  const InputCase cases[] = {
      {"materialPreset", "DropDownCommandInput", "Material Preset", true},
      {"toolLibrary", "DropDownCommandInput", "Tool Library", true},
      {"agentMode", "DropDownCommandInput", "Mode", true},
      {"cuttingMode", "DropDownCommandInput", "Cutting Mode", true},
      {"scanButton", "BoolValueCommandInput", "\U0001F50D Scan Preview", false},
      {"operationsDropdown", "DropDownCommandInput", "Operations", false},
      {"bore_min", "DropDownCommandInput", "Minimum to Bore", false},
      {"threadmill_max", "DropDownCommandInput", "Thread Mill Maximum", false},
      {"highlightSelection", "SelectionCommandInput", "Highlight", false},
      {"pocket_title_14", "TextBoxCommandInput", "", false},
      {"pocket_floor_0", "DropDownCommandInput", "Finish Floor", false},
      {"apocket_wall_9", "DropDownCommandInput", "Wall Tool", false},
      {"apocket_show_0", "BoolValueCommandInput", "\U0001F441 Show", false},
      {"rough_profile_title", "TextBoxCommandInput", "", false},
      {"rough_open_tool_9", "DropDownCommandInput", "Tool", false},
      {"finish_profile_tool", "DropDownCommandInput", "Profile Tool", false},
      {"3d_rough_tool", "DropDownCommandInput", "Rough Tool", false},
      {"3d_rough_show", "BoolValueCommandInput", "\U0001F441 Show 3D Surfaces", false},
      {"3d_parallel_show_9", "BoolValueCommandInput", "\U0001F441 Show", false},
  };
  for (const auto& c : cases) {
    auto input = d.input(c.id);
    // Stops the test here, since the checks that follow dereference the input.
    ASSERT_NE(input, nullptr) << c.id;
    EXPECT_EQ(input->objectType(), std::string("adsk::core::") + c.type) << c.id;
    EXPECT_EQ(input->name(), c.label) << c.id;
    EXPECT_EQ(input->isVisible(), c.visible) << c.id;
  }
  // The numbered ids lie one past the last row of their family, as 15 does for rows 0 to 14.
  // infoText is in the dialog but not in the deck's own record, which is where input() looks, so
  // it counts as absent here.
  for (const char* absent : {"pocket_title_15", "through_title_10", "apocket_title_10", "through_floor_0",
                             "rough_island_tool_10", "infoText", "matError", "libError"})
    EXPECT_EQ(d.input(absent), nullptr) << absent;

  // 4 general inputs, 13 hidden controls, 165 pocket-family row inputs, 308 of the later sections.
  EXPECT_EQ(d.deck->_command_inputs.size(), 4u + 13u + 165u + 308u);
  // In the sum above, 13 is the scan button, the operations list, ten range lists and the
  // highlight. 165 is 15 pocket rows of 5 inputs, 10 through rows of 4 (no floor list) and 10
  // A.Pocket rows of 5. 308 is ten families of 10 rows with 3 inputs each, plus 8 single inputs
  // for the profiles and the 3D sections.
  auto inputs = dialog->commandInputs();
  EXPECT_EQ(inputs->count(), d.deck->_command_inputs.size() + 1);  // and the hint line
  auto last = host::as<host::TextBoxCommandInput>(inputs->item(inputs->count() - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->id(), "infoText");
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->numRows(), 2);
  EXPECT_EQ(last->text(), "Select material and tool library, then click OK to run.");

  // An unknown id gives count(), one past the last real index, so a lookup that fails cannot pass
  // as a neighbour of another input.
  auto position = [&](const std::string& id) {
    for (size_t i = 0; i < inputs->count(); ++i)
      if (inputs->item(i)->id() == id) return i;
    return inputs->count();
  };
  EXPECT_EQ(position("apocket_title_0"), position("through_show_9") + 1);
  // Only the order matters here, because the rough profile inputs may stand between the two; the
  // equalities around it demand direct neighbours.
  EXPECT_LT(position("rough_over_show_9"), position("finish_floor_title_0"));
  EXPECT_EQ(position("finish_profile_title"), position("finish_over_show_9") + 1);
  // Ids count from 0 and titles from 1, so row 9 reads "Rough Island 10".
  EXPECT_EQ(host::as<host::TextBoxCommandInput>(d.input("pocket_title_0"))->text(), "Pocket 1");
  EXPECT_EQ(host::as<host::TextBoxCommandInput>(d.input("rough_island_title_9"))->text(), "Rough Island 10");
  // formattedText() is used because the bold tags are part of what is checked.
  EXPECT_EQ(host::as<host::TextBoxCommandInput>(d.input("rough_profile_title"))->formattedText(),
            "<b>Rough Profile (Silhouette)</b>");

  EXPECT_EQ(item_names(d.drop_down("agentMode")),
            (std::vector<std::string>{"Auto (Run All)", "Custom (Select Operations)"}));
  EXPECT_EQ(selected(d.drop_down("agentMode")), "Auto (Run All)");
  EXPECT_EQ(selected(d.drop_down("cuttingMode")), "HEM (High Efficiency Machining)");
  // The check-box style lets several operations be ticked at once. The list itself stays empty
  // until a scan fills it.
  EXPECT_EQ(d.drop_down("operationsDropdown")->dropDownStyle(), host::DropDownStyles::CheckBoxDropDownStyle);
  EXPECT_EQ(d.drop_down("operationsDropdown")->listItems()->count(), 0u);
  for (const auto& range : command_deck::MIN_MAX_DROPDOWNS)
    EXPECT_EQ(item_names(d.drop_down(range.id)), std::vector<std::string>{"None"}) << range.id;
  EXPECT_EQ(selected(d.drop_down("tap_min")), "None");
  // Every tool drop-down of every row starts empty.
  size_t tool_lists = 0;
  // Sorts the row tool lists out of all recorded inputs: other input types, the visible general
  // lists, the operations list and the range lists are skipped. An input that slips through the
  // filter would upset the total below.
  for (const auto& [id, input] : d.deck->_command_inputs) {
    auto dd = host::as<host::DropDownCommandInput>(input);
    if (!dd || input->isVisible() || id == "operationsDropdown" || id.find("_min") != std::string::npos ||
        id.find("_max") != std::string::npos)
      continue;
    ++tool_lists;
    EXPECT_EQ(dd->listItems()->count(), 0u) << id;
  }
  // 95 is 15 x 3 for pockets, 10 x 2 for through pockets and 10 x 3 for A.Pockets. 60 is six
  // roughing and finishing families of 10, 40 is four 3D families of 10, and 3 are the two profile
  // tools and the 3D rough tool.
  EXPECT_EQ(tool_lists, 95u + 60u + 40u + 3u);
  auto highlight = host::as<host::SelectionCommandInput>(d.input("highlightSelection"));
  EXPECT_EQ(highlight->selectionFilters(), (std::vector<std::string>{"Faces", "Edges"}));
  EXPECT_EQ(highlight->commandPrompt(), "Highlighted geometry");
}

// One material table and the result: either a filled list with its selection or, when warning is
// not empty, a text box in its place.
struct MaterialCase {
  const char* name;
  // nullopt means that no table can be loaded, as opposed to an empty object, which loads but
  // holds no materials. The two give different warnings.
  std::optional<json> table;
  std::vector<std::string> items;
  std::string selected;
  std::string warning;  // the matError text, when the list is not shown
};
void PrintTo(const MaterialCase& c, std::ostream* os) { *os << c.name; }

class MaterialList : public testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialList, NamesAscendingWithTheDefaultOrTheFirstSelected) {
  const auto& c = GetParam();
  DialogDeck d;
  d.materials(c.table);
  auto dialog = d.open_main();
  auto preset = d.drop_down("materialPreset");
  // Looked up through the dialog, because the warning box is not among the inputs the deck
  // records.
  auto warning = host::as<host::TextBoxCommandInput>(dialog->commandInputs()->itemById("matError"));
  // List and warning exclude each other, so both branches also check that the other one was not
  // made.
  if (c.warning.empty()) {
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(item_names(preset), c.items);
    EXPECT_EQ(selected(preset), c.selected);
    EXPECT_EQ(warning, nullptr);
  } else {
    EXPECT_EQ(preset, nullptr);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), c.warning);
    EXPECT_TRUE(warning->isVisible());
  }
}

// Sorting goes by character code, where capitals precede small letters: "Titanium" comes before
// "abs". That table lacks the default material, so the first entry is selected. The names come
// from the keys; the values play no part.
INSTANTIATE_TEST_SUITE_P(
    Tables, MaterialList,
    testing::Values(MaterialCase{"default",
                                 json{{"steel", 1}, {"AL6061 (Al-Mg-Si)", 1}, {"Brass", 1}},
                                 {"AL6061 (Al-Mg-Si)", "Brass", "steel"},
                                 "AL6061 (Al-Mg-Si)",
                                 ""},
                    MaterialCase{"upperBeforeLower",
                                 json{{"zinc", 1}, {"abs", 1}, {"Titanium", 1}},
                                 {"Titanium", "abs", "zinc"},
                                 "Titanium",
                                 ""},
                    MaterialCase{"empty", json::object(), {}, "", "Warning: Material database is empty."},
                    MaterialCase{"missing", std::nullopt, {}, "", "Warning: Could not load cutting_data"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ToolLibraries, EveryJsonFileAtEveryDepthUnderItsSlashPath) {
  DialogDeck d;
  // Three of these count. The extension is matched without regard to case, so Taps.JSON is in; the
  // text file is out, and so is whatever has a dot name itself or lies in a folder with one.
  for (const char* f : {"Mills.json", "Shop/Drills.json", "Shop/Deep/Taps.JSON", "notes.txt", ".hidden.json",
                        ".cache/Old.json", "Shop/.trash/Gone.json"})
    d.add_library(f);
  // An entry that leads nowhere hides nothing else.
  std::filesystem::create_symlink(d.library_folder() / "Self.json", d.library_folder() / "Self.json");
  // Both links point to themselves, so resolving them is an error and not just a miss. One sits at
  // the top and one in a subfolder, so the walk has to get past such an entry at either depth.
  std::filesystem::create_symlink(d.library_folder() / "Shop" / "Loop", d.library_folder() / "Shop" / "Loop");
  auto listing = d.deck->_get_local_tool_libraries(nullptr);
  // Copied into a sorted map because the order of the listing is not what is tested here; the
  // drop-down's order is checked further down.
  std::map<std::string, std::string> sorted(listing.begin(), listing.end());
  EXPECT_EQ(sorted, (std::map<std::string, std::string>{{"Mills.json", "Mills.json"},
                                                        {"Shop/Deep/Taps.JSON", "Shop/Deep/Taps.JSON"},
                                                        {"Shop/Drills.json", "Shop/Drills.json"}}));
  d.open_main();
  EXPECT_EQ(item_names(d.drop_down("toolLibrary")),
            (std::vector<std::string>{"Mills.json", "Shop/Deep/Taps.JSON", "Shop/Drills.json"}));
  EXPECT_EQ(selected(d.drop_down("toolLibrary")), "Mills.json");
  EXPECT_EQ(d.deck->_tool_lib_paths.size(), 3u);
}

// The steps build on one another: no folder, an empty folder, then a library file that cannot be
// found because APPDATA is unset or empty. The last step shows that the file was fine and only the
// variable stood in the way.
TEST(ToolLibraries, NoFolderNoFilesOrNoAppDataShowTheWarning) {
  DialogDeck d;
  // Opens a new main dialog on every call, so the libraries are searched again. It also requires
  // that the list is absent and that no path is left over from an earlier opening.
  auto warning_shown = [&] {
    auto dialog = d.open_main();
    auto box = host::as<host::TextBoxCommandInput>(dialog->commandInputs()->itemById("libError"));
    return box && box->text() == "Warning: No local tool libraries found." && !d.input("toolLibrary") &&
           d.deck->_tool_lib_paths.empty();
  };
  EXPECT_TRUE(warning_shown());  // no folder
  std::filesystem::create_directories(d.library_folder());
  EXPECT_TRUE(warning_shown());  // empty folder
  d.add_library("Mills.json");
  // The environment belongs to the whole process, so the value is kept and put back; otherwise
  // tests running later would not find their folder.
  const std::string appdata = d.host().appData();
  unsetenv("APPDATA");
  EXPECT_TRUE(warning_shown());
  // An empty value has to act like an unset one and not lead to a path relative to the working
  // directory.
  setenv("APPDATA", "", 1);
  EXPECT_TRUE(warning_shown());
  setenv("APPDATA", appdata.c_str(), 1);
  EXPECT_FALSE(warning_shown());
}

TEST(SectionVisibility, ShowingRevealsOnlyTheScanButtonAndHidingHidesEverything) {
  DialogDeck d;
  // No inputs are recorded yet, and the call must cope with that.
  d.deck->_set_operations_visible(false);  // before any main dialog: nothing to do
  d.open_main();
  d.deck->_set_operations_visible(true);
  for (const auto& [id, input] : d.deck->_command_inputs) {
    // The four general inputs are visible from the start. Showing the section adds the scan button
    // and nothing more, as the rest waits for a scan and for ticks.
    const bool general = id == "materialPreset" || id == "toolLibrary" || id == "agentMode" || id == "cuttingMode";
    EXPECT_EQ(input->isVisible(), general || id == "scanButton") << id;
  }
  // What a scan and the user's ticks would show, then back to automatic mode, twice.
  for (const char* id : {"operationsDropdown", "bore_min", "pocket_rough_3", "through_wall_9", "apocket_show_2",
                         "rough_open_title_1", "rough_over_tool_0", "finish_profile_tool", "3d_rough_show",
                         "3d_finish_title", "3d_contour_tool_4", "highlightSelection"})
    d.input(id)->isVisible(true);
  // The second round hides what is already hidden, which must change nothing.
  for (int round = 0; round < 2; ++round) {
    d.deck->_set_operations_visible(false);
    for (const auto& [id, input] : d.deck->_command_inputs) {
      // highlightSelection was made visible just above and stays so: hiding the section does not
      // touch it or the two mode lists.
      const bool untouched = id == "agentMode" || id == "cuttingMode" || id == "highlightSelection";
      EXPECT_EQ(input->isVisible(), untouched) << id;
    }
  }
}

TEST(Highlight, TheGroupsFacesReplaceTheSelectionAndRefusedEntitiesAreSkipped) {
  DialogDeck d;
  auto part = support::PartBuilder().box(40, 30, 10).build();
  part.activate(d.host().app());
  // Both calls come before any main dialog, when there is no selection input to work on, and have
  // to return quietly.
  d.deck->_highlight_faces({part.body});  // no main dialog yet: nothing happens
  d.deck->_clear_highlights();
  d.open_main();
  auto sel = host::as<host::SelectionCommandInput>(d.input("highlightSelection"));
  const auto& faces = part.body->faces();
  d.deck->_highlight_faces({faces[0], faces[1]});
  EXPECT_EQ(sel->selectionCount(), 2u);
  // A body is not a face or an edge: refused and skipped, the faces after it still go in.
  d.deck->_highlight_faces({faces[2], part.body, nullptr, faces[3]});
  // Four entities were passed and two go in. The count is 2 and not 4 because the earlier pair was
  // cleared first, and the entities below confirm that these are the new faces.
  ASSERT_EQ(sel->selectionCount(), 2u);
  EXPECT_EQ(sel->selection(0)->entity(), faces[2]);
  EXPECT_EQ(sel->selection(1)->entity(), faces[3]);
  // An empty group still clears the old selection, so the faces of a previous group do not stay
  // marked.
  d.deck->_highlight_faces({});
  EXPECT_EQ(sel->selectionCount(), 0u);
  d.deck->_highlight_faces({faces[0]});
  d.deck->_clear_highlights();
  EXPECT_EQ(sel->selectionCount(), 0u);
}

TEST(MainDialog, ANewDialogForgetsTheLastPreviewScan) {
  DialogDeck d;
  d.open_main();
  // Stored after the first opening, since opening is what resets it. A preview that holds just an
  // error counts as stored data too and has to go with the next dialog.
  d.deck->_preview_data = deck_test::preview(json{{"error", "No setup found"}});
  d.open_main();
  EXPECT_FALSE(d.deck->_preview_data.has_value());
}

}  // namespace
