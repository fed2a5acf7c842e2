// The simulated user interface: message boxes recorded and answered from a script, command definitions, the
// workspaces with their toolbars, pressing a command, progress dialogs and the active selections.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/api/ui.h"
#include "host/sim/ui/progress_dialog.h"
#include "host/sim/ui/ui_command.h"
#include "host/sim/ui/ui_toolbars.h"

namespace sim {

// Which parts of the CAM workspace exist, so tests can take them away.
struct UiLayout {
  bool camWorkspace = true;     // "CAMEnvironment"
  bool millingTab = true;       // its "CAMMillingTab"
  bool tabPanels = true;        // the milling tab gives a panel collection
  bool workspacePanels = true;  // the workspace gives its own panel collection
};

struct MessageRecord {
  std::string text;
  std::string title;
  host::MessageBoxButtonTypes buttons;
  host::MessageBoxIconTypes icon;
  host::DialogResults answer;
};

class SimSelections : public host::Selections {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::Selection> item(size_t i) const override { return i < items_.size() ? items_[i] : nullptr; }
  bool add(const host::Ptr<host::Base>& entity) override;
  bool clear() override {
    items_.clear();
    return true;
  }

 private:
  std::vector<host::Ptr<host::Selection>> items_;
};

class SimUserInterface : public host::UserInterface {
 public:
  explicit SimUserInterface(UiLayout layout = {});

  host::DialogResults messageBox(const std::string& text, const std::string& title = "",
                                 host::MessageBoxButtonTypes buttons = host::MessageBoxButtonTypes::OKButtonType,
                                 host::MessageBoxIconTypes icon = host::MessageBoxIconTypes::NoIconIconType) override;
  host::Ptr<host::CommandDefinitions> commandDefinitions() override { return definitions_; }
  host::Ptr<host::Workspaces> workspaces() override { return workspaces_; }
  host::Ptr<host::ProgressDialog> createProgressDialog() override;
  host::Ptr<host::Selections> activeSelections() override { return selections_; }

  // ---- message boxes
  const std::vector<MessageRecord>& messages() const { return messages_; }
  void clearMessages() { messages_.clear(); }
  // The answers of the next message boxes, in order. Without one, the user presses the first button
  // (OK, or Yes).
  void answerNext(host::DialogResults answer) { answers_.push_back(answer); }
  // Called with every message box as it is shown (the driver prints them).
  void onMessage(std::function<void(const MessageRecord&)> f) { observers_.push_back(std::move(f)); }
  // From now on showing a message box fails with HostError (the host's own failure).
  void failMessageBoxes(bool fail) { failMessages_ = fail; }

  // ---- commands
  // The user starts the command: a dialog already open is cancelled, then the definition's created event fires
  // with a new command. Throws HostError when no definition has that id.
  host::Ptr<SimCommand> press(const std::string& commandId);
  // The dialog open now, or null.
  host::Ptr<SimCommand> activeCommand() const;

  // ---- graphics window
  // What the graphics window shows highlighted: the selections of the open dialog's selection inputs, hidden
  // ones included (an add-in highlights geometry through a hidden selection input), in input and selection
  // order, each entity once. Nothing without an open dialog: closing a dialog drops its highlight.
  std::vector<host::Ptr<host::Base>> highlighted() const;

  // ---- progress dialogs, in the order created
  const std::vector<host::Ptr<SimProgressDialog>>& progressDialogs() const { return progress_; }
  host::Ptr<SimProgressDialog> lastProgressDialog() const { return progress_.empty() ? nullptr : progress_.back(); }
  // Called with each new progress dialog, before the add-in gets it (to script a cancel).
  void onProgressDialog(std::function<void(SimProgressDialog&)> f) { progressScripts_.push_back(std::move(f)); }
  // The host processing its events (wired to the application's doEvents).
  void processEvents();

  // ---- the workspace as built
  host::Ptr<SimCommandDefinitions> simDefinitions() const { return definitions_; }
  host::Ptr<SimWorkspaces> simWorkspaces() const { return workspaces_; }
  // The milling tab's panels, or null when the layout has none.
  host::Ptr<SimToolbarPanels> millingPanels() const;
  // The CAM workspace's own panels, or null.
  host::Ptr<SimToolbarPanels> camWorkspacePanels() const;

 private:
  host::Ptr<SimCommandDefinitions> definitions_;
  host::Ptr<SimWorkspaces> workspaces_;
  host::Ptr<SimSelections> selections_;
  std::vector<MessageRecord> messages_;
  std::vector<host::DialogResults> answers_;
  std::vector<std::function<void(const MessageRecord&)>> observers_;
  bool failMessages_ = false;
  host::Ptr<SimCommand> active_;  // the host holds the open dialog
  std::vector<host::Ptr<SimProgressDialog>> progress_;
  std::vector<std::function<void(SimProgressDialog&)>> progressScripts_;
};

}  // namespace sim
