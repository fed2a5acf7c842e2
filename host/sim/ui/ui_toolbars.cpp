/*
 * Keeps toolbar objects in vectors, looks them up by index or id, and reports misuse by throwing
 * HostError. A command definition comes first, because addCommand takes a valid one; the control
 * made from it stores the id and looks the definition up again on demand. Deletion differs by
 * kind: definitions and panels leave their collection at once, while a control is flagged and then
 * filtered out by live(). Deleting a panel also drops its alive token, which invalidates its
 * controls without visiting them.
 */
#include "host/sim/ui/ui_toolbars.h"

#include <algorithm>

namespace sim {

namespace {
// An index past the end gives null, not an exception. Callers name Api and T is deduced, so a
// vector of simulation pointers can be returned as the host interface type.
template <class Api, class T>
host::Ptr<Api> at(const std::vector<host::Ptr<T>>& items, size_t i) {
  return i < items.size() ? items[i] : nullptr;
}

// Scans in insertion order and returns the first match in its simulation type, or null. Entries
// must be non-null, since id() is called on each one up to the match.
template <class T>
host::Ptr<T> byId(const std::vector<host::Ptr<T>>& items, const std::string& id) {
  for (const auto& it : items)
    if (it->id() == id) return it;
  return nullptr;
}
}  // namespace

// ---- command definitions ------------------------------------------------------------------------------------

host::Ptr<host::CommandCreatedEvent> SimCommandDefinition::commandCreated() {
  check();
  return created_;
}

// A second call throws from check(). If the collection is already gone, the weak owner_ yields
// null and the definition is just marked deleted.
bool SimCommandDefinition::deleteMe() {
  check();
  if (auto defs = owner_.lock()) defs->erase(this);
  deleted_ = true;
  return true;
}

host::Ptr<host::CommandDefinition> SimCommandDefinitions::item(size_t i) const {
  return at<host::CommandDefinition>(items_, i);
}

host::Ptr<host::CommandDefinition> SimCommandDefinitions::itemById(const std::string& id) const { return find(id); }

// At most one entry can match, because addButtonDefinition rejects an id that is already listed.
host::Ptr<SimCommandDefinition> SimCommandDefinitions::find(const std::string& id) const { return byId(items_, id); }

host::Ptr<host::CommandDefinition> SimCommandDefinitions::addButtonDefinition(const std::string& id,
                                                                              const std::string& name,
                                                                              const std::string& tooltip,
                                                                              const std::string& resourceFolder) {
  if (id.empty()) throw host::HostError("addButtonDefinition: empty id");
  if (find(id)) throw host::HostError("addButtonDefinition: a command definition '" + id + "' exists already");
  // Tested after the duplicate check, so a duplicate id leaves the pending refusal in place. One
  // entry is used up per failure: after two refuseNext("x") calls, two adds of "x" throw and the
  // third succeeds.
  if (auto it = std::find(refused_.begin(), refused_.end(), id); it != refused_.end()) {
    refused_.erase(it);
    throw host::HostError("addButtonDefinition: the host refused '" + id + "'");
  }
  auto def = std::make_shared<SimCommandDefinition>(id, name, tooltip, resourceFolder);
  // The back link that deleteMe uses to leave the list. weak_from_this() is empty unless a
  // shared_ptr owns this collection, so the collection has to be created through one.
  def->owner_ = weak_from_this();
  items_.push_back(def);
  return def;
}

void SimCommandDefinitions::erase(const SimCommandDefinition* def) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& d) { return d.get() == def; }),
               items_.end());
}

// ---- controls -----------------------------------------------------------------------------------------------

host::Ptr<host::CommandDefinition> SimToolbarControl::commandDefinition() const {
  check();
  // A control names its command by id, so a definition deleted and created again is found again.
  auto defs = defs_.lock();
  // Null means that the definition was deleted or its collection is gone; the control itself stays
  // valid in both cases.
  return defs ? defs->find(id_) : nullptr;
}

bool SimToolbarControl::isVisible() const {
  check();
  return visible_;
}

bool SimToolbarControl::isVisible(bool value) {
  check();
  visible_ = value;
  return true;
}

// Just sets the flag: a control has no link to its collection, so its entry stays in items_ and
// live() skips it from now on.
bool SimToolbarControl::deleteMe() {
  check();
  deleted_ = true;
  return true;
}

// Tests the control's own flag, not isValid(), and does not look at the panel. The public methods
// therefore call check() before they come here.
std::vector<host::Ptr<SimToolbarControl>> SimToolbarControls::live() const {
  std::vector<host::Ptr<SimToolbarControl>> out;
  for (const auto& c : items_)
    if (!c->deleted()) out.push_back(c);
  return out;
}

size_t SimToolbarControls::count() const {
  check();
  return live().size();
}

host::Ptr<host::ToolbarControl> SimToolbarControls::item(size_t i) const {
  check();
  // The index counts undeleted controls, so deleting one moves those after it down by one. live()
  // returns a temporary vector, but the returned pointer shares ownership of the control.
  return at<host::ToolbarControl>(live(), i);
}

host::Ptr<host::ToolbarControl> SimToolbarControls::itemById(const std::string& id) const {
  check();
  return byId(live(), id);
}

host::Ptr<host::ToolbarControl> SimToolbarControls::addCommand(const host::Ptr<host::CommandDefinition>& definition) {
  check();
  if (!definition || !definition->isValid()) throw host::HostError("addCommand: no valid command definition");
  // Searches live controls, so the id of a deleted one can be used again. Adding A and B, deleting
  // A and adding A again gives the display order B, A.
  if (itemById(definition->id())) throw host::HostError("addCommand: '" + definition->id() + "' is on the panel");
  // Copies the id and not the definition, which lets the control outlive it.
  auto c = std::make_shared<SimToolbarControl>(definition->id(), defs_, panelAlive_);
  // A new control shows, as the host's does.
  c->isVisible(true);
  items_.push_back(c);
  return c;
}

// ---- panels -------------------------------------------------------------------------------------------------

host::Ptr<host::ToolbarControls> SimToolbarPanel::controls() {
  check();
  return controls_;
}

bool SimToolbarPanel::deleteMe() {
  check();
  // Refuses before anything changes, so the panel stays listed and its controls stay valid.
  if (refuseDelete_) throw host::HostError("the host refused to delete panel '" + id_ + "'");
  if (owner_) owner_->erase(this);
  // Releases the sole strong reference to the token, so the weak copies held by the controls and
  // their collection expire together.
  alive_.reset();
  return true;
}

// Panels can outlive the collection through pointers held elsewhere. Clearing their raw owner
// pointer makes a later deleteMe() skip the erase instead of following a dangling pointer.
SimToolbarPanels::~SimToolbarPanels() {
  for (auto& p : items_) p->setOwner(nullptr);
}

host::Ptr<host::ToolbarPanel> SimToolbarPanels::item(size_t i) const { return at<host::ToolbarPanel>(items_, i); }

host::Ptr<host::ToolbarPanel> SimToolbarPanels::itemById(const std::string& id) const { return find(id); }

host::Ptr<SimToolbarPanel> SimToolbarPanels::find(const std::string& id) const { return byId(items_, id); }

host::Ptr<host::ToolbarPanel> SimToolbarPanels::add(const std::string& id, const std::string& name) {
  if (id.empty()) throw host::HostError("toolbarPanels.add: empty id");
  if (find(id)) throw host::HostError("toolbarPanels.add: a panel '" + id + "' exists already");
  auto p = std::make_shared<SimToolbarPanel>(id, name, defs_);
  p->setOwner(this);
  items_.push_back(p);
  return p;
}

void SimToolbarPanels::erase(const SimToolbarPanel* panel) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == panel; }),
               items_.end());
}

// ---- tabs and workspaces ------------------------------------------------------------------------------------

host::Ptr<host::ToolbarTab> SimToolbarTabs::item(size_t i) const { return at<host::ToolbarTab>(items_, i); }
host::Ptr<host::ToolbarTab> SimToolbarTabs::itemById(const std::string& id) const { return find(id); }
// Tabs are added without a duplicate check, so if two share an id the earlier one is found.
host::Ptr<SimToolbarTab> SimToolbarTabs::find(const std::string& id) const { return byId(items_, id); }

host::Ptr<host::Workspace> SimWorkspaces::item(size_t i) const { return at<host::Workspace>(items_, i); }
host::Ptr<host::Workspace> SimWorkspaces::itemById(const std::string& id) const { return find(id); }
// Returns the simulation type, so a caller can go on to simTabs() and simPanels() without a cast.
host::Ptr<SimWorkspace> SimWorkspaces::find(const std::string& id) const { return byId(items_, id); }

}  // namespace sim
