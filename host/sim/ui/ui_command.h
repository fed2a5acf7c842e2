// The simulated host's commands: one dialog from its created event to OK or Cancel, and the event arguments.
#pragma once

#include <memory>
#include <string>

#include "host/api/ui.h"
#include "host/sim/ui/ui_event.h"
#include "host/sim/ui/ui_inputs.h"

namespace sim {

class SimCommand : public host::Command, public std::enable_shared_from_this<SimCommand> {
 public:
  // Use create(): the inputs need a handle on the command.
  explicit SimCommand(host::Ptr<host::CommandDefinition> definition);
  static host::Ptr<SimCommand> create(host::Ptr<host::CommandDefinition> definition);

  bool isValid() const override { return state_->open; }
  host::Ptr<host::CommandInputs> commandInputs() override {
    check();
    return inputs_;
  }
  host::Ptr<host::CommandDefinition> parentCommandDefinition() const override {
    check();
    return definition_;
  }

  std::string okButtonText() const override {
    check();
    return okText_;
  }
  bool okButtonText(const std::string& t) override {
    check();
    okText_ = t;
    return true;
  }
  bool isOKButtonVisible() const override {
    check();
    return okVisible_;
  }
  bool isOKButtonVisible(bool v) override {
    check();
    okVisible_ = v;
    return true;
  }
  std::string cancelButtonText() const override {
    check();
    return cancelText_;
  }
  bool cancelButtonText(const std::string& t) override {
    check();
    cancelText_ = t;
    return true;
  }
  bool isCancelButtonDisplayed() const override {
    check();
    return cancelShown_;
  }
  bool isCancelButtonDisplayed(bool v) override {
    check();
    cancelShown_ = v;
    return true;
  }
  bool setDialogInitialSize(int w, int h) override;
  bool setDialogMinimumSize(int w, int h) override;

  host::Ptr<host::CommandEvent> execute() override {
    check();
    return execute_;
  }
  host::Ptr<host::CommandEvent> destroy() override {
    check();
    return destroy_;
  }
  host::Ptr<host::InputChangedEvent> inputChanged() override {
    check();
    return inputChanged_;
  }

  // ---- simulation: what the user does with the dialog
  bool isOpen() const { return state_->open; }
  // OK: fires execute; the dialog closes (destroy fires) unless a handler set isValidResult false. Returns
  // whether it closed. Throws HostError when the dialog is closed or its OK button is hidden.
  bool pressOK();
  // Cancel (or Escape, or another command taking over): fires destroy and closes.
  void pressCancel();
  // Fires input-changed for an input of this dialog, as a user's change does; a disabled input throws HostError.
  void userChanged(const host::Ptr<host::CommandInput>& input);
  host::Ptr<SimCommandInputs> simInputs() const { return inputs_; }
  std::pair<int, int> dialogInitialSize() const { return initialSize_; }
  host::Ptr<SimCommandEvent> executeEvent() const { return execute_; }
  host::Ptr<SimInputChangedEvent> inputChangedEvent() const { return inputChanged_; }

 private:
  void check() const { state_->check(); }
  void close();

  host::Ptr<host::CommandDefinition> definition_;
  std::shared_ptr<DialogState> state_;
  host::Ptr<SimCommandInputs> inputs_;
  std::string okText_ = "OK", cancelText_ = "Cancel";
  bool okVisible_ = true, cancelShown_ = true;
  std::pair<int, int> initialSize_{0, 0}, minimumSize_{0, 0};
  host::Ptr<SimCommandEvent> execute_, destroy_;
  host::Ptr<SimInputChangedEvent> inputChanged_;
};

class SimCommandCreatedEventArgs : public host::CommandCreatedEventArgs {
 public:
  SimCommandCreatedEventArgs(host::Ptr<host::Base> event, host::Ptr<host::Command> command)
      : event_(std::move(event)), command_(std::move(command)) {}
  host::Ptr<host::Base> firingEvent() const override { return event_; }
  host::Ptr<host::Command> command() const override { return command_; }

 private:
  host::Ptr<host::Base> event_;
  host::Ptr<host::Command> command_;
};

class SimCommandEventArgs : public host::CommandEventArgs {
 public:
  SimCommandEventArgs(host::Ptr<host::Base> event, host::Ptr<host::Command> command)
      : event_(std::move(event)), command_(std::move(command)) {}
  host::Ptr<host::Base> firingEvent() const override { return event_; }
  host::Ptr<host::Command> command() const override { return command_; }
  bool isValidResult() const override { return valid_; }
  bool isValidResult(bool v) override {
    valid_ = v;
    return true;
  }

 private:
  host::Ptr<host::Base> event_;
  host::Ptr<host::Command> command_;
  bool valid_ = true;
};

class SimInputChangedEventArgs : public host::InputChangedEventArgs {
 public:
  SimInputChangedEventArgs(host::Ptr<host::Base> event, host::Ptr<host::CommandInput> input,
                           host::Ptr<host::CommandInputs> inputs)
      : event_(std::move(event)), input_(std::move(input)), inputs_(std::move(inputs)) {}
  host::Ptr<host::Base> firingEvent() const override { return event_; }
  host::Ptr<host::CommandInput> input() const override { return input_; }
  host::Ptr<host::CommandInputs> inputs() const override { return inputs_; }

 private:
  host::Ptr<host::Base> event_;
  host::Ptr<host::CommandInput> input_;
  host::Ptr<host::CommandInputs> inputs_;
};

// A user's change of an input: fires its dialog's input-changed event (set the new value by code first, which
// fires nothing). Throws HostError for a null input, one of a closed dialog, or a disabled one (which a user
// cannot change: nothing fires, and the press or choice below changes nothing).
void simulate_user_change(const host::Ptr<host::CommandInput>& input);
// A user's press of a push button: its value becomes true, then input-changed fires.
void simulate_button_press(const host::Ptr<host::BoolValueCommandInput>& button);
// A user's choice of the item at `index` in a drop-down (ticks it in a check-box list), then input-changed.
void simulate_list_choice(const host::Ptr<host::DropDownCommandInput>& dropDown, size_t index);

}  // namespace sim
