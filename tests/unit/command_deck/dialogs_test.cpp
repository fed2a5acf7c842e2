// Command creation: each command's dialog, the auxiliary modules loaded afresh per dialog, their buttons,
// input changes forwarded to them and their OK; handler bookkeeping; failures while a dialog is built.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace kelvane;

namespace {

using deck_test::DialogDeck;

// One row of the table below. It pairs a command with what its module must leave behind in the
// dialog: one input, the OK text, the cancel button and the handler count.
struct AuxiliaryCase {
  const char* command;
  const char* module_input;  // what the stand-in's create_ui adds
  const char* ok_text;
  bool cancel_shown;
  // 1 stands for the execute handler alone, 2 for execute plus input-changed. The hole report and
  // the settings dialog have no input-changed handler, so they add 1.
  size_t handlers;  // added by one opening
};
void PrintTo(const AuxiliaryCase& c, std::ostream* os) { *os << c.command; }

class AuxiliaryDialogs : public testing::TestWithParam<AuxiliaryCase> {};

// The count is taken once the deck has started, so the handlers registered at start drop out of
// the difference and what remains is what one opening added.
TEST_P(AuxiliaryDialogs, ModuleBuildsTheDialogWithItsButtons) {
  const auto& c = GetParam();
  DialogDeck d;
  const size_t before = d.deck->handler_count();
  auto dialog = d.press(c.command);
  // gtest evaluates the streamed part only when the expectation fails, so front() is not called on
  // an empty message list.
  EXPECT_TRUE(d.host().ui()->messages().empty()) << d.messages().front();
  EXPECT_NE(dialog->commandInputs()->itemById(c.module_input), nullptr);
  EXPECT_EQ(dialog->okButtonText(), c.ok_text);
  EXPECT_EQ(dialog->isCancelButtonDisplayed(), c.cancel_shown);
  EXPECT_EQ(d.deck->handler_count(), before + c.handlers);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AuxiliaryDialogs,
    testing::Values(AuxiliaryCase{CommandDeck::COMMAND_ID_HOLE_SEARCHER, "hole_results_textbox", "Close", false, 1},
                    AuxiliaryCase{CommandDeck::COMMAND_ID_MATERIAL_MGR, "save_allowed", "Save and Close", true, 2},
                    AuxiliaryCase{CommandDeck::COMMAND_ID_SETTINGS, "settings_form", "Save", true, 1},
                    AuxiliaryCase{CommandDeck::COMMAND_ID_REMOVER, "pick_edges", "OK", true, 2}));

TEST(CommandCreation, EveryOpeningOfTheHoleReportBuildsAFreshModule) {
  DialogDeck d;
  // Gives the text the module wrote into its box, or an empty string when the box is absent, so
  // that a failed opening shows up as a text mismatch instead of a null access.
  auto report = [&] {
    auto dialog = d.press(CommandDeck::COMMAND_ID_HOLE_SEARCHER);
    auto box = host::as<host::TextBoxCommandInput>(dialog->commandInputs()->itemById("hole_results_textbox"));
    return box ? box->text() : std::string();
  };
  // The first opening loads and then reloads: the module's top level has run twice.
  EXPECT_EQ(report(), "built 2");
  // A later opening runs the module's top level once more, not twice, hence 3 and not 4.
  EXPECT_EQ(report(), "built 3");
}

// Three main dialogs and two of another command between start and stop.
struct HandlerCountCase {
  const char* other;
  // Total after three main dialogs and two openings of the other command. By the handler counts in
  // AuxiliaryCase the two openings give 2 x 1 or 2 x 2; the other 7 are the same in every row, so
  // the totals are 7 + 2 = 9 and 7 + 4 = 11.
  size_t expected;
};
void PrintTo(const HandlerCountCase& c, std::ostream* os) { *os << c.other; }

class HandlerCounts : public testing::TestWithParam<HandlerCountCase> {};

TEST_P(HandlerCounts, OneOrTwoPerDialogUntilStop) {
  DialogDeck d;
  for (int i = 0; i < 3; ++i) d.open_main();
  for (int i = 0; i < 2; ++i) d.press(GetParam().other);
  EXPECT_EQ(d.deck->handler_count(), GetParam().expected);
  d.deck->stop();
  // Handlers pile up over the deck's life, closed dialogs included, and stop() is the point where
  // the list must become empty.
  EXPECT_EQ(d.deck->handler_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Commands, HandlerCounts,
                         testing::Values(HandlerCountCase{CommandDeck::COMMAND_ID_HOLE_SEARCHER, 9},
                                         HandlerCountCase{CommandDeck::COMMAND_ID_SETTINGS, 9},
                                         HandlerCountCase{CommandDeck::COMMAND_ID_MATERIAL_MGR, 11},
                                         HandlerCountCase{CommandDeck::COMMAND_ID_REMOVER, 11}));

TEST(CommandCreation, AuxiliaryDialogsLeaveTheMainDialogsState) {
  DialogDeck d;
  d.add_library("Mills.json");
  d.open_main();
  // Set after open_main() because opening the main dialog resets the preview. An empty group list
  // is enough here, since the test asks only whether the value survives.
  d.deck->_preview_data = deck_test::preview(deck_test::json{{"pocket_groups", deck_test::json::array()}});
  const auto inputs = d.deck->_command_inputs.size();
  for (const char* id : {CommandDeck::COMMAND_ID_SETTINGS, CommandDeck::COMMAND_ID_MATERIAL_MGR,
                         CommandDeck::COMMAND_ID_REMOVER, CommandDeck::COMMAND_ID_HOLE_SEARCHER})
    d.press(id);
  EXPECT_EQ(d.deck->_command_inputs.size(), inputs);
  EXPECT_EQ(d.deck->_tool_lib_paths.size(), 1u);
  EXPECT_TRUE(d.deck->_preview_data.has_value());
}

// The execute handler is attached before the module is loaded, so it is there even when loading
// fails; what depends on the module is not.
TEST(CommandCreation, AMissingModuleIsReportedAndTheDialogKeepsOnlyItsExecuteHandler) {
  DialogDeck d("with_materials");  // no auxiliary module in this folder
  for (const char* id : {CommandDeck::COMMAND_ID_HOLE_SEARCHER, CommandDeck::COMMAND_ID_MATERIAL_MGR,
                         CommandDeck::COMMAND_ID_SETTINGS, CommandDeck::COMMAND_ID_REMOVER}) {
    // Messages accumulate in the host, so they are cleared per command for the size check of 1 to
    // hold on every pass.
    d.host().ui()->clearMessages();
    const size_t before = d.deck->handler_count();
    auto dialog = d.press(id);
    ASSERT_EQ(d.messages().size(), 1u) << id;
    // rfind with position 0 matches only at the start of the string, which makes this a prefix
    // test. What follows the heading is left open.
    EXPECT_EQ(d.messages()[0].rfind("Command Created Failed:\n", 0), 0u) << d.messages()[0];
    EXPECT_EQ(dialog->commandInputs()->count(), 0u);
    // Material manager and remover normally add 2 handlers. With the load failing ahead of the
    // input-changed handler, they too add just 1.
    EXPECT_EQ(d.deck->handler_count(), before + 1) << id;
    // The dialog keeps the host's own button text, because texts such as "Close" or "Save" are
    // applied only after a successful load.
    EXPECT_EQ(dialog->okButtonText(), "OK");
  }
}

TEST(CommandCreation, AFailureWhileTheMainDialogIsBuiltKeepsWhatWasMade) {
  DialogDeck d;
  // The first pocket row's title already exists: the host refuses a second input of that id.
  struct Early : host::CommandCreatedEventHandler {
    // Runs inside the same command-created event as the deck's handler and takes the id
    // pocket_title_0 first, so the deck's own attempt to add that title fails halfway through the
    // dialog.
    void notify(const host::Ptr<host::CommandCreatedEventArgs>& args) override {
      args->command()->commandInputs()->addTextBoxCommandInput("pocket_title_0", "", "", 1, true);
    }
  };
  auto early = std::make_shared<Early>();
  auto def = d.host().ui()->commandDefinitions()->itemById(CommandDeck::COMMAND_ID_MAIN);
  // Handlers fire in the order they were added: ours goes before the deck's.
  auto deck_handler = std::static_pointer_cast<command_deck::CommandCreatedHandler>(d.deck->_handlers.front());
  // add() appends, so the deck's handler has to come off and go back on after ours. This relies on
  // _handlers.front() being the main command's created handler.
  def->commandCreated()->remove(deck_handler);
  def->commandCreated()->add(early);
  def->commandCreated()->add(deck_handler);
  d.open_main();
  ASSERT_EQ(d.messages().size(), 1u);
  EXPECT_EQ(d.messages()[0].rfind("Command Created Failed:\n", 0), 0u);
  // The host's error text is passed on in the message, so the clashing id can be read from it.
  EXPECT_NE(d.messages()[0].find("pocket_title_0"), std::string::npos);
  // The general inputs stay; nothing from the failing row on was made.
  EXPECT_NE(d.input("highlightSelection"), nullptr);
  EXPECT_EQ(d.input("pocket_rough_0"), nullptr);
  EXPECT_EQ(d.input("3d_parallel_show_9"), nullptr);
}

// One simulated change: the command to open, the id of the input to change, and whether the module
// should hear of it.
struct ForwardCase {
  const char* command;
  const char* changed;
  bool forwarded;
};
void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.command << "_" << c.changed; }

class InputForwarding : public testing::TestWithParam<ForwardCase> {};

TEST_P(InputForwarding, ChangesReachTheModulesThatHandleThem) {
  const auto& c = GetParam();
  DialogDeck d;
  auto dialog = d.press(c.command);
  sim::simulate_user_change(dialog->commandInputs()->itemById(c.changed));
  // The test module answers a forwarded change by adding an input named after it, for example
  // forwarded_save_allowed. Its presence therefore proves that the event went through the deck to
  // the module.
  EXPECT_EQ(dialog->commandInputs()->itemById(std::string("forwarded_") + c.changed) != nullptr, c.forwarded);
  EXPECT_TRUE(d.host().ui()->messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, InputForwarding,
                         testing::Values(ForwardCase{CommandDeck::COMMAND_ID_MATERIAL_MGR, "save_allowed", true},
                                         ForwardCase{CommandDeck::COMMAND_ID_REMOVER, "pick_edges", true},
                                         // The settings dialog has no input-changed handler at all.
                                         ForwardCase{CommandDeck::COMMAND_ID_SETTINGS, "settings_form", false}));

// pressOK() returns whether the dialog closed. The material module refuses while save_allowed is
// off, and that refusal must not be mistaken for an error.
TEST(AuxiliaryExecute, TheModulesAnswerDecidesWhetherTheDialogCloses) {
  DialogDeck d;
  auto editor = d.press(CommandDeck::COMMAND_ID_MATERIAL_MGR);
  EXPECT_FALSE(editor->pressOK());  // refused: stays open
  // Set directly, with no change event: the module looks at the value when OK is pressed, so the
  // same dialog can be accepted on the second try.
  host::as<host::BoolValueCommandInput>(editor->commandInputs()->itemById("save_allowed"))->value(true);
  EXPECT_TRUE(editor->pressOK());

  EXPECT_TRUE(d.press(CommandDeck::COMMAND_ID_REMOVER)->pressOK());
  EXPECT_TRUE(d.press(CommandDeck::COMMAND_ID_HOLE_SEARCHER)->pressOK());
  // The refused OK above is included here: saying no leaves no message, unlike the failure in the
  // next test.
  EXPECT_TRUE(d.host().ui()->messages().empty());
}

// The settings module raises an error on OK. The deck must catch it, show its text under the
// execute heading and keep the dialog open so that the user's entries are not lost.
TEST(AuxiliaryExecute, AModuleThatFailsIsReportedAndItsDialogStaysOpen) {
  DialogDeck d;
  auto settings = d.press(CommandDeck::COMMAND_ID_SETTINGS);
  EXPECT_FALSE(settings->pressOK());
  EXPECT_TRUE(settings->isOpen());
  ASSERT_EQ(d.messages().size(), 1u);
  EXPECT_EQ(d.messages()[0].rfind("Command Execute Failed:\n", 0), 0u);
  EXPECT_NE(d.messages()[0].find("disk full"), std::string::npos);
}

}  // namespace
