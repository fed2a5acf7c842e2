// Add-in start and stop: the command definitions and the toolbar panel.
#include <map>

#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

namespace {
host::Ptr<host::UserInterface> host_ui() {
  auto app = host::Application::get();
  if (!app) throw host::HostError("no host application");
  return app->userInterface();
}

void require_ui(const host::Ptr<host::UserInterface>& ui) {
  if (!ui) throw host::HostError("the host has no user interface");
}

void delete_definitions(const host::Ptr<host::CommandDefinitions>& defs) {
  for (const auto& cmd : DEFINITION_ORDER)
    if (auto def = defs->itemById(cmd.id)) def->deleteMe();
}

void delete_panel(const host::Ptr<host::ToolbarPanels>& panels) {
  if (!panels) return;
  if (auto panel = panels->itemById(CommandDeck::PANEL_ID)) panel->deleteMe();
}
}  // namespace

void CommandDeckModule::start() {
  host::Ptr<host::UserInterface> ui;
  try {
    ui = host_ui();
    require_ui(ui);
    auto defs = ui->commandDefinitions();
    delete_definitions(defs);

    std::map<std::string, host::Ptr<host::CommandDefinition>> created;
    for (const auto& cmd : DEFINITION_ORDER)
      created[cmd.id] = defs->addButtonDefinition(cmd.id, cmd.name, cmd.description, icon_folder(*this, cmd.id));

    auto handler = std::make_shared<CommandCreatedHandler>(*this);
    for (const auto& cmd : DEFINITION_ORDER) created[cmd.id]->commandCreated()->add(handler);
    _handlers.push_back(handler);

    auto workspaces = ui->workspaces();
    auto workspace = workspaces ? workspaces->itemById(WORKSPACE_ID) : nullptr;
    if (!workspace) {
      ui->messageBox("Could not find 'CAMEnvironment' workspace.", "Start-up Error");
      return;
    }
    auto tabs = workspace->toolbarTabs();
    auto tab = tabs ? tabs->itemById(MILLING_TAB_ID) : nullptr;
    auto parent = tab ? tab->toolbarPanels() : workspace->toolbarPanels();
    if (!parent) {
      ui->messageBox("Could not find target 'toolbarPanels'.", "Start-up Error");
      return;
    }

    auto panel = parent->itemById(PANEL_ID);
    if (!panel) panel = parent->add(PANEL_ID, ADDIN_NAME);
    if (!panel) return;
    auto controls = panel->controls();
    for (const char* id : CONTROL_ORDER) {
      auto control = controls->itemById(id);
      if (!control) control = controls->addCommand(created[id]);
      if (control) control->isVisible(true);
    }
  } catch (...) {
    // Any failure while adding the commands and the panel (a HostError from the host's UI) is shown with its trace:
    // what was added stays.
    if (ui) ui->messageBox("Failed to start Add-In:\n" + host::format_trace());
  }
}

void CommandDeckModule::stop() {
  host::Ptr<host::UserInterface> ui;
  try {
    ui = host_ui();
    _handlers = {};
    require_ui(ui);
    delete_definitions(ui->commandDefinitions());

    auto workspaces = ui->workspaces();
    auto workspace = workspaces ? workspaces->itemById(WORKSPACE_ID) : nullptr;
    if (!workspace) return;
    auto tabs = workspace->toolbarTabs();
    if (auto tab = tabs ? tabs->itemById(MILLING_TAB_ID) : nullptr) delete_panel(tab->toolbarPanels());
    // start puts the panel among the workspace's own panels when the milling tab is missing.
    delete_panel(workspace->toolbarPanels());
  } catch (...) {
    // Any failure while removing the commands and the panel (a HostError from the host's UI) is shown with its trace:
    // what was removed stays removed.
    if (ui) ui->messageBox("Failed to stop Add-In:\n" + host::format_trace());
  }
}

}  // namespace kelvane::command_deck
