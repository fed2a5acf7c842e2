// chain_drill as the host loads it: from the built add-in folder through the module loader, reloaded for each
// dialog, with its neighbours' files (the user's material presets, the machine settings) read afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "commands/chain_drill.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/ui.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "store/machine_profile.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/tool_library.h"
#include "tests/unit/chain_drill/command_handlers.h"

using namespace kelvane;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Runs the dialog twice through the command events, with settings, presets and tools written to
// disk beforehand. The checks at the end then show that the values in those files reached the
// finished operation.
TEST(LoadedRemover, ReloadedPerDialogWithItsNeighboursFilesReadAfresh) {
  support::HostOptions options = support::bare_host_options();
  options.addin_on_path = true;  // the module and its neighbours are loaded from the add-in folder
  support::SetupHost rig(options);
  sim::installCamManager();
  support::writeToolLibraryJson(rig.library_folder() / "Drills.json", {json::parse(R"(
      {"type": "drill", "description": "2mm Drill", "unit": "millimeters", "geometry": {"DC": 2}})")});
  // The folder has to exist first, because an ofstream does not create missing directories and
  // would fail silently.
  fs::create_directories(fs::path(rig.host().appData()) / "Kelvane");
  std::ofstream(fs::path(rig.host().appData()) / "Kelvane" / "User_Materials.json")
      << R"({"00 Test Alloy": {"Drilling": {"Vc": 100, "fn_tiers": [[10, 0.05]]}}})";

  rig.open(support::PartBuilder().box(40, 30, 10).build());
  const auto& part = rig.part();
  const auto& setup = rig.setup();

  // Both handlers capture this variable by reference: the created handler replaces the module, and
  // the execute handler uses whichever one is current when OK is pressed.
  host::Ptr<ChainDrill> remover;
  // Keeps the first module alive during the second run. Were it freed, the second could be placed
  // at the same address and the pointer comparison below would prove nothing.
  std::vector<host::Ptr<ChainDrill>> loaded;
  auto ui = rig.host().ui();
  auto execute = std::make_shared<chain_drill_test::ExecuteHandler>(
      [&](const host::Ptr<host::Command>& command) { return remover->handle_execute(command->commandInputs(), ui); });
  auto created = std::make_shared<chain_drill_test::CreatedHandler>([&](const host::Ptr<host::Command>& command) {
    // Reloading has to come before create_ui, so that the fresh module builds this dialog's inputs
    // and later handles its OK.
    remover = host::loader().reloadAs<ChainDrill>("chain_drill");
    loaded.push_back(remover);
    remover->create_ui(command->commandInputs(), rig.host().application());
    command->execute()->add(execute);
  });
  ui->commandDefinitions()->addButtonDefinition("kelvaneRemover", "Remover", "")->commandCreated()->add(created);

  // The machine settings saved now reach the run: a 2 mm drill at 100 m/min would turn at 15915 rpm.
  auto profile = host::loader().loadAs<MachineProfile>("machine_profile");
  ASSERT_TRUE(profile->save_settings({{"max_spindle_rpm", 8000}, {"clearance_height_mm", 30.0}}).first);

  auto front = [&] {
    for (const auto& e : part.body->edges()) {
      auto p = e->pointOnEdge();
      // Points are in centimetres, so z = 1.0 is the top of the 10 mm high box and y = 0 its front
      // side.
      if (std::fabs(p.y) < 1e-9 && std::fabs(p.z - 1.0) < 1e-9) return e;
    }
    return host::Ptr<host::BRepEdge>();
  }();
  ASSERT_TRUE(front);
  for (int run = 0; run < 2; ++run) {
    // Pressing the button fires the created handler, which fills the inputs looked up below.
    auto command = ui->press("kelvaneRemover");
    auto inputs = command->commandInputs();
    auto material = host::as<host::DropDownCommandInput>(inputs->itemById("materialPreset"));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->listItems()->item(0)->name(), "00 Test Alloy");  // the user's preset, listed first
    material->listItems()->item(0)->isSelected(true);
    host::as<host::SelectionCommandInput>(inputs->itemById("edge_selection"))->addSelection(front);
    host::as<host::DropDownCommandInput>(inputs->itemById("deep_drill"))->listItems()->item(1)->isSelected(true);
    EXPECT_TRUE(command->pressOK());
  }
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_NE(loaded[0].get(), loaded[1].get());  // each dialog got a fresh module

  // Both runs work on the same setup, and each leaves one operation in it.
  ASSERT_EQ(setup->allOperations()->count(), 2u);
  auto op = setup->allOperations()->item(0);
  const auto expr = [&](const char* name) {
    return host::cast<host::OperationBase>(op)->parameters()->itemByName(name)->expression();
  };
  // 100 x 1000 / (pi x 2) is about 15915 rpm, which the saved limit cuts to 8000.
  EXPECT_EQ(expr("tool_spindleSpeed"), "8000 rpm");
  // The feed follows the capped speed: 8000 rpm x 0.05 mm/rev = 400 mm/min, where the uncapped
  // speed would give about 796. The 2 mm drill fits the preset's only tier, which reaches to 10
  // mm.
  EXPECT_EQ(expr("tool_feedCutting"), "400 mm/min");
  EXPECT_EQ(expr("clearanceHeight_offset"), "30.0 mm");
  EXPECT_EQ(ui->messages().back().text, "Chain Drill operations created successfully!");
}

}  // namespace
