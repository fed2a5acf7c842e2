/*
 * Plays the user's part on a dialog: pressing OK or Cancel, changing an input, pushing a button,
 * choosing from a list. The command and its inputs share one state object, whose open flag decides
 * whether calls are still accepted. User changes pass through the command, which fires
 * input-changed; OK fires execute first, and both ways of closing end in destroy.
 */
#include "host/sim/ui/ui_command.h"

namespace sim {

namespace {
// A disabled input takes no click and no typing: the host leaves it as it is and fires nothing.
void refuse_if_disabled(const host::CommandInput& input) {
  if (!input.isEnabled())
    throw host::HostError("the input '" + input.id() + "' (\"" + input.name() +
                          "\") is disabled: a user cannot change it");
}
}  // namespace

// Leaves inputs_ null; create() fills it in.
SimCommand::SimCommand(host::Ptr<host::CommandDefinition> definition)
    : definition_(std::move(definition)),
      state_(std::make_shared<DialogState>()),
      execute_(std::make_shared<SimCommandEvent>("command execute")),
      destroy_(std::make_shared<SimCommandEvent>("command destroy")),
      inputChanged_(std::make_shared<SimInputChangedEvent>("input changed")) {}

host::Ptr<SimCommand> SimCommand::create(host::Ptr<host::CommandDefinition> definition) {
  auto cmd = std::make_shared<SimCommand>(std::move(definition));
  // The weak handle to the command can only be made once a shared pointer owns it, hence not in
  // the constructor. It is weak because the command owns the inputs, and a strong handle back
  // would keep both alive forever.
  cmd->inputs_ = std::make_shared<SimCommandInputs>(cmd->state_, std::weak_ptr<host::Command>(cmd),
                                                    std::weak_ptr<host::CommandInput>());
  return cmd;
}

bool SimCommand::setDialogInitialSize(int w, int h) {
  check();
  if (w < 0 || h < 0) throw host::HostError("setDialogInitialSize: negative size");
  initialSize_ = {w, h};
  return true;
}

bool SimCommand::setDialogMinimumSize(int w, int h) {
  check();
  if (w < 0 || h < 0) throw host::HostError("setDialogMinimumSize: negative size");
  minimumSize_ = {w, h};
  return true;
}

void SimCommand::close() {
  // Destroy fires while the inputs can still be read; after it every input of the dialog is dead.
  auto args = std::make_shared<SimCommandEventArgs>(destroy_, shared_from_this());
  // Clears the flag on scope exit, so the dialog ends up closed even when a destroy handler
  // throws. The arguments are declared earlier and so are released later, which keeps the command
  // alive until the flag is written.
  struct Closer {
    DialogState& s;
    ~Closer() { s.open = false; }
  } closer{*state_};
  destroy_->fire(args);
}

bool SimCommand::pressOK() {
  check();
  if (!okVisible_) throw host::HostError("the dialog has no OK button");
  auto args = std::make_shared<SimCommandEventArgs>(execute_, shared_from_this());
  execute_->fire(args);
  // A handler rejected the result: the dialog stays open and destroy does not fire.
  if (!args->isValidResult()) return false;
  // An execute handler may already have closed the dialog; closing again would fire destroy twice.
  if (state_->open) close();
  return true;
}

void SimCommand::pressCancel() {
  check();
  close();
}

void SimCommand::userChanged(const host::Ptr<host::CommandInput>& input) {
  check();
  if (!input) throw host::HostError("no input to change");
  if (input->parentCommand().get() != this) throw host::HostError("the input belongs to another dialog");
  refuse_if_disabled(*input);
  // Handlers receive the collection that directly holds the input: the group's children for an
  // input inside a group, otherwise the dialog's top-level inputs.
  host::Ptr<host::CommandInputs> holder = inputs_;
  if (auto group = std::dynamic_pointer_cast<SimGroupInput>(input->parentCommandInput())) holder = group->children();
  auto args = std::make_shared<SimInputChangedEventArgs>(inputChanged_, input, holder);
  inputChanged_->fire(args);
}

void simulate_user_change(const host::Ptr<host::CommandInput>& input) {
  if (!input) throw host::HostError("simulate_user_change: no input");
  auto cmd = std::dynamic_pointer_cast<SimCommand>(input->parentCommand());
  // The cast gives null both for a missing parent and for a command of another type.
  if (!cmd) throw host::HostError("simulate_user_change: the input belongs to no dialog");
  cmd->userChanged(input);
}

void simulate_button_press(const host::Ptr<host::BoolValueCommandInput>& button) {
  if (!button) throw host::HostError("simulate_button_press: no button");
  // userChanged tests this too, but only after the value is set; testing here keeps a disabled
  // button's value unchanged.
  refuse_if_disabled(*button);
  button->value(true);
  simulate_user_change(button);
}

void simulate_list_choice(const host::Ptr<host::DropDownCommandInput>& dropDown, size_t index) {
  if (!dropDown) throw host::HostError("simulate_list_choice: no drop-down");
  refuse_if_disabled(*dropDown);
  auto item = dropDown->listItems()->item(index);
  if (!item) throw host::HostError("simulate_list_choice: no item " + std::to_string(index));
  // The selection comes before the event so that handlers already see the new choice.
  item->isSelected(true);
  simulate_user_change(dropDown);
}

}  // namespace sim
