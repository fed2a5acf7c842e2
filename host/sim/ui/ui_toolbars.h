// The simulated host's command definitions, workspaces, toolbar tabs, panels and controls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/api/ui.h"
#include "host/sim/ui/ui_event.h"

namespace sim {

// Needed ahead of its definition for the weak back link and the friend declaration below.
class SimCommandDefinitions;

// A command the user can start. After deletion the plain getters still answer, so messages can
// name the id, while commandCreated() and deleteMe() throw.
class SimCommandDefinition : public host::CommandDefinition {
 public:
  // The created event is made once here and kept for the object's life, so each press of the
  // command fires the same event object.
  SimCommandDefinition(std::string id, std::string name, std::string tooltip, std::string folder)
      : id_(std::move(id)),
        name_(std::move(name)),
        tooltip_(std::move(tooltip)),
        folder_(std::move(folder)),
        created_(std::make_shared<SimCommandCreatedEvent>("command created")) {}
  bool isValid() const override { return !deleted_; }
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  std::string tooltip() const override { return tooltip_; }
  std::string resourceFolder() const override { return folder_; }
  host::Ptr<host::CommandCreatedEvent> commandCreated() override;
  bool deleteMe() override;

  // ---- simulation
  host::Ptr<SimCommandCreatedEvent> createdEvent() const { return created_; }
  // Unlike deleteMe(), this leaves the definition in its collection, where find() still returns
  // it, and it does not throw when repeated.
  void markDeleted() { deleted_ = true; }

 private:
  // Lets addButtonDefinition set owner_ on the definition it has just made.
  friend class SimCommandDefinitions;
  void check() const {
    if (deleted_) throw host::HostError("command definition '" + id_ + "' was deleted");
  }
  std::string id_, name_, tooltip_, folder_;
  host::Ptr<SimCommandCreatedEvent> created_;
  // Weak because the collection owns its definitions; a strong pointer back would form a cycle and
  // keep both alive. Empty for a definition built outside addButtonDefinition.
  std::weak_ptr<SimCommandDefinitions> owner_;
  bool deleted_ = false;
};

// Owns the definitions and keeps their ids unique. It inherits enable_shared_from_this so that
// each definition can be given a weak link back.
class SimCommandDefinitions : public host::CommandDefinitions,
                              public std::enable_shared_from_this<SimCommandDefinitions> {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::CommandDefinition> item(size_t i) const override;
  host::Ptr<host::CommandDefinition> itemById(const std::string& id) const override;
  host::Ptr<host::CommandDefinition> addButtonDefinition(const std::string& id, const std::string& name,
                                                         const std::string& tooltip,
                                                         const std::string& resourceFolder = "") override;

  // ---- simulation
  host::Ptr<SimCommandDefinition> find(const std::string& id) const;
  // Makes the host refuse the next addButtonDefinition of this id (a host-side failure).
  void refuseNext(const std::string& id) { refused_.push_back(id); }
  // Matches by address, not id, and does nothing when the definition is not listed. It does not
  // mark the definition deleted; deleteMe() does that itself.
  void erase(const SimCommandDefinition* def);

 private:
  // In the order added, which is also the index order of item().
  std::vector<host::Ptr<SimCommandDefinition>> items_;
  // One entry per pending refusal. The same id may appear several times, and each entry makes one
  // add fail.
  std::vector<std::string> refused_;
};

// The panel below keeps a raw pointer to its collection, so the name must be known first.
class SimToolbarPanels;

// One button on a panel, tied to its command by id alone. It becomes invalid by its own deletion
// or by the end of its panel.
class SimToolbarControl : public host::ToolbarControl {
 public:
  SimToolbarControl(std::string id, std::weak_ptr<SimCommandDefinitions> defs, std::weak_ptr<bool> panelAlive)
      : id_(std::move(id)), defs_(std::move(defs)), panelAlive_(std::move(panelAlive)) {}
  // The panel half needs no notification: once the panel releases its token, the weak pointer here
  // reports expired.
  bool isValid() const override { return !deleted_ && !panelAlive_.expired(); }
  std::string id() const override { return id_; }
  host::Ptr<host::CommandDefinition> commandDefinition() const override;
  bool isVisible() const override;
  bool isVisible(bool value) override;
  bool deleteMe() override;

  // ---- simulation
  bool deleted() const { return deleted_; }

 private:
  // Gives the same message for both causes, so a control on a deleted panel is also reported as
  // deleted.
  void check() const {
    if (!isValid()) throw host::HostError("toolbar control '" + id_ + "' was deleted");
  }
  std::string id_;
  std::weak_ptr<SimCommandDefinitions> defs_;
  std::weak_ptr<bool> panelAlive_;
  // Starts hidden; addCommand switches it on right after construction.
  bool visible_ = false;
  bool deleted_ = false;
};

// A panel's controls. Callers may still hold this collection after the panel is gone, and the
// interface methods then throw instead of reporting an empty list.
class SimToolbarControls : public host::ToolbarControls {
 public:
  // Both links are weak: the collection must prolong neither the definitions' life nor the panel's
  // validity. They are copied into each control that addCommand makes.
  SimToolbarControls(std::weak_ptr<SimCommandDefinitions> defs, std::weak_ptr<bool> panelAlive)
      : defs_(std::move(defs)), panelAlive_(std::move(panelAlive)) {}
  size_t count() const override;
  host::Ptr<host::ToolbarControl> item(size_t i) const override;
  host::Ptr<host::ToolbarControl> itemById(const std::string& id) const override;
  host::Ptr<host::ToolbarControl> addCommand(const host::Ptr<host::CommandDefinition>& definition) override;

  // ---- simulation: the controls in display order
  std::vector<host::Ptr<SimToolbarControl>> live() const;

 private:
  void check() const {
    if (panelAlive_.expired()) throw host::HostError("the toolbar panel was deleted");
  }
  std::weak_ptr<SimCommandDefinitions> defs_;
  std::weak_ptr<bool> panelAlive_;
  // Includes deleted controls and never shrinks, so read it through live(). After three adds and
  // one deletion it holds three entries, while count() gives 2.
  std::vector<host::Ptr<SimToolbarControl>> items_;
};

// A panel whose validity is carried by a shared token, so that deleting it reaches its controls
// too. Its id and name stay readable afterwards.
class SimToolbarPanel : public host::ToolbarPanel {
 public:
  SimToolbarPanel(std::string id, std::string name, std::weak_ptr<SimCommandDefinitions> defs)
      : id_(std::move(id)),
        name_(std::move(name)),
        alive_(std::make_shared<bool>(true)),
        controls_(std::make_shared<SimToolbarControls>(std::move(defs), alive_)) {}
  // Null after deleteMe() or kill(). The bool inside the token is not read; what counts is whether
  // the token still exists.
  bool isValid() const override { return alive_ != nullptr; }
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  host::Ptr<host::ToolbarControls> controls() override;
  // A panel has no visibility flag of its own: it shows for as long as it is valid, and asking
  // after deletion gives false instead of throwing.
  bool isVisible() const override { return isValid(); }
  bool deleteMe() override;

  // ---- simulation
  host::Ptr<SimToolbarControls> simControls() const { return controls_; }
  // Set by add() and reset to null when the collection is destroyed.
  void setOwner(SimToolbarPanels* owner) { owner_ = owner; }
  // Ends the panel and its controls without removing it from its collection, and ignores
  // refuseDelete_. Repeating the call has no further effect.
  void kill() { alive_.reset(); }
  // Makes the host refuse to delete the panel (a host-side failure).
  void refuseDelete(bool refuse) { refuseDelete_ = refuse; }

 private:
  void check() const {
    if (!alive_) throw host::HostError("toolbar panel '" + id_ + "' was deleted");
  }
  std::string id_, name_;
  // Must be declared before controls_: members are initialised in declaration order, and controls_
  // takes a weak copy of this token.
  std::shared_ptr<bool> alive_;  // controls watch it weakly
  host::Ptr<SimToolbarControls> controls_;
  // Not owning. It stays usable because the destructor of SimToolbarPanels clears it on the panels
  // still listed.
  SimToolbarPanels* owner_ = nullptr;
  // Stays in force until switched off, unlike the one-time refusals of command definitions.
  bool refuseDelete_ = false;
};

// Owns the panels of one tab or workspace and passes the shared definitions on to each panel it
// adds.
class SimToolbarPanels : public host::ToolbarPanels {
 public:
  explicit SimToolbarPanels(std::weak_ptr<SimCommandDefinitions> defs) : defs_(std::move(defs)) {}
  ~SimToolbarPanels() override;
  size_t count() const override { return items_.size(); }
  host::Ptr<host::ToolbarPanel> item(size_t i) const override;
  host::Ptr<host::ToolbarPanel> itemById(const std::string& id) const override;
  host::Ptr<host::ToolbarPanel> add(const std::string& id, const std::string& name) override;

  // ---- simulation
  host::Ptr<SimToolbarPanel> find(const std::string& id) const;
  // A reference to the live list: deleting or adding a panel while looping over it invalidates the
  // iterators, so copy it first in such a loop.
  const std::vector<host::Ptr<SimToolbarPanel>>& panels() const { return items_; }
  void erase(const SimToolbarPanel* panel);

 private:
  std::weak_ptr<SimCommandDefinitions> defs_;
  std::vector<host::Ptr<SimToolbarPanel>> items_;
};

// A tab is fixed once built: nothing here deletes it or changes its id, so it needs no validity
// check.
class SimToolbarTab : public host::ToolbarTab {
 public:
  SimToolbarTab(std::string id, std::string name, host::Ptr<SimToolbarPanels> panels)
      : id_(std::move(id)), name_(std::move(name)), panels_(std::move(panels)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  // Can be null, so test the result before using it.
  host::Ptr<host::ToolbarPanels> toolbarPanels() override { return panels_; }
  host::Ptr<SimToolbarPanels> simPanels() const { return panels_; }

 private:
  std::string id_, name_;
  host::Ptr<SimToolbarPanels> panels_;  // null: the host gives the tab no panel collection
};

// Tabs in the order they were added; there is no removal.
class SimToolbarTabs : public host::ToolbarTabs {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::ToolbarTab> item(size_t i) const override;
  host::Ptr<host::ToolbarTab> itemById(const std::string& id) const override;
  // The tab must be non-null, since lookups call id() on the entries.
  void add(host::Ptr<SimToolbarTab> tab) { items_.push_back(std::move(tab)); }
  host::Ptr<SimToolbarTab> find(const std::string& id) const;

 private:
  std::vector<host::Ptr<SimToolbarTab>> items_;
};

// Holds its tabs and, separately, panels of its own. A panel that belongs to a tab is not found
// through toolbarPanels() here.
class SimWorkspace : public host::Workspace {
 public:
  // The tab collection is created here and starts empty, so toolbarTabs() is not null; panels may
  // be null and is passed on as it is.
  SimWorkspace(std::string id, std::string name, host::Ptr<SimToolbarPanels> panels)
      : id_(std::move(id)),
        name_(std::move(name)),
        tabs_(std::make_shared<SimToolbarTabs>()),
        panels_(std::move(panels)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  host::Ptr<host::ToolbarTabs> toolbarTabs() override { return tabs_; }
  host::Ptr<host::ToolbarPanels> toolbarPanels() override { return panels_; }
  host::Ptr<SimToolbarTabs> simTabs() const { return tabs_; }
  host::Ptr<SimToolbarPanels> simPanels() const { return panels_; }

 private:
  std::string id_, name_;
  host::Ptr<SimToolbarTabs> tabs_;
  host::Ptr<SimToolbarPanels> panels_;
};

// The top level of the tree: workspace, then tabs, then panels, then controls.
class SimWorkspaces : public host::Workspaces {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::Workspace> item(size_t i) const override;
  host::Ptr<host::Workspace> itemById(const std::string& id) const override;
  // Takes the pointer as given, without a null or duplicate check. Tabs may still be added to the
  // workspace afterwards, as it is shared and not copied.
  void add(host::Ptr<SimWorkspace> ws) { items_.push_back(std::move(ws)); }
  host::Ptr<SimWorkspace> find(const std::string& id) const;

 private:
  std::vector<host::Ptr<SimWorkspace>> items_;
};

}  // namespace sim
