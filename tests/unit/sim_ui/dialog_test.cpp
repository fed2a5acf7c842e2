// The simulated dialogs: commands pressed, inputs created and read, user changes, OK and Cancel.
#include <gtest/gtest.h>

#include <functional>

#include "host/sim/sim_host.h"

namespace {

using host::Ptr;

// Builds a dialog from a callback and records every event it gets.
struct Recorder : host::CommandCreatedEventHandler, host::CommandEventHandler, host::InputChangedEventHandler {
  // Runs inside the created notification, after the recorder has hooked itself to the command, so
  // inputs made here belong to a dialog that is already being recorded. A test that leaves it
  // empty gets a dialog without inputs.
  std::function<void(const Ptr<host::Command>&)> build;
  // Decides the answer to OK: false marks the execute as not valid, which leaves the dialog open.
  // It is asked on each execute, so a test can swap it between two presses of OK.
  std::function<bool()> executeResult = [] { return true; };
  std::vector<std::string> log;
  std::vector<std::shared_ptr<void>> keep;

  void notify(const Ptr<host::CommandCreatedEventArgs>& args) override {
    auto cmd = args->command();
    log.push_back("created " + cmd->parentCommandDefinition()->id());
    // The events hold their handlers weakly, so each pointer shares ownership with self and lives
    // as long as the recorder does. The explicit target type picks which of the three handler
    // bases is registered.
    cmd->execute()->add(std::shared_ptr<host::CommandEventHandler>(self, this));
    cmd->destroy()->add(std::shared_ptr<host::CommandEventHandler>(self, this));
    cmd->inputChanged()->add(std::shared_ptr<host::InputChangedEventHandler>(self, this));
    if (build) build(cmd);
  }
  void notify(const Ptr<host::CommandEventArgs>& args) override {
    // Execute and destroy arrive through the same overload, since both events take a
    // CommandEventHandler. Comparing the firing event with the command's execute event tells them
    // apart; anything else is logged as destroy.
    bool isExecute = args->firingEvent() == std::static_pointer_cast<host::Base>(args->command()->execute());
    log.push_back(isExecute ? "execute" : "destroy");
    if (isExecute) args->isValidResult(executeResult());
  }
  void notify(const Ptr<host::InputChangedEventArgs>& args) override {
    log.push_back("changed " + args->input()->id());
  }
  // A deliberate ownership cycle that gives the handlers above something to share. It must be set
  // before the first press and reset afterwards, or the recorder is never freed.
  std::shared_ptr<Recorder> self;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = std::make_shared<Recorder>();
    rec->self = rec;
    def = host.ui()->commandDefinitions()->addButtonDefinition("Test_Cmd", "Test", "A test command", "");
    def->commandCreated()->add(std::shared_ptr<host::CommandCreatedEventHandler>(rec, rec.get()));
  }
  // Breaks the recorder's cycle; rec still holds the object until the fixture itself is destroyed.
  void TearDown() override { rec->self.reset(); }
  // Declared first and so destroyed last: the definition and the recorder are released while the
  // host still exists.
  sim::SimHost host;
  std::shared_ptr<Recorder> rec;
  Ptr<host::CommandDefinition> def;
};

TEST_F(DialogTest, PressBuildsTheDialogAndOkFiresExecuteThenDestroy) {
  rec->build = [](const Ptr<host::Command>& cmd) { cmd->commandInputs()->addStringValueInput("name", "Name", "a"); };
  auto cmd = host.ui()->press("Test_Cmd");
  ASSERT_TRUE(cmd->isOpen());
  EXPECT_EQ(host.ui()->activeCommand(), cmd);
  EXPECT_NE(cmd->commandInputs()->itemById("name"), nullptr);
  EXPECT_EQ(cmd->okButtonText(), "OK");
  EXPECT_TRUE(cmd->pressOK());
  EXPECT_FALSE(cmd->isOpen());
  EXPECT_EQ(host.ui()->activeCommand(), nullptr);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd", "execute", "destroy"}));
}

TEST_F(DialogTest, ExecuteThatRefusesKeepsTheDialogOpen) {
  rec->executeResult = [] { return false; };
  auto cmd = host.ui()->press("Test_Cmd");
  EXPECT_FALSE(cmd->pressOK());
  EXPECT_TRUE(cmd->isOpen());
  // The refused OK left the same command usable, so pressing it again adds a second execute, and
  // destroy comes only after the accepted one.
  rec->executeResult = [] { return true; };
  EXPECT_TRUE(cmd->pressOK());
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd", "execute", "execute", "destroy"}));
}

TEST_F(DialogTest, CancelFiresOnlyDestroyAndAnotherPressCancelsTheOpenDialog) {
  auto first = host.ui()->press("Test_Cmd");
  // The log shows the order: the open dialog gets its destroy before the new one is created, and
  // neither of them gets an execute.
  auto second = host.ui()->press("Test_Cmd");
  EXPECT_FALSE(first->isOpen());
  second->pressCancel();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd", "destroy", "created Test_Cmd", "destroy"}));
  EXPECT_THROW(host.ui()->press("No_Such_Cmd"), host::HostError);
}

TEST_F(DialogTest, OnlyUserChangesFireInputChanged) {
  Ptr<host::DropDownCommandInput> list;
  Ptr<host::BoolValueCommandInput> button;
  Ptr<host::StringValueCommandInput> inner;
  // The lambda writes to the locals above by reference, so it may run only while the test body
  // does; press calls it before returning.
  rec->build = [&](const Ptr<host::Command>& cmd) {
    auto inputs = cmd->commandInputs();
    list = inputs->addDropDownCommandInput("mode", "Mode", host::DropDownStyles::TextListDropDownStyle);
    list->listItems()->add("Auto", true);
    list->listItems()->add("Custom", false);
    button = inputs->addBoolValueInput("scan", "Scan", false);
    auto group = inputs->addGroupCommandInput("grp", "Group");
    inner = group->children()->addStringValueInput("inner", "Inner");
  };
  auto cmd = host.ui()->press("Test_Cmd");
  // Changes made by code alter the values silently: the log still has just its created entry.
  list->listItems()->item(1)->isSelected(true);
  button->value(true);
  EXPECT_EQ(rec->log.size(), 1u);

  // Code had moved the choice to Custom, so picking index 0 is a real change back to Auto. The
  // button was already true and stays true after its press, so a press does not toggle it.
  sim::simulate_list_choice(list, 0);
  sim::simulate_button_press(button);
  sim::simulate_user_change(inner);
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd", "changed mode", "changed scan", "changed inner"}));
  EXPECT_EQ(list->selectedItem()->name(), "Auto");
  EXPECT_TRUE(button->value());
  EXPECT_EQ(inner->parentCommand(), cmd);
  // The input was added to the group's children, yet the dialog's top-level collection finds it by
  // id.
  EXPECT_EQ(cmd->commandInputs()->itemById("inner"), inner);
}

// A disabled input takes no press, choice or typing: the host refuses it, changes nothing and fires nothing; once
// enabled again it works as before.
TEST_F(DialogTest, ADisabledInputRefusesTheUser) {
  Ptr<host::DropDownCommandInput> list;
  Ptr<host::BoolValueCommandInput> button;
  Ptr<host::StringValueCommandInput> inner;
  rec->build = [&](const Ptr<host::Command>& cmd) {
    auto inputs = cmd->commandInputs();
    list = inputs->addDropDownCommandInput("mode", "Mode", host::DropDownStyles::TextListDropDownStyle);
    list->listItems()->add("Auto", true);
    list->listItems()->add("Custom", false);
    button = inputs->addBoolValueInput("delete", "Delete", false);
    inner = inputs->addGroupCommandInput("grp", "Group")->children()->addStringValueInput("inner", "Inner");
  };
  host.ui()->press("Test_Cmd");
  list->isEnabled(false);
  button->isEnabled(false);
  inner->isEnabled(false);

  EXPECT_THROW(sim::simulate_button_press(button), host::HostError);
  EXPECT_THROW(sim::simulate_list_choice(list, 1), host::HostError);
  EXPECT_THROW(sim::simulate_user_change(inner), host::HostError);
  EXPECT_FALSE(button->value());
  EXPECT_EQ(list->selectedItem()->name(), "Auto");
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd"}));
  // EXPECT_THROW cannot look at the text, so the press is repeated here to compare the message;
  // that it throws at all is checked above.
  try {
    sim::simulate_button_press(button);
  } catch (const host::HostError& e) {
    EXPECT_STREQ(e.what(), "the input 'delete' (\"Delete\") is disabled: a user cannot change it");
  }

  button->isEnabled(true);
  sim::simulate_button_press(button);
  EXPECT_TRUE(button->value());
  // The single changed entry comes from the press after enabling; the refused attempts left no
  // trace.
  EXPECT_EQ(rec->log, (std::vector<std::string>{"created Test_Cmd", "changed delete"}));
}

TEST_F(DialogTest, EveryInputOfAClosedDialogThrows) {
  // Each use captures its pointers by value, so the objects outlive the dialog and a later throw
  // comes from the closed state, not from a dangling pointer.
  std::vector<std::function<void()>> uses;
  rec->build = [&](const Ptr<host::Command>& cmd) {
    auto in = cmd->commandInputs();
    auto dd = in->addDropDownCommandInput("dd", "DD", host::DropDownStyles::TextListDropDownStyle);
    auto item = dd->listItems()->add("x", true);
    auto value = in->addValueInput("v", "V", "mm", host::ValueInput::createByReal(1.0));
    auto text = in->addTextBoxCommandInput("t", "", "hello", 1, true);
    auto sel = in->addSelectionInput("s", "S", "pick");
    auto dir = in->addDirectionCommandInput("d", "D");
    auto spin = in->addIntegerSpinnerCommandInput("i", "I", 0, 10, 1, 5);
    auto group = in->addGroupCommandInput("g", "G");
    uses = {[=] { dd->selectedItem(); },   [=] { item->name(); },          [=] { value->value(); },
            [=] { text->text(); },         [=] { sel->selectionCount(); }, [=] { dir->isDirectionFlipped(); },
            [=] { spin->value(3); },       [=] { group->children(); },     [=] { in->itemById("dd"); },
            [=] { dd->isVisible(false); }, [=] { cmd->commandInputs(); }};
  };
  auto cmd = host.ui()->press("Test_Cmd");
  // Running every use while the dialog is open shows that the calls themselves are valid, so the
  // throws after the cancel can only be due to the closing.
  for (auto& use : uses) EXPECT_NO_THROW(use());
  cmd->pressCancel();
  for (size_t i = 0; i < uses.size(); ++i) EXPECT_THROW(uses[i](), host::HostError) << "use " << i;
}

TEST_F(DialogTest, InputIdsAreUniqueInTheWholeDialog) {
  rec->build = [](const Ptr<host::Command>& cmd) {
    auto in = cmd->commandInputs();
    auto g = in->addGroupCommandInput("g", "G");
    g->children()->addStringValueInput("x", "X");
    // The first "x" sits inside the group and this one at the top level, so the clash shows that
    // ids are not scoped by group. An empty id is refused as well.
    EXPECT_THROW(in->addStringValueInput("x", "X again"), host::HostError);
    EXPECT_THROW(in->addBoolValueInput("", "no id", true), host::HostError);
  };
  host.ui()->press("Test_Cmd");
}

TEST_F(DialogTest, HandlersAreHeldWeaklyAndEscapingErrorsAreLoud) {
  struct Throws : host::CommandCreatedEventHandler {
    void notify(const Ptr<host::CommandCreatedEventArgs>&) override { throw std::runtime_error("boom"); }
  };
  auto other = host.ui()->commandDefinitions()->addButtonDefinition("Other", "Other", "", "");
  {
    // The only strong pointer ends with this block, which leaves the event with an expired
    // handler.
    auto dropped = std::make_shared<Throws>();
    other->commandCreated()->add(dropped);
  }
  EXPECT_NO_THROW(host.ui()->press("Other"));  // the handler is gone, nothing fires
  auto kept = std::make_shared<Throws>();
  other->commandCreated()->add(kept);
  // The handler's runtime_error does not vanish in the event: it leaves press as an EscapedError,
  // so a test cannot miss it.
  EXPECT_THROW(host.ui()->press("Other"), sim::EscapedError);
}

}  // namespace
