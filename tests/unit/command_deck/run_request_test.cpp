// OK of the main dialog: the dialog read into the run request (mode, cutting mode, operation families,
// diameter ranges, library and preset), and the message when machining_core is missing.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace kelvane;

namespace {

using deck_test::DialogDeck;
using deck_test::json;

// Checks how the dialog's inputs turn into a RunRequest. Each RequestCase opens a fresh dialog,
// applies its choose step and calls read_run_request directly, without pressing OK; the
// configuration and limits are then compared as JSON. The single tests below cover the thread size
// parser, the lookup of library and preset by name, and the two messages OK can end in: a missing
// core and a failure while reading.
struct RequestCase {
  const char* name;
  std::function<void(DialogDeck&)> choose;  // what the user does in the opened dialog
  // nullopt means that the request must carry no configuration at all, as in automatic mode. That
  // differs from a configuration with every operation off.
  std::optional<json> operations_config;
  // Holds an entry only for a family with at least one readable bound; the other bound of such an
  // entry is null.
  json diameter_limits;
  std::string cutting_mode;
  bool overrides;  // custom mode collects them
};
// GoogleTest finds this overload through the argument's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// The configuration expected in custom mode: all thirteen keys are present, false unless ticked.
// The arguments are configuration keys, not dialog labels, so Thread Milling is given as
// thread_mill.
json all_false(std::initializer_list<const char*> ticked = {}) {
  json config = json::object();
  for (const char* key : {"roughing", "pocket", "through_pocket", "apocket", "finishing", "bore", "drilling",
                          "predrill", "tapping", "thread_mill", "chamfer_hole", "3d_rough", "3d_finish"})
    config[key] = false;
  for (const char* key : ticked) config[key] = true;
  return config;
}

// Item 1 of the mode list is custom; a dialog left alone stays in automatic mode.
void custom(DialogDeck& d) { d.drop_down("agentMode")->listItems()->item(1)->isSelected(true); }

class RunRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(RunRequest, TheDialogReadIntoTheRunsArguments) {
  const auto& c = GetParam();
  DialogDeck d;
  d.open_main();
  c.choose(d);
  auto request = d.deck->read_run_request();
  // Presence is compared first, so if just one side has a configuration the test fails here and
  // the block below is skipped instead of reading an empty optional.
  EXPECT_EQ(request.operations_config.has_value(), c.operations_config.has_value());
  if (request.operations_config && c.operations_config) {
    EXPECT_EQ(core::json_io::to_json(*request.operations_config), *c.operations_config);
  }
  EXPECT_EQ(core::json_io::to_json(request.diameter_limits), c.diameter_limits);
  EXPECT_EQ(request.cutting_mode, c.cutting_mode);
  // Checks only whether overrides were collected, not what they contain.
  EXPECT_EQ(request.preview_tool_overrides.has_value(), c.overrides);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, RunRequest,
    testing::Values(
        RequestCase{"automatic", [](DialogDeck&) {}, std::nullopt, json::object(), "hem", false},
        RequestCase{"standard",
                    [](DialogDeck& d) { d.drop_down("cuttingMode")->listItems()->item(1)->isSelected(true); },
                    std::nullopt, json::object(), "standard", false},
        RequestCase{"noModeInputs",
                    [](DialogDeck& d) {
                      // With both inputs gone the reader falls back to automatic mode and hem
                      // cutting, the same result as an untouched dialog.
                      d.deck->_command_inputs.erase("agentMode");
                      d.deck->_command_inputs.erase("cuttingMode");
                    },
                    std::nullopt, json::object(), "hem", false},
        RequestCase{"customNothingTicked", custom, all_false(), json::object(), "hem", true},
        RequestCase{"customWithoutOperationList",
                    [](DialogDeck& d) {
                      custom(d);
                      // Custom mode without its operation list still sends a configuration, with
                      // every key false, and does not fall back to automatic.
                      d.deck->_command_inputs.erase("operationsDropdown");
                    },
                    all_false(), json::object(), "hem", true},
        RequestCase{"customTicked",
                    [](DialogDeck& d) {
                      custom(d);
                      auto ops = d.drop_down("operationsDropdown")->listItems();
                      // All five labels are added as selected. Unknown belongs to no operation and
                      // leaves no trace in the expected configuration.
                      for (const char* label : {"Roughing", "Thread Milling", "A.Pocket", "3D Finish", "Unknown"})
                        ops->add(label, true, "");
                      ops->add("Pocket", false, "");
                    },
                    all_false({"roughing", "thread_mill", "apocket", "3d_finish"}), json::object(), "hem", true},
        // Bounds chosen in custom mode and still selected count in an automatic run too.
        RequestCase{"boundsInAutomaticMode",
                    [](DialogDeck& d) {
                      // The number after the items is the index selected: 1 picks 12.0mm, read as
                      // a lower bound of 12.0.
                      d.fill("bore_min", {"None", "12.0mm", "20.0mm"}, 1, false);
                      d.fill("tap_max", {"None", "M6x1.0"}, 1, false);
                      d.fill("threadmill_min", {"None", "M1.6x0.35"}, 1, false);
                      // Index 0 selects None, which sets no bound, so drilling is absent from the
                      // expected limits.
                      d.fill("drill_min", {"None", "6.0mm"}, 0, false);
                    },
                    std::nullopt,
                    json{{"bore", {{"min", 12.0}, {"max", nullptr}}},
                         {"tapping", {{"min", nullptr}, {"max", 6.0}}},
                         {"threadmill", {{"min", 1.6}, {"max", nullptr}}}},
                    "hem", false},
        // A lower bound above the upper one goes as chosen; unreadable texts leave their bound absent.
        RequestCase{"boundsAsChosen",
                    [](DialogDeck& d) {
                      custom(d);
                      d.fill("drill_min", {"None", "20.0mm"}, 1);
                      d.fill("drill_max", {"None", "8.5mm"}, 1);
                      // The text wide holds no number and predrill has no upper bound either, so
                      // the whole family is left out.
                      d.fill("predrill_min", {"None", "wide"}, 1);
                      // Index 2 selects M10, read as 10.0. The lower-case m6x1 before it is only
                      // listed, not chosen.
                      d.fill("tap_min", {"None", "m6x1", "M10"}, 2);
                      // Mx1 has no digits after the M, so the upper bound is null; the readable
                      // lower bound keeps the tapping entry.
                      d.fill("tap_max", {"None", "Mx1"}, 1);
                    },
                    all_false(),
                    json{{"drilling", {{"min", 20.0}, {"max", 8.5}}}, {"tapping", {{"min", 10.0}, {"max", nullptr}}}},
                    "hem", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The size is the number after a capital M, up to the x or the end of the text: M1.6x0.35 gives
// 1.6 and the pitch is ignored. A lower-case m, or no number after the M, gives nullopt.
TEST(RunRequest, ThreadSizes) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"M6x1.0", 6.0},        {"M1.6x0.35", 1.6}, {"M12x1.75", 12.0},     {"M10", 10.0},
      {"m6x1", std::nullopt}, {"", std::nullopt}, {"None", std::nullopt}, {"MAx1", std::nullopt}};
  for (const auto& [name, size] : cases) EXPECT_EQ(command_deck::extract_m_size(name), size) << name;
}

TEST(RunRequest, LibraryAndPresetByTheirNames) {
  DialogDeck d;
  d.add_library("Shop/Mills.json");
  d.materials(json{{"AL6061 (Al-Mg-Si)", {{"Milling", {{"Vc", 300}}}}}});
  d.open_main();
  auto request = d.deck->read_run_request();
  EXPECT_EQ(request.tool_library_path, "Shop/Mills.json");
  EXPECT_EQ(request.material_name, "AL6061 (Al-Mg-Si)");

  // The list still shows a library name, but no path is found for it, so the request carries none
  // and does not pass the bare name on.
  d.deck->_tool_lib_paths.clear();  // a name that is no longer listed
  d.deck->_command_inputs.erase("materialPreset");
  request = d.deck->read_run_request();
  EXPECT_EQ(request.tool_library_path, std::nullopt);
  EXPECT_EQ(request.material_name, std::nullopt);
}

TEST(RunRequest, WithoutMachiningCoreOkReadsTheDialogThenSaysSo) {
  DialogDeck d;  // this folder has no machining_core
  // Guards the premise: with a core present, the message expected below would not appear.
  ASSERT_FALSE(d.deck->CORE_AVAILABLE());
  auto dialog = d.open_main();
  EXPECT_TRUE(dialog->pressOK());
  EXPECT_EQ(d.messages(), std::vector<std::string>{"Error: machining_core (core) failed to load."});
}

TEST(RunRequest, AFailureWhileReadingIsReportedAndNothingRuns) {
  DialogDeck d;
  d.open_main();
  custom(d);
  // A preview group that is not a map is refused where the preview is read.
  EXPECT_THROW(deck_test::preview(json{{"pocket_groups", json::array({1})}}), std::invalid_argument);
  // A row input left over from a closed dialog: the host refuses to read it.
  const auto stale = d.input("pocket_rough_0");
  // Ends the first dialog, which makes the row input saved above stale before a second dialog is
  // opened.
  d.host().ui()->activeCommand()->pressCancel();
  d.open_main();
  custom(d);
  // Takes the place of the new dialog's own input under the same id, so collecting the overrides
  // in custom mode runs into the stale one.
  d.deck->_command_inputs["pocket_rough_0"] = stale;
  auto dialog = d.host().ui()->activeCommand();
  dialog->pressOK();
  ASSERT_EQ(d.messages().size(), 1u);
  EXPECT_EQ(d.messages()[0].rfind("Command Execute Failed:\n", 0), 0u);
}

}  // namespace
