// The host event handlers every dialog of the add-in goes through. Each catches everything: no failure may
// reach the host from an event.
#include "ui/command_deck_module.h"

namespace command_deck {

namespace {
host::Ptr<host::UserInterface> host_ui() {
  auto app = host::Application::get();
  return app ? app->userInterface() : nullptr;
}

template <class Handler, class Event>
void attach(CommandDeckModule& deck, const host::Ptr<Event>& event) {
  auto handler = std::make_shared<Handler>(deck);
  event->add(handler);
  deck._handlers.push_back(handler);
}
}  // namespace

void CommandCreatedHandler::notify(const host::Ptr<host::CommandCreatedEventArgs>& args) {
  try {
    auto command = args->command();
    if (!command) throw host::HostError("the created event carries no command");
    attach<CommandExecuteHandler>(deck_, command->execute());
    // The dialogs' contents (main dialog, auxiliary commands) are built here as they are added.
  } catch (...) {
    if (auto ui = host_ui()) ui->messageBox("Command Created Failed:\n" + host::format_trace());
  }
}

void InputChangedHandler::notify(const host::Ptr<host::InputChangedEventArgs>&) {
  try {
    // Reactions to the dialogs' inputs are added with the dialogs.
  } catch (...) {
    // A change the handling cannot follow is dropped: the user keeps the dialog.
  }
}

void CommandExecuteHandler::notify(const host::Ptr<host::CommandEventArgs>&) {
  try {
    // OK of the dialogs is handled here as they are added.
  } catch (...) {
    if (auto ui = host_ui()) ui->messageBox("Command Execute Failed:\n" + host::format_trace());
  }
}

}  // namespace command_deck
