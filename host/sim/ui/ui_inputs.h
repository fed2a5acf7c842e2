// The simulated host's command inputs. Every input shares its dialog's state: once the dialog closes, any use
// throws HostError. Changes made through these objects fire no event; a user's change is injected with
// simulate_user_change (host/sim/ui/user_interface.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/api/ui.h"
#include "host/sim/ui/ui_event.h"

namespace sim {

// Declared ahead because SimInput holds a weak pointer to its collection. SimInput::deleteMe calls
// into that collection, so its body has to follow the full class definition further down.
class SimCommandInputs;

// What every input kind shares: identity, visibility, its dialog and its place.
template <class Api>
class SimInput : public Api {
 public:
  // A new input has no command, group or collection yet; until place is called its parent getters
  // return null.
  SimInput(std::string id, std::string name, std::shared_ptr<DialogState> state)
      : id_(std::move(id)), name_(std::move(name)), state_(std::move(state)) {}

  // Reports closure or deletion without throwing, so a holder of an old pointer can test it before
  // calling the other accessors.
  bool isValid() const override { return state_->open && !deleted_; }
  std::string id() const override {
    check();
    return id_;
  }
  std::string name() const override {
    check();
    return name_;
  }
  bool isVisible() const override {
    check();
    return visible_;
  }
  bool isVisible(bool v) override {
    check();
    visible_ = v;
    return true;
  }
  bool isEnabled() const override {
    check();
    return enabled_;
  }
  bool isEnabled(bool v) override {
    check();
    enabled_ = v;
    return true;
  }
  std::string tooltip() const override {
    check();
    return tooltip_;
  }
  bool tooltip(const std::string& t) override {
    check();
    tooltip_ = t;
    return true;
  }
  // Null when the input was never placed or the command object is gone.
  host::Ptr<host::Command> parentCommand() const override {
    check();
    return command_.lock();
  }
  // Null when the input's collection belongs to no group, or when that group no longer exists.
  host::Ptr<host::CommandInput> parentCommandInput() const override {
    check();
    return group_.lock();
  }
  bool deleteMe() override;

  // ---- simulation
  void place(std::weak_ptr<host::Command> command, std::weak_ptr<host::CommandInput> group,
             std::weak_ptr<SimCommandInputs> owner) {
    command_ = std::move(command);
    group_ = std::move(group);
    owner_ = std::move(owner);
  }
  // Hands out the state without a check, so it can be read even after the dialog has closed. A
  // group uses it to give its children the same state.
  const std::shared_ptr<DialogState>& state() const { return state_; }

 protected:
  // Run first by the public accessors. The dialog is tested before the deletion flag, so a deleted
  // input in a closed dialog reports the closure.
  void check() const {
    state_->check();
    if (deleted_) throw host::HostError("input '" + id_ + "' was deleted");
  }

 private:
  std::string id_, name_, tooltip_;
  // Shared ownership keeps the state alive as long as any input does, which is what allows an old
  // pointer to throw HostError instead of reading freed memory.
  std::shared_ptr<DialogState> state_;
  // This link and the two below are weak because ownership runs downwards: a collection owns its
  // inputs and a group owns its collection. Strong links back would form cycles that are never
  // freed.
  std::weak_ptr<host::Command> command_;
  std::weak_ptr<host::CommandInput> group_;
  std::weak_ptr<SimCommandInputs> owner_;
  bool visible_ = true;
  bool enabled_ = true;
  // Set once by deleteMe and never reset, so a deleted input stays unusable even if its id is
  // claimed again.
  bool deleted_ = false;
};

// Owns its inputs in the order they were added. It must be created through a shared pointer,
// because each input it files receives a weak pointer back to it for later removal.
class SimCommandInputs : public host::CommandInputs, public std::enable_shared_from_this<SimCommandInputs> {
 public:
  SimCommandInputs(std::shared_ptr<DialogState> state, std::weak_ptr<host::Command> command,
                   std::weak_ptr<host::CommandInput> group)
      : state_(std::move(state)), command_(std::move(command)), group_(std::move(group)) {}

  // Depends on the dialog alone; there is no deletion flag for a collection.
  bool isValid() const override { return state_->open; }
  size_t count() const override;
  host::Ptr<host::CommandInput> item(size_t i) const override;
  host::Ptr<host::CommandInput> itemById(const std::string& id) const override;
  host::Ptr<host::Command> command() const override;

  host::Ptr<host::GroupCommandInput> addGroupCommandInput(const std::string& id, const std::string& name) override;
  host::Ptr<host::DropDownCommandInput> addDropDownCommandInput(const std::string& id, const std::string& name,
                                                                host::DropDownStyles style) override;
  host::Ptr<host::BoolValueCommandInput> addBoolValueInput(const std::string& id, const std::string& name,
                                                           bool isCheckBox, const std::string& resourceFolder = "",
                                                           bool initialValue = false) override;
  host::Ptr<host::ValueCommandInput> addValueInput(const std::string& id, const std::string& name,
                                                   const std::string& unitType,
                                                   const host::ValueInput& initialValue) override;
  host::Ptr<host::IntegerSpinnerCommandInput> addIntegerSpinnerCommandInput(const std::string& id,
                                                                            const std::string& name, int min, int max,
                                                                            int spinStep, int initialValue) override;
  host::Ptr<host::StringValueCommandInput> addStringValueInput(const std::string& id, const std::string& name,
                                                               const std::string& initialValue = "") override;
  host::Ptr<host::TextBoxCommandInput> addTextBoxCommandInput(const std::string& id, const std::string& name,
                                                              const std::string& formattedText, int numRows,
                                                              bool isReadOnly) override;
  host::Ptr<host::SelectionCommandInput> addSelectionInput(const std::string& id, const std::string& name,
                                                           const std::string& commandPrompt) override;
  host::Ptr<host::DirectionCommandInput> addDirectionCommandInput(const std::string& id, const std::string& name,
                                                                  const std::string& resourceFolder = "") override;

  // ---- simulation
  void erase(const host::CommandInput* input, const std::string& id);
  // Every input of the dialog in display order, groups followed by their children.
  std::vector<host::Ptr<host::CommandInput>> all() const;

 private:
  // The private add steps rely on this through claim, so an add call on a closed dialog fails
  // before an input is filed.
  void check() const { state_->check(); }
  void claim(const std::string& id);
  // The template's body is in the source file, so it can only be used there; a call from another
  // source file would not link without an explicit instantiation.
  template <class T>
  host::Ptr<T> adopt(host::Ptr<T> input);

  // The same object is handed to nested collections, which makes ids unique across the whole
  // dialog and closes all levels together.
  std::shared_ptr<DialogState> state_;
  std::weak_ptr<host::Command> command_;
  // Passed on to each input filed here as its parent input.
  std::weak_ptr<host::CommandInput> group_;
  std::vector<host::Ptr<host::CommandInput>> items_;
};

template <class Api>
bool SimInput<Api>::deleteMe() {
  check();
  // If the collection is already gone there is nothing to remove the input from, and only the flag
  // below is set.
  if (auto owner = owner_.lock()) owner->erase(this, id_);
  // The collection has dropped its pointer by now, so the caller's own pointer is what keeps this
  // object alive for this write. A second deleteMe then throws in check.
  deleted_ = true;
  return true;
}

// An input that owns a collection of further inputs. Construction takes two steps, the constructor
// and then makeChildren, because the children need a weak pointer to a group already held by a
// shared pointer.
class SimGroupInput : public SimInput<host::GroupCommandInput>, public std::enable_shared_from_this<SimGroupInput> {
 public:
  using SimInput::SimInput;
  host::Ptr<host::CommandInputs> children() override {
    check();
    return children_;
  }
  bool isExpanded() const override {
    check();
    return expanded_;
  }
  bool isExpanded(bool v) override {
    check();
    expanded_ = v;
    return true;
  }
  void makeChildren(std::weak_ptr<host::Command> command);
  // The unchecked counterpart of children, with the concrete type. The recursive searches use it
  // so that all() can also walk a closed dialog.
  host::Ptr<SimCommandInputs> simChildren() const { return children_; }

 private:
  // Null until makeChildren has run; itemById and all use it without a null test.
  host::Ptr<SimCommandInputs> children_;
  bool expanded_ = false;
};

// Items and their list refer to each other, so the list is named here and defined after the item.
struct ListState;

// One row of a drop-down. It knows its list only weakly and asks it to carry out selection, since
// choosing one row may have to clear others.
class SimListItem : public host::ListItem {
 public:
  SimListItem(std::string name, std::string icon, std::shared_ptr<DialogState> dialog, std::weak_ptr<ListState> list)
      : name_(std::move(name)), icon_(std::move(icon)), dialog_(std::move(dialog)), list_(std::move(list)) {}
  // An item becomes invalid in three ways: the dialog closes, the list is destroyed with its
  // drop-down, or the item is removed by deleteMe or clear.
  bool isValid() const override { return dialog_->open && !list_.expired() && !removed_; }
  std::string name() const override {
    check();
    return name_;
  }
  bool name(const std::string& n) override {
    check();
    name_ = n;
    return true;
  }
  bool isSelected() const override {
    check();
    return selected_;
  }
  bool isSelected(bool v) override;
  size_t index() const override;
  std::string icon() const override {
    check();
    return icon_;
  }
  bool deleteMe() override;

  // ---- simulation
  void setSelected(bool v) { selected_ = v; }
  // Lets clear invalidate the items that callers still hold; the list itself drops its pointers
  // right after.
  void markRemoved() { removed_ = true; }

 private:
  void check() const {
    dialog_->check();
    // The dialog was tested just above, so what remains is a removed item or a destroyed list.
    // Methods that lock the list depend on this test to get a non-null pointer.
    if (!isValid()) throw host::HostError("the list item was removed");
  }
  std::string name_, icon_;
  std::shared_ptr<DialogState> dialog_;
  // Weak because the list owns its items; a strong pointer here would keep both alive forever.
  std::weak_ptr<ListState> list_;
  bool selected_ = false;
  bool removed_ = false;
};

// The items of one drop-down, shared by its ListItems object and its items.
struct ListState {
  bool single = true;  // text list: at most one selected
  std::vector<host::Ptr<SimListItem>> items;
  // Assumes the item belongs to this list and does no check of its own; callers check the dialog
  // and the item first.
  void select(SimListItem* item, bool v);
};

// A thin view that holds no items itself, so what is added or cleared here is seen at once by the
// drop-down's selectedItem.
class SimListItems : public host::ListItems {
 public:
  SimListItems(std::shared_ptr<DialogState> dialog, std::shared_ptr<ListState> list)
      : dialog_(std::move(dialog)), list_(std::move(list)) {}
  // Tests only the dialog, because the view shares ownership of the list and the list therefore
  // cannot vanish under it.
  bool isValid() const override { return dialog_->open; }
  size_t count() const override {
    dialog_->check();
    return list_->items.size();
  }
  host::Ptr<host::ListItem> item(size_t i) const override;
  host::Ptr<host::ListItem> add(const std::string& name, bool isSelected, const std::string& icon = "") override;
  bool clear() override;

 private:
  std::shared_ptr<DialogState> dialog_;
  std::shared_ptr<ListState> list_;
};

// Selection is not stored in the drop-down; it is read from the flags of the items in the shared
// list.
class SimDropDownInput : public SimInput<host::DropDownCommandInput> {
 public:
  SimDropDownInput(std::string id, std::string name, std::shared_ptr<DialogState> state, host::DropDownStyles style);
  host::DropDownStyles dropDownStyle() const override {
    check();
    return style_;
  }
  host::Ptr<host::ListItems> listItems() override {
    check();
    return items_;
  }
  host::Ptr<host::ListItem> selectedItem() const override;

 private:
  host::DropDownStyles style_;
  // Must stay declared before items_: members are initialised in declaration order, and the item
  // collection is constructed from this pointer.
  std::shared_ptr<ListState> list_;
  host::Ptr<SimListItems> items_;
};

// A stored yes or no. Whether it is a check box and its resource folder are fixed at construction;
// only the value can change.
class SimBoolInput : public SimInput<host::BoolValueCommandInput> {
 public:
  SimBoolInput(std::string id, std::string name, std::shared_ptr<DialogState> state, bool checkBox, std::string folder,
               bool value)
      : SimInput(std::move(id), std::move(name), std::move(state)),
        checkBox_(checkBox),
        folder_(std::move(folder)),
        value_(value) {}
  bool value() const override {
    check();
    return value_;
  }
  bool value(bool v) override {
    check();
    value_ = v;
    return true;
  }
  bool isCheckBox() const override {
    check();
    return checkBox_;
  }
  std::string resourceFolder() const override {
    check();
    return folder_;
  }

 private:
  bool checkBox_;
  std::string folder_;
  bool value_;
};

// Holds one number in internal units and the unit it is shown in. The expression text is not
// stored but formatted anew from the number, so setting "1 in" on a "mm" input reads back in mm.
class SimValueInput : public SimInput<host::ValueCommandInput> {
 public:
  SimValueInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string unit,
                const host::ValueInput& initial);
  double value() const override {
    check();
    return value_;
  }
  bool value(double v) override;
  std::string expression() const override;
  bool expression(const std::string& text) override;
  std::string unitType() const override {
    check();
    return unit_;
  }
  // Unreadable text throws in the setter or the constructor and is never stored, so the input
  // cannot hold an invalid expression.
  bool isValidExpression() const override {
    check();
    return true;
  }

 private:
  std::string unit_;
  // Kept in internal units, centimetres or radians for the known units, whatever unit_ says.
  double value_ = 0;
};

// Internal value of an expression text in a unit ("5 mm" in "mm" gives 0.5); throws HostError when unreadable.
double parseValueExpression(const std::string& text, const std::string& unit);
// The text the host shows for an internal value in a unit.
std::string formatValueExpression(double value, const std::string& unit);

// The limits and the step are set at construction and have no setters; the value is the one part
// that can change later.
class SimIntegerSpinnerInput : public SimInput<host::IntegerSpinnerCommandInput> {
 public:
  SimIntegerSpinnerInput(std::string id, std::string name, std::shared_ptr<DialogState> state, int min, int max,
                         int step, int value)
      : SimInput(std::move(id), std::move(name), std::move(state)), min_(min), max_(max), step_(step), value_(value) {}
  int value() const override {
    check();
    return value_;
  }
  bool value(int v) override {
    check();
    value_ = v;
    return true;
  }
  int minimumValue() const override {
    check();
    return min_;
  }
  int maximumValue() const override {
    check();
    return max_;
  }
  int spinStep() const override {
    check();
    return step_;
  }

 private:
  int min_, max_, step_, value_;
};

class SimStringInput : public SimInput<host::StringValueCommandInput> {
 public:
  SimStringInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string value)
      : SimInput(std::move(id), std::move(name), std::move(state)), value_(std::move(value)) {}
  std::string value() const override {
    check();
    return value_;
  }
  bool value(const std::string& v) override {
    check();
    value_ = v;
    return true;
  }
  bool isReadOnly() const override {
    check();
    return readOnly_;
  }
  // The flag only records the state for readers; it does not stop value(v) from changing the text
  // through this object.
  bool isReadOnly(bool v) override {
    check();
    readOnly_ = v;
    return true;
  }

 private:
  std::string value_;
  bool readOnly_ = false;
};

// Only the formatted text is stored. The plain text is derived from it on reading and converted to
// markup on writing, so the two views cannot drift apart.
class SimTextBoxInput : public SimInput<host::TextBoxCommandInput> {
 public:
  SimTextBoxInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string text, int rows,
                  bool readOnly)
      : SimInput(std::move(id), std::move(name), std::move(state)),
        formatted_(std::move(text)),
        rows_(rows),
        readOnly_(readOnly) {}
  std::string formattedText() const override {
    check();
    return formatted_;
  }
  // Takes the markup unchanged, tags included, whereas text(t) escapes its argument first. Passing
  // "<b>" here makes a tag; passing it there shows the three characters.
  bool formattedText(const std::string& t) override {
    check();
    formatted_ = t;
    return true;
  }
  std::string text() const override;
  bool text(const std::string& t) override;
  int numRows() const override {
    check();
    return rows_;
  }
  bool numRows(int r) override {
    check();
    rows_ = r;
    return true;
  }
  bool isReadOnly() const override {
    check();
    return readOnly_;
  }
  bool isReadOnly(bool v) override {
    check();
    readOnly_ = v;
    return true;
  }

 private:
  std::string formatted_;
  int rows_;
  bool readOnly_;
};

// Plain text of HTML-like formatted text: tags dropped, <br> a line break, the five entities decoded.
std::string plainText(const std::string& formatted);

// Keeps its entity alive and has no link to the dialog, so a selection obtained earlier can still
// be read after the dialog closes or the selection is cleared.
class SimSelection : public host::Selection {
 public:
  explicit SimSelection(host::Ptr<host::Base> entity) : entity_(std::move(entity)) {}
  host::Ptr<host::Base> entity() const override { return entity_; }

 private:
  host::Ptr<host::Base> entity_;
};

// Whether an entity of this host type passes a selection filter name.
bool selectionFilterAccepts(const std::string& filter, const std::string& objectType);

// Collects entities in the order they were selected. Filters and the upper limit apply only at the
// moment of adding, so changing them later leaves existing selections in place.
class SimSelectionInput : public SimInput<host::SelectionCommandInput> {
 public:
  SimSelectionInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string prompt)
      : SimInput(std::move(id), std::move(name), std::move(state)), prompt_(std::move(prompt)) {}
  std::string commandPrompt() const override {
    check();
    return prompt_;
  }
  bool addSelectionFilter(const std::string& filter) override;
  // With the filter list empty, addSelection accepts entities of any type.
  bool clearSelectionFilter() override {
    check();
    filters_.clear();
    return true;
  }
  std::vector<std::string> selectionFilters() const override {
    check();
    return filters_;
  }
  bool setSelectionLimits(int minimum, int maximum = 0) override;
  size_t selectionCount() const override {
    check();
    return selected_.size();
  }
  host::Ptr<host::Selection> selection(size_t i) const override;
  // Filters and limits stay in force for what is selected next.
  bool clearSelection() override {
    check();
    selected_.clear();
    return true;
  }
  bool addSelection(const host::Ptr<host::Base>& entity) override;

  // ---- simulation
  int minimumSelections() const { return min_; }
  // Zero stands for no upper limit and must not be read as "none allowed". Like the minimum, it
  // can be read after the dialog closes.
  int maximumSelections() const { return max_; }

 private:
  std::string prompt_;
  std::vector<std::string> filters_;
  // By default at least one selection is wanted and there is no upper limit. Adding enforces only
  // the maximum; the minimum is merely stored and reported.
  int min_ = 1, max_ = 0;
  std::vector<host::Ptr<host::Selection>> selected_;
};

// Stores a manipulator's origin and direction together with a separate flip flag; setting one does
// not alter the other.
class SimDirectionInput : public SimInput<host::DirectionCommandInput> {
 public:
  SimDirectionInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string folder)
      : SimInput(std::move(id), std::move(name), std::move(state)), folder_(std::move(folder)) {}
  bool setManipulator(const host::Point3D& origin, const host::Vector3D& direction) override;
  // Empty until setManipulator has succeeded once. The vector comes back as it was set, neither
  // normalised nor reversed by the flip flag, so a caller must combine the two itself.
  std::optional<host::Vector3D> manipulatorDirection() const override {
    check();
    return direction_;
  }
  std::optional<host::Point3D> manipulatorOrigin() const override {
    check();
    return origin_;
  }
  bool isDirectionFlipped() const override {
    check();
    return flipped_;
  }
  bool isDirectionFlipped(bool v) override {
    check();
    flipped_ = v;
    return true;
  }
  std::string resourceFolder() const override {
    check();
    return folder_;
  }

 private:
  std::string folder_;
  // Set together with the direction after its length is checked, so either both are present or
  // neither is.
  std::optional<host::Point3D> origin_;
  std::optional<host::Vector3D> direction_;
  bool flipped_ = false;
};

}  // namespace sim
