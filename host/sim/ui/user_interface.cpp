/*
 * Builds the workspaces from a layout, then plays the user's side: it answers message boxes from a
 * queue, starts commands and tracks the open dialog. The panels it builds share one definitions
 * collection, so a control resolves its id against the same list that press() searches. Message
 * boxes and progress dialogs are recorded before their callbacks run, so a callback already finds
 * them in the lists.
 */
#include "host/sim/ui/user_interface.h"

#include <algorithm>

namespace sim {

namespace {
// Builds a collection with the given id and name pairs in display order. An empty list gives an
// empty collection, which differs from the null used for a host without one. A repeated id throws
// from add().
host::Ptr<SimToolbarPanels> withPanels(const host::Ptr<SimCommandDefinitions>& defs,
                                       std::initializer_list<std::pair<const char*, const char*>> panels) {
  auto out = std::make_shared<SimToolbarPanels>(defs);
  for (const auto& [id, name] : panels) out->add(id, name);
  return out;
}
}  // namespace

// definitions_ must exist before the body runs, because each withPanels call takes a weak link to
// it.
SimUserInterface::SimUserInterface(UiLayout layout)
    : definitions_(std::make_shared<SimCommandDefinitions>()),
      workspaces_(std::make_shared<SimWorkspaces>()),
      selections_(std::make_shared<SimSelections>()) {
  auto design = std::make_shared<SimWorkspace>("FusionSolidEnvironment", "Design", withPanels(definitions_, {}));
  design->simTabs()->add(std::make_shared<SimToolbarTab>(
      "SolidTab", "Solid", withPanels(definitions_, {{"SolidCreatePanel", "Create"}, {"SolidModifyPanel", "Modify"}})));
  workspaces_->add(design);

  // Without this workspace only the design one exists, and the other layout flags have no effect.
  if (!layout.camWorkspace) return;
  // With workspacePanels off the workspace is still there but returns null for its own panels.
  auto cam = std::make_shared<SimWorkspace>("CAMEnvironment", "Manufacture",
                                            layout.workspacePanels ? withPanels(definitions_, {}) : nullptr);
  if (layout.millingTab) {
    // Two separate gaps can be set up: millingTab off removes the tab, while tabPanels off keeps
    // the tab and gives it null panels. millingPanels() returns null for both.
    auto panels = layout.tabPanels ? withPanels(definitions_, {{"CAMJobPanel", "Setup"},
                                                               {"CAM2DPanel", "2D"},
                                                               {"CAM3DPanel", "3D"},
                                                               {"CAMDrillingPanel", "Drilling"},
                                                               {"CAMMultiAxisPanel", "Multi-Axis"},
                                                               {"CAMModifyPanel", "Modify"},
                                                               {"CAMActionPanel", "Actions"},
                                                               {"CAMManagePanel", "Manage"},
                                                               {"CAMInspectPanel", "Inspect"},
                                                               {"CAMScriptsAddinsPanel", "Add-Ins"}})
                                   : nullptr;
    cam->simTabs()->add(std::make_shared<SimToolbarTab>("CAMMillingTab", "Milling", panels));
  }
  // Added whatever the milling flags say, so this tab has index 1 with a milling tab and index 0
  // without one.
  cam->simTabs()->add(std::make_shared<SimToolbarTab>("CAMTurningTab", "Turning",
                                                      withPanels(definitions_, {{"CAMTurningJobPanel", "Setup"}})));
  cam->simTabs()->add(std::make_shared<SimToolbarTab>(
      "CAMUtilitiesTab", "Utilities", withPanels(definitions_, {{"CAMUtilitiesManagePanel", "Manage"}})));
  workspaces_->add(cam);
}

host::DialogResults SimUserInterface::messageBox(const std::string& text, const std::string& title,
                                                 host::MessageBoxButtonTypes buttons, host::MessageBoxIconTypes icon) {
  // Throws before the queue is touched, so a failed box uses up no answer and leaves no record.
  if (failMessages_) throw host::HostError("the message box could not be shown");
  host::DialogResults answer = host::DialogResults::DialogOK;
  if (buttons == host::MessageBoxButtonTypes::YesNoButtonType ||
      buttons == host::MessageBoxButtonTypes::YesNoCancelButtonType)
    answer = host::DialogResults::DialogYes;
  // A scripted answer replaces the default and is not compared with the buttons shown. With one
  // answer queued, the first Yes/No box returns it and the second returns DialogYes.
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  }
  messages_.push_back({text, title, buttons, icon, answer});
  // Observers may show more boxes; hand them a copy, as the vector can grow under them.
  MessageRecord shown = messages_.back();
  for (const auto& f : observers_) f(shown);
  return answer;
}

host::Ptr<host::ProgressDialog> SimUserInterface::createProgressDialog() {
  auto d = std::make_shared<SimProgressDialog>();
  // Stored before the scripts run, so lastProgressDialog() already gives this dialog inside them.
  progress_.push_back(d);
  for (const auto& f : progressScripts_) f(*d);
  return d;
}

void SimUserInterface::processEvents() {
  // Reaches each dialog created so far, since the list is never trimmed.
  for (const auto& d : progress_) d->processEvents();
}

// The id is checked before the open dialog is cancelled, so an unknown id throws and leaves that
// dialog alone.
host::Ptr<SimCommand> SimUserInterface::press(const std::string& commandId) {
  auto def = definitions_->find(commandId);
  if (!def) throw host::HostError("no command definition '" + commandId + "'");
  if (auto open = activeCommand()) open->pressCancel();
  auto cmd = SimCommand::create(def);
  // Set before the event fires, so a handler that asks for activeCommand() is not shown the
  // previous command.
  active_ = cmd;
  auto event = def->createdEvent();
  event->fire(std::make_shared<SimCommandCreatedEventArgs>(event, cmd));
  return cmd;
}

host::Ptr<SimCommand> SimUserInterface::activeCommand() const {
  // A closed command stays in active_ until the next press, so its state is tested on each call
  // instead of being cleared on closing.
  return active_ && active_->isOpen() ? active_ : nullptr;
}

std::vector<host::Ptr<host::Base>> SimUserInterface::highlighted() const {
  std::vector<host::Ptr<host::Base>> entities;
  auto open = activeCommand();
  if (!open) return entities;
  for (const auto& input : open->simInputs()->all()) {
    // Null for inputs of other kinds, which are skipped.
    auto selection = host::as<host::SelectionCommandInput>(input);
    if (!selection) continue;
    for (size_t i = 0; i < selection->selectionCount(); ++i) {
      auto entity = selection->selection(i) ? selection->selection(i)->entity() : nullptr;
      // Compares pointers, so two objects for the same geometry count as two. Inputs holding A, B
      // and then B, C give A, B, C.
      if (entity && std::find(entities.begin(), entities.end(), entity) == entities.end()) entities.push_back(entity);
    }
  }
  return entities;
}

// Null when the workspace, the tab or the tab's panel collection is absent; callers cannot tell
// which.
host::Ptr<SimToolbarPanels> SimUserInterface::millingPanels() const {
  auto ws = workspaces_->find("CAMEnvironment");
  auto tab = ws ? ws->simTabs()->find("CAMMillingTab") : nullptr;
  return tab ? tab->simPanels() : nullptr;
}

// Null when the workspace is absent or was built without panels of its own.
host::Ptr<SimToolbarPanels> SimUserInterface::camWorkspacePanels() const {
  auto ws = workspaces_->find("CAMEnvironment");
  return ws ? ws->simPanels() : nullptr;
}

// A null or invalid entity throws. Adding one that is already selected succeeds without a second
// entry, so count() stays the same.
bool SimSelections::add(const host::Ptr<host::Base>& entity) {
  if (!entity || !entity->isValid()) throw host::HostError("selections.add: no valid entity");
  for (const auto& s : items_)
    if (s->entity() == entity) return true;
  items_.push_back(std::make_shared<SimSelection>(entity));
  return true;
}

}  // namespace sim
