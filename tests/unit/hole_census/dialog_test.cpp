// The Hole Searcher dialog: one read-only text box holding the report, the context's sentence, or the
// no-holes text.
#include <gtest/gtest.h>

#include "host/api/ui.h"
#include "tests/unit/chain_drill/command_handlers.h"
#include "tests/unit/hole_census/census_fixture.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

// open() has to run before text_box(), because it fills the inputs that text_box() reads. Both
// members stay set after the press, so the tests can look at the dialog while it is open.
class HoleSearcherDialog : public CensusHost {
 protected:
  // Opens the dialog as the command layer does: a fresh module, create_ui with the dialog's inputs.
  std::string open() {
    std::string report;
    // Runs inside press() below. It stores the module and inputs in the fixture and hands the
    // report back through the local variable.
    auto created = std::make_shared<chain_drill_test::CreatedHandler>([&](const host::Ptr<host::Command>& command) {
      module = std::make_shared<hole_census::HoleCensusModule>(
          host::ModuleInfo{"hole_census", host_->addinDir() + "/hole_census.so", host_->addinDir()});
      inputs = command->commandInputs();
      report = module->create_ui(inputs, host_->application());
    });
    auto definitions = ui->commandDefinitions();
    auto definition = definitions->itemById("kelvaneHoles");
    // The definition is looked up first, so opening the dialog again in the same test reuses the
    // button instead of adding a second one with the same id.
    if (!definition) definition = definitions->addButtonDefinition("kelvaneHoles", "Hole Searcher", "");
    definition->commandCreated()->add(created);
    auto command = ui->press("kelvaneHoles");
    EXPECT_TRUE(command && command->isOpen());
    // The handler holds a reference to the local report. Left registered, it would write to a dead
    // variable on the next press.
    definition->commandCreated()->remove(created);
    return report;
  }
  // Checks the box's fixed properties on every call. A wrong input type gives null after a failed
  // expectation, so callers that read the text assert the pointer first.
  host::Ptr<host::TextBoxCommandInput> text_box() {
    EXPECT_EQ(inputs->count(), 1u);
    auto box = host::as<host::TextBoxCommandInput>(inputs->item(0));
    EXPECT_TRUE(box);
    if (!box) return nullptr;
    EXPECT_EQ(box->id(), "hole_results_textbox");
    EXPECT_EQ(box->name(), "");
    EXPECT_EQ(box->numRows(), 20);
    EXPECT_TRUE(box->isReadOnly());
    return box;
  }

  host::Ptr<host::CommandInputs> inputs;
  std::shared_ptr<hole_census::HoleCensusModule> module;
};

// create_ui puts "Error: " before the context's sentence, and the returned string is also what the
// box shows.
TEST_F(HoleSearcherDialog, WithoutADocumentTheBoxSaysWhatToOpen) {
  const auto report = open();
  EXPECT_EQ(report, "Error: Please open a model file.");
  ASSERT_TRUE(text_box());
  EXPECT_EQ(text_box()->formattedText(), report);
}

TEST_F(HoleSearcherDialog, ASetupWithoutModelsIsNamed) {
  make_active(support::PartBuilder().box(40, 30, 10).build());
  sim::addSetup(sim::camOf(part().document), {}, boxed(*part().body->boundingBox()));
  EXPECT_EQ(open(), "Error: No models found in the active setup.");
  EXPECT_TRUE(text_box());
}

// A boss has a cylindrical wall too, but it faces outwards. The empty message list matters because
// a failed analysis gives the same no-holes text and differs only by its message.
TEST_F(HoleSearcherDialog, APartWithoutHolesSaysSo) {
  make_part(support::PartBuilder().box(40, 30, 10).boss({.x = 20, .y = 15}), named("Top"));
  EXPECT_EQ(open(), "Hole Searcher Results (Setup: Top)\nNo accessible holes found...");
  EXPECT_TRUE(text_box());
  EXPECT_TRUE(ui->messages().empty());
}

// The through hole and the 8 mm deep one share a row, so depth does not split a group: 1 + 1 + 2
// makes the total of 4. The counterbore adds both 11 and 6.6 to the diameter list, while 6 appears
// there once although two holes have it.
TEST_F(HoleSearcherDialog, HolesOfTheActiveSetupAreReported) {
  make_part(support::PartBuilder()
                .box(80, 40, 20)
                .hole({.x = 10, .y = 20, .diameter = 6})
                .hole({.x = 30, .y = 20, .diameter = 6, .depth = 8})
                .hole({.x = 50, .y = 20, .diameter = 5.035})
                .counterbore({.x = 70, .y = 20, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4}),
            named("Setup1"));
  const auto report = open();
  EXPECT_EQ(report,
            "Hole Searcher Results (Setup: Setup1)\nTotal Holes Found: 4\n\nSummary by Type and Size\n"
            "  - Counterbore: ø11.000 / ø6.600 mm : 1 hole(s)\n"
            "  - Simple Hole (Thread Match: M6x1.0): ø5.035 mm : 1 hole(s)\n"
            "  - Simple Hole: ø6.000 mm : 2 hole(s)\n"
            "\n\nAll Unique Diameters Found (in mm)\n5.035, 6.000, 6.600, 11.000");
  ASSERT_TRUE(text_box());
  EXPECT_EQ(text_box()->formattedText(), report);
}

}  // namespace
}  // namespace hole_census_test
