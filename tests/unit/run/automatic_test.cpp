// Whole runs on the simulated host with the sample library: automatic mode end to end, the ways a run ends
// early, and what a run leaves in machining_core's run-wide state.
#include "core/run_inputs_json.h"
#include "tests/unit/run/run_fixture.h"

using namespace kelvane;

namespace {

using run_test::json;

using run_test::RunHost;

// Every value the bar shows in an automatic run of the workshop part without 3D modules.
const std::vector<int> kAutomaticValues = {10, 18, 20, 30, 40, 42, 45, 48, 50, 51, 52, 53, 55,
                                           56, 58, 60, 62, 64, 66, 65, 75, 78, 85, 95, 100};

TEST(AutomaticRun, ProgramsEveryFamilyInFoldersAndGeneratesEverything) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  h.run();

  for (const char* prefix :
       {"Profile Rough", "Island Rough", "Open Pocket Rough", "Closed Pocket Rough", "Closed Pocket Floor Finish",
        "Closed Pocket Wall Finish", "Bore Rough \u2300", "Bore Finish \u2300", "Center Drill (Normal Holes)",
        "Drill \u2300", "Center Drill (Tapped Holes)", "Drill For ", "Tap ", "Thread Mill ", "Chamfer ",
        "Island Finish", "Profile Finish"})
    EXPECT_GT(h.named(prefix), 0u) << prefix << " in " << testing::PrintToString(h.names());
  EXPECT_EQ(h.folders(), (std::set<std::string>{"Bore Milling", "Pre-Drill", "Drilling - Normal Holes",
                                                "Drilling - For Tapping", "Tapping", "Thread Milling", "Chamfer"}));

  // The hole operations were generated (and waited for) inside the run; the rest was started at its end.
  h.finish_generation();
  for (const auto& op : h.operations()) {
    EXPECT_TRUE(op->hasToolpath()) << op->name();
    EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
  }

  EXPECT_EQ(h.messages(), std::vector<std::string>{run_test::kCompletion});
  ASSERT_EQ(h.ui().progressDialogs().size(), 1u);
  const auto dialog = h.ui().lastProgressDialog();
  EXPECT_EQ(dialog->title(), "Kelvane");
  EXPECT_EQ(dialog->maximumValue(), 100);
  EXPECT_TRUE(dialog->isCancelButtonShown());
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_EQ(dialog->messages().front(), "Initializing computational engine...");
  EXPECT_EQ(dialog->values(), kAutomaticValues);
}

// What no tool of the library can make is not made; after the completion, one message lists each such operation,
// the feature and why, and every toolpath the run did make is valid.
TEST(AutomaticRun, EndsWithTheListOfWhatNoToolCanMake) {
  RunHost h;
  // A 0.8 mm slot, narrower than every mill, and a 6.6 mm hole through 45 mm, deeper than the 6.6 mm drill reaches
  // (41 mm below its holder; its point runs 2 mm below the hole).
  const auto part = support::PartBuilder()
                        .box(120, 60, 45)
                        .pocket({.x = 30, .y = 30, .width = 0.8, .length = 30, .depth = 5})
                        .hole({.x = 90, .y = 30, .diameter = 6.6})
                        .build();
  h.set_up(part);
  h.run();
  h.finish_generation();
  for (const auto& op : h.operations())
    EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
  EXPECT_EQ(h.named("Closed Pocket"), 0u);
  EXPECT_EQ(h.named("Drill \u2300"), 0u);
  const std::string slot = part.faceAt(30, 30, 40)->entityToken();
  const std::string hole = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType).front()->entityToken();
  const auto messages = h.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], run_test::kCompletion);
  EXPECT_EQ(messages[1],
            "KELVANE: \u26a0\ufe0f Left unmachined (4):\n"
            "\n\u2022 Closed Pocket Rough, floor " +
                slot +
                " at Z -5.0 mm: no flat end mill fits its width "
                "of 0.8 mm with 0.2 mm left on each wall"
                "\n\u2022 Drill \u23006.60mm, hole " +
                hole +
                ": no drill is long enough for its depth of 47.0 mm "
                "below the stock top"
                "\n\u2022 Closed Pocket Floor Finish, floor " +
                slot +
                " at Z -5.0 mm: no flat end mill fits its "
                "width of 0.8 mm with 0.5 mm left on each wall"
                "\n\u2022 Closed Pocket Wall Finish, floor " +
                slot +
                " at Z -5.0 mm: no flat end mill fits its "
                "width of 0.8 mm");
}

TEST(AutomaticRun, HoleOperationsAreGeneratedBeforeTheFinishingAgentsRun) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  // Cancelling at the next step after the hole wait leaves the hole toolpaths complete and nothing else.
  h.ui().onProgressDialog([](sim::SimProgressDialog& d) { d.cancelAtValue(65); });
  h.run();
  std::size_t hole_ops = 0;
  for (const auto& op : h.operations()) {
    if (op->hasToolpath()) {
      ++hole_ops;
      EXPECT_TRUE(op->isToolpathValid()) << op->name();
      EXPECT_FALSE(op->isGenerating()) << op->name();
    }
  }
  EXPECT_GT(hole_ops, 0u);
  // Operations directly in the setup (roughing, pockets) have no toolpath: no final generation after a cancel.
  auto top = h.setup()->operations();
  for (size_t i = 0; i < top->count(); ++i)
    if (auto op = host::cast<host::Operation>(top->item(i))) {
      EXPECT_FALSE(op->hasToolpath()) << op->name();
    }
}

TEST(AutomaticRun, WithoutAnActiveSetupTheRunTellsTheUserAndCreatesNothing) {
  RunHost h;
  sim::SetupOptions idle;
  idle.activate = false;
  h.set_up(run_test::workshop_part(), idle);
  h.core().island_claims().register_island_faces({"left-over"});
  h.run();
  EXPECT_EQ(h.messages(), std::vector<std::string>{"KELVANE: Please activate a CAM Setup."});
  EXPECT_TRUE(h.ui().progressDialogs().empty());
  EXPECT_TRUE(h.names().empty());
  // What the run does before the check is done all the same.
  EXPECT_EQ(h.core().island_claims().get_global_registry().count(), 0u);
  ASSERT_TRUE(h.core().ACTIVE_SETTINGS);
  EXPECT_EQ(h.core().ACTIVE_SETTINGS->value("clearance_height_mm", 0.0), 50.0);
}

TEST(AutomaticRun, ADocumentWithoutCamIsNoActiveSetup) {
  RunHost h;
  support::PartBuilder().box(10, 10, 10).build().activate(h.host().app());
  h.run();
  EXPECT_EQ(h.messages(), std::vector<std::string>{"KELVANE: Please activate a CAM Setup."});
}

TEST(AutomaticRun, AHostWithoutUserInterfaceRunsWithoutDialogOrMessages) {
  RunHost h({}, false);
  h.set_up(run_test::workshop_part());
  h.run();
  EXPECT_GT(h.named("Profile Rough"), 0u);
  EXPECT_GT(h.named("Drill \u2300"), 0u);
}

// A cancel is seen at the next cancel test; the run then stops with the dialog closed and says nothing.
struct CancelCase {
  int pressed_at;
  int last_value;        // the value at which the run stops
  bool holes_generated;  // the hole toolpaths had been generated before the stop
};

std::ostream& operator<<(std::ostream& os, const CancelCase& c) { return os << "pressed at " << c.pressed_at; }

class CancelledRun : public testing::TestWithParam<CancelCase> {};

TEST_P(CancelledRun, StopsAtTheNextCancelTestWithTheDialogClosed) {
  const auto c = GetParam();
  RunHost h;
  h.set_up(run_test::workshop_part());
  h.ui().onProgressDialog([&](sim::SimProgressDialog& d) { d.cancelAtValue(c.pressed_at); });
  h.run();
  const auto dialog = h.ui().lastProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isShowing());
  EXPECT_EQ(dialog->values().back(), c.last_value);
  EXPECT_TRUE(h.messages().empty()) << testing::PrintToString(h.messages());
  bool any_generated = false;
  for (const auto& op : h.operations()) any_generated |= op->hasToolpath();
  EXPECT_EQ(any_generated, c.holes_generated);
}

INSTANTIATE_TEST_SUITE_P(Steps, CancelledRun,
                         testing::Values(CancelCase{10, 10, false}, CancelCase{18, 18, false},
                                         CancelCase{20, 20, false}, CancelCase{30, 30, false},
                                         CancelCase{40, 40, false}, CancelCase{50, 50, false},
                                         // No cancel test among the hole families or at the hole generation.
                                         CancelCase{55, 65, true}, CancelCase{66, 65, true}, CancelCase{75, 75, true},
                                         // Over-island finishing has no cancel test of its own.
                                         CancelCase{78, 85, true}, CancelCase{95, 95, true}));

TEST(RunState, CuttingModesOutsideThePresetsBecomeHem) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "hem"}, {"hem", "hem"}, {"standard", "standard"},
      {"Standard", "hem"},   {"", "hem"},    {"hsm", "hem"}};
  RunHost h;
  for (const auto& [given, kept] : cases) {
    h.core().ACTIVE_CUTTING_MODE = "standard";
    core::RunRequest request;
    request.cutting_mode = given;
    h.run(request);  // no document: the state is written before the setup check
    EXPECT_EQ(h.core().ACTIVE_CUTTING_MODE, kept) << given.value_or("<absent>");
  }
}

TEST(RunState, StandardCuttingWritesItsLoadIntoTheRoughing) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  core::RunRequest request;
  request.cutting_mode = "standard";
  request.operations_config = core::json_io::operation_families_from_json(json::parse(R"({"roughing": true,
      "pocket": false, "through_pocket": false, "bore": false, "predrill": false, "drilling": false,
      "tapping": false, "thread_mill": false, "chamfer_hole": false, "finishing": false})"));
  h.run(request);
  ASSERT_GT(h.named("Profile Rough"), 0u);
  for (const auto& op : h.operations())
    if (op->name().rfind("Profile Rough", 0) == 0) {
      EXPECT_EQ(op->parameters()->itemByName("optimalLoad")->expression(), "tool_diameter * 0.6");
      EXPECT_EQ(op->parameters()->itemByName("maximumStepdown")->expression(), "tool_diameter * 0.1");
    }
}

TEST(RunState, RequestBecomesTheRunWideState) {
  RunHost h;
  h.core().ACTIVE_DIAMETER_LIMITS["bore"] = {1.0, 2.0};
  core::RunRequest request;
  request.material_data = json{{"name", "Aluminium"}};
  request.tool_library_path = "Milling Tools (Metric).json";
  request.diameter_limits = core::json_io::diameter_limits_from_json(
      json::parse(R"({"drilling": {"min": 6, "max": null}, "threadmill": {"max": 20.5}})"));
  request.preview_tool_overrides =
      core::json_io::tool_overrides_from_json(json::parse(R"({"rough": {"profile_tool": "D10.0mm"}})"));
  h.run(request);
  auto& c = h.core();
  EXPECT_EQ(c.ACTIVE_MATERIAL_DATA, request.material_data);
  EXPECT_EQ(c.ACTIVE_TOOL_LIB_PATH, request.tool_library_path);
  EXPECT_EQ(c.ACTIVE_TOOL_OVERRIDES, request.preview_tool_overrides);
  ASSERT_EQ(c.ACTIVE_DIAMETER_LIMITS.size(), 2u);
  EXPECT_EQ(c.ACTIVE_DIAMETER_LIMITS.at("drilling").min, 6.0);
  EXPECT_FALSE(c.ACTIVE_DIAMETER_LIMITS.at("drilling").max);
  EXPECT_FALSE(c.ACTIVE_DIAMETER_LIMITS.at("threadmill").min);
  EXPECT_EQ(c.ACTIVE_DIAMETER_LIMITS.at("threadmill").max, 20.5);

  // A later run without choices clears them again.
  h.run();
  EXPECT_FALSE(c.ACTIVE_MATERIAL_DATA);
  EXPECT_FALSE(c.ACTIVE_TOOL_LIB_PATH);
  EXPECT_FALSE(c.ACTIVE_TOOL_OVERRIDES);
  EXPECT_TRUE(c.ACTIVE_DIAMETER_LIMITS.empty());
}

}  // namespace
