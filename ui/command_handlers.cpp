// The host event handlers every dialog of the add-in goes through: creation (the main dialog built here, the
// auxiliary ones handed to their modules, loaded afresh per dialog), input changes and OK. Each catches
// everything: no failure may reach the host from an event.
#include "commands/chain_drill.h"
#include "commands/hole_census.h"
#include "commands/material_editor.h"
#include "store/machine_profile.h"
#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

namespace {
host::Ptr<host::UserInterface> host_ui() {
  auto app = host::Application::get();
  return app ? app->userInterface() : nullptr;
}

template <class Handler, class Event>
void attach(CommandDeckModule& deck, const host::Ptr<Event>& event) {
  if (!event) throw host::HostError("the command has no such event");
  auto handler = std::make_shared<Handler>(deck);
  event->add(handler);
  deck._handlers.push_back(handler);
}

host::Ptr<host::Command> checked(const host::Ptr<host::Command>& command) {
  if (!command) throw host::HostError("the event carries no command");
  return command;
}

std::string command_id(const host::Ptr<host::Command>& command) {
  auto def = command->parentCommandDefinition();
  if (!def) throw host::HostError("the command has no definition");
  return def->id();
}

host::Ptr<host::CommandInputs> inputs_of(const host::Ptr<host::Command>& command) {
  auto inputs = command->commandInputs();
  if (!inputs) throw host::HostError("the command has no inputs");
  return inputs;
}

// A fresh module object for every dialog: its state starts anew with each opening.
template <class T>
host::Ptr<T> fresh(const char* name) {
  host::loader().load(name);
  return host::loader().reloadAs<T>(name);
}

struct Buttons {
  const char* ok_text;  // null: the host's own
  bool cancel_shown;
};

template <class T>
void open_auxiliary(CommandDeckModule& deck, const host::Ptr<host::Command>& command,
                    const host::Ptr<host::Application>& app, const char* module, bool input_changed, Buttons buttons) {
  auto dialog = fresh<T>(module);
  if (input_changed) attach<InputChangedHandler>(deck, command->inputChanged());
  dialog->create_ui(inputs_of(command), app);
  if (buttons.ok_text) command->okButtonText(buttons.ok_text);
  if (!buttons.cancel_shown) command->isCancelButtonDisplayed(false);
}

// OK of an auxiliary dialog: the module's refusal keeps the dialog open.
template <class T>
void execute_auxiliary(const host::Ptr<host::CommandEventArgs>& args, const host::Ptr<host::Command>& command,
                       const host::Ptr<host::UserInterface>& ui, const char* module) {
  auto dialog = host::loader().loadAs<T>(module);
  if (!dialog->handle_execute(inputs_of(command), ui)) args->isValidResult(false);
}

bool is_auxiliary(const std::string& id) {
  return id == CommandDeck::COMMAND_ID_HOLE_SEARCHER || id == CommandDeck::COMMAND_ID_MATERIAL_MGR ||
         id == CommandDeck::COMMAND_ID_SETTINGS || id == CommandDeck::COMMAND_ID_REMOVER;
}
}  // namespace

void CommandCreatedHandler::notify(const host::Ptr<host::CommandCreatedEventArgs>& args) {
  try {
    auto app = host::Application::get();
    if (!app) throw host::HostError("no host application");
    auto ui = app->userInterface();
    if (!args) throw host::HostError("the created event carries no arguments");
    auto command = checked(args->command());
    auto inputs = inputs_of(command);
    const std::string id = command_id(command);

    attach<CommandExecuteHandler>(deck_, command->execute());
    if (id == CommandDeck::COMMAND_ID_HOLE_SEARCHER)
      open_auxiliary<HoleCensus>(deck_, command, app, "hole_census", false, {"Close", false});
    else if (id == CommandDeck::COMMAND_ID_MATERIAL_MGR)
      open_auxiliary<MaterialEditor>(deck_, command, app, "material_editor", true, {"Save and Close", true});
    else if (id == CommandDeck::COMMAND_ID_SETTINGS)
      open_auxiliary<MachineProfile>(deck_, command, app, "machine_profile", false, {"Save", true});
    else if (id == CommandDeck::COMMAND_ID_REMOVER)
      open_auxiliary<ChainDrill>(deck_, command, app, "chain_drill", true, {nullptr, true});
    else {
      attach<InputChangedHandler>(deck_, command->inputChanged());
      deck_.build_main_dialog(inputs, ui);
    }
  } catch (...) {
    // Any failure while building a dialog (a HostError from the host's UI or a module that cannot load) is shown with
    // its trace: the host gets no exception from its event.
    if (auto ui = host_ui()) ui->messageBox("Command Created Failed:\n" + host::format_trace());
  }
}

void InputChangedHandler::notify(const host::Ptr<host::InputChangedEventArgs>& args) {
  try {
    if (!args) return;
    auto input = args->input();
    if (!input) return;
    // A change whose command cannot be told is the main dialog's.
    auto command = input->parentCommand();
    const std::string id = command ? command_id(command) : std::string();
    auto ui = host_ui();
    if (id == CommandDeck::COMMAND_ID_MATERIAL_MGR)
      host::loader().loadAs<MaterialEditor>("material_editor")->handle_input_changed(args->inputs(), input, ui);
    else if (id == CommandDeck::COMMAND_ID_REMOVER)
      host::loader().loadAs<ChainDrill>("chain_drill")->handle_input_changed(args->inputs(), input, ui);
    else
      deck_.main_dialog_changed(args);
  } catch (...) {
    // A change the handling cannot follow is dropped: the user keeps the dialog.
  }
}

void CommandExecuteHandler::notify(const host::Ptr<host::CommandEventArgs>& args) {
  auto ui = host_ui();
  bool auxiliary = false;
  try {
    if (!args) throw host::HostError("the execute event carries no arguments");
    auto command = checked(args->command());
    const std::string id = command_id(command);
    auxiliary = is_auxiliary(id);
    if (id == CommandDeck::COMMAND_ID_HOLE_SEARCHER) return;  // the report is complete once shown
    if (id == CommandDeck::COMMAND_ID_MATERIAL_MGR)
      execute_auxiliary<MaterialEditor>(args, command, ui, "material_editor");
    else if (id == CommandDeck::COMMAND_ID_SETTINGS)
      execute_auxiliary<MachineProfile>(args, command, ui, "machine_profile");
    else if (id == CommandDeck::COMMAND_ID_REMOVER)
      execute_auxiliary<ChainDrill>(args, command, ui, "chain_drill");
    else
      deck_.execute_main_dialog(ui);
  } catch (...) {
    // The user's unsaved form of an auxiliary dialog is kept: its dialog stays open after the report.
    if (auxiliary && args) {
      try {
        args->isValidResult(false);
      } catch (...) {
        // The event is gone: the dialog closes as the host decides, the failure was reported above.
      }
    }
    if (ui) ui->messageBox("Command Execute Failed:\n" + host::format_trace());
  }
}

}  // namespace kelvane::command_deck
