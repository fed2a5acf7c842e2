// hole_census as the host loads it: from the built add-in folder through the module loader, reloaded for
// each dialog.
#include <gtest/gtest.h>

#include "commands/hole_census.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/sim_host.h"
#include "host/sim/ui/ui_inputs.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/unit/chain_drill/command_handlers.h"

using namespace kelvane;

namespace {

// Pressing the button runs the created handler, which reloads the module and lets that instance
// fill the new dialog and return its report. The loop presses twice against one host and one part,
// so the second round shows that a reload starts clean and gives the same text.
TEST(LoadedHoleSearcher, ReloadedPerDialogAndReportingTheActiveSetup) {
  support::HostOptions options = support::bare_host_options();
  options.addin_on_path = true;  // the module and its neighbours are loaded from the add-in folder
  support::SetupHost rig(options);
  rig.open(support::PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6}).build());

  // Both instances are held to the end, so the closing comparison of pointers cannot be blurred by
  // a second object landing at a freed first one's address.
  std::vector<host::Ptr<HoleCensus>> loaded;
  std::string report;
  auto created = std::make_shared<chain_drill_test::CreatedHandler>([&](const host::Ptr<host::Command>& command) {
    loaded.push_back(host::loader().reloadAs<HoleCensus>("hole_census"));
    report = loaded.back()->create_ui(command->commandInputs(), rig.host().application());
  });
  auto ui = rig.host().ui();
  ui->commandDefinitions()->addButtonDefinition("kelvaneHoles", "Hole Searcher", "")->commandCreated()->add(created);

  for (int dialog = 0; dialog < 2; ++dialog) {
    auto command = ui->press("kelvaneHoles");
    ASSERT_TRUE(command && command->isOpen());
    EXPECT_EQ(report,
              "Hole Searcher Results (Setup: Setup1)\nTotal Holes Found: 1\n\nSummary by Type and Size\n"
              "  - Simple Hole: ø6.000 mm : 1 hole(s)\n\n\nAll Unique Diameters Found (in mm)\n6.000");
    EXPECT_TRUE(command->commandInputs()->itemById("hole_results_textbox"));
    // Cancelling closes this dialog before the next press, so the second one is not opened over
    // the first.
    command->pressCancel();
  }
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_NE(loaded[0], loaded[1]);
}

}  // namespace
