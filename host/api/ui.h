// The host seam, user-interface part: command definitions, workspaces and toolbars, commands with their events
// and handler base classes, every command input kind, the progress dialog and the active selections.
//
// Conventions (as the host's own API): a property is a getter `name()` and, where the host lets it be changed, a
// setter `name(value)` that returns true. A lookup that finds nothing returns null. A call the host refuses, and
// any use of an object whose owner is gone (an input of a closed dialog, a deleted panel), throws HostError.
// Events hold their handlers weakly, as the host does: the add-in keeps every handler object alive itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/api/core.h"

namespace host {

class Command;
class CommandInput;
class CommandInputs;
class CommandDefinition;
class ToolbarPanel;

// ---- Events and their handlers ------------------------------------------------------------------------------

class CommandCreatedEventArgs;
class CommandEventArgs;
class InputChangedEventArgs;

class CommandCreatedEventHandler {
 public:
  virtual ~CommandCreatedEventHandler();
  virtual void notify(const Ptr<CommandCreatedEventArgs>& args) = 0;
};

class CommandEventHandler {
 public:
  virtual ~CommandEventHandler();
  virtual void notify(const Ptr<CommandEventArgs>& args) = 0;
};

class InputChangedEventHandler {
 public:
  virtual ~InputChangedEventHandler();
  virtual void notify(const Ptr<InputChangedEventArgs>& args) = 0;
};

// An event of one object. `add` attaches a handler (held weakly: it fires while the add-in keeps it alive);
// adding the same handler twice attaches it once. Handlers fire in the order they were added.
template <class Handler>
class Event : public Base {
 public:
  virtual bool add(const Ptr<Handler>& handler) = 0;
  virtual bool remove(const Ptr<Handler>& handler) = 0;
};

class CommandCreatedEvent : public Event<CommandCreatedEventHandler> {
 public:
  std::string objectType() const override { return "adsk::core::CommandCreatedEvent"; }
};
class CommandEvent : public Event<CommandEventHandler> {
 public:
  std::string objectType() const override { return "adsk::core::CommandEvent"; }
};
class InputChangedEvent : public Event<InputChangedEventHandler> {
 public:
  std::string objectType() const override { return "adsk::core::InputChangedEvent"; }
};

class EventArgs : public Base {
 public:
  // The event that fired: the handler's way to tell execute from destroy.
  virtual Ptr<Base> firingEvent() const = 0;
};

class CommandCreatedEventArgs : public EventArgs {
 public:
  std::string objectType() const override { return "adsk::core::CommandCreatedEventArgs"; }
  // The new command, whose dialog the handler builds.
  virtual Ptr<Command> command() const = 0;
};

class CommandEventArgs : public EventArgs {
 public:
  std::string objectType() const override { return "adsk::core::CommandEventArgs"; }
  virtual Ptr<Command> command() const = 0;
  // Set false by an execute handler to keep the dialog open (OK refused). True unless a handler says otherwise.
  virtual bool isValidResult() const = 0;
  virtual bool isValidResult(bool value) = 0;
};

class InputChangedEventArgs : public EventArgs {
 public:
  std::string objectType() const override { return "adsk::core::InputChangedEventArgs"; }
  // The input the user changed.
  virtual Ptr<CommandInput> input() const = 0;
  // The collection that holds the changed input (a group's children for an input inside a group).
  virtual Ptr<CommandInputs> inputs() const = 0;
};

// ---- Command definitions ------------------------------------------------------------------------------------

class CommandDefinition : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ButtonDefinition"; }
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  virtual std::string tooltip() const = 0;
  // The folder of the command's icons, as given at creation.
  virtual std::string resourceFolder() const = 0;
  // Fires each time the user starts the command.
  virtual Ptr<CommandCreatedEvent> commandCreated() = 0;
  // Removes the definition from the host; the object is then no longer valid.
  virtual bool deleteMe() = 0;
};

class CommandDefinitions : public Base {
 public:
  std::string objectType() const override { return "adsk::core::CommandDefinitions"; }
  virtual size_t count() const = 0;
  virtual Ptr<CommandDefinition> item(size_t i) const = 0;
  virtual Ptr<CommandDefinition> itemById(const std::string& id) const = 0;
  // A new button definition; throws HostError when the id is empty or already defined.
  virtual Ptr<CommandDefinition> addButtonDefinition(const std::string& id, const std::string& name,
                                                     const std::string& tooltip,
                                                     const std::string& resourceFolder = "") = 0;
};

// ---- Workspaces, toolbar tabs, panels and controls ----------------------------------------------------------

// A control on a panel: the button of one command, identified by the command's id.
class ToolbarControl : public Base {
 public:
  std::string objectType() const override { return "adsk::core::CommandControl"; }
  virtual std::string id() const = 0;
  // The command definition of the control's id, or null when none is defined now.
  virtual Ptr<CommandDefinition> commandDefinition() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isVisible(bool value) = 0;
  virtual bool deleteMe() = 0;
};

class ToolbarControls : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ToolbarControls"; }
  virtual size_t count() const = 0;
  virtual Ptr<ToolbarControl> item(size_t i) const = 0;
  virtual Ptr<ToolbarControl> itemById(const std::string& id) const = 0;
  // Appends a control for the definition; throws HostError for a null or deleted definition or an id already
  // on the panel.
  virtual Ptr<ToolbarControl> addCommand(const Ptr<CommandDefinition>& definition) = 0;
};

class ToolbarPanel : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ToolbarPanel"; }
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  virtual Ptr<ToolbarControls> controls() = 0;
  virtual bool isVisible() const = 0;
  // Removes the panel and its controls; the object is then no longer valid.
  virtual bool deleteMe() = 0;
};

class ToolbarPanels : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ToolbarPanels"; }
  virtual size_t count() const = 0;
  virtual Ptr<ToolbarPanel> item(size_t i) const = 0;
  virtual Ptr<ToolbarPanel> itemById(const std::string& id) const = 0;
  // Appends a panel at the host's default position; throws HostError for an empty or existing id.
  virtual Ptr<ToolbarPanel> add(const std::string& id, const std::string& name) = 0;
};

class ToolbarTab : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ToolbarTab"; }
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  // The tab's panels; null when the host gives none.
  virtual Ptr<ToolbarPanels> toolbarPanels() = 0;
};

class ToolbarTabs : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ToolbarTabs"; }
  virtual size_t count() const = 0;
  virtual Ptr<ToolbarTab> item(size_t i) const = 0;
  virtual Ptr<ToolbarTab> itemById(const std::string& id) const = 0;
};

// "CAMEnvironment" is the CAM workspace; its milling tab is "CAMMillingTab".
class Workspace : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Workspace"; }
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  virtual Ptr<ToolbarTabs> toolbarTabs() = 0;
  // The workspace's own panels (outside any tab); null when the host gives none.
  virtual Ptr<ToolbarPanels> toolbarPanels() = 0;
};

class Workspaces : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Workspaces"; }
  virtual size_t count() const = 0;
  virtual Ptr<Workspace> item(size_t i) const = 0;
  virtual Ptr<Workspace> itemById(const std::string& id) const = 0;
};

// ---- Commands -----------------------------------------------------------------------------------------------

// One run of a command: its dialog. Valid from its created event until its dialog closes.
class Command : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Command"; }
  // The dialog's top-level inputs.
  virtual Ptr<CommandInputs> commandInputs() = 0;
  virtual Ptr<CommandDefinition> parentCommandDefinition() const = 0;

  // OK button text ("OK" by default) and Cancel button.
  virtual std::string okButtonText() const = 0;
  virtual bool okButtonText(const std::string& text) = 0;
  virtual bool isOKButtonVisible() const = 0;
  virtual bool isOKButtonVisible(bool value) = 0;
  virtual std::string cancelButtonText() const = 0;
  virtual bool cancelButtonText(const std::string& text) = 0;
  virtual bool isCancelButtonDisplayed() const = 0;
  virtual bool isCancelButtonDisplayed(bool value) = 0;
  // Dialog size in pixels; 0 x 0 until set (host default).
  virtual bool setDialogInitialSize(int width, int height) = 0;
  virtual bool setDialogMinimumSize(int width, int height) = 0;

  // OK pressed; the dialog closes unless a handler sets isValidResult false.
  virtual Ptr<CommandEvent> execute() = 0;
  // The dialog closes (after OK or Cancel).
  virtual Ptr<CommandEvent> destroy() = 0;
  // The user changed an input. Changes made by code do not fire it.
  virtual Ptr<InputChangedEvent> inputChanged() = 0;
};

// ---- Command inputs -----------------------------------------------------------------------------------------

enum class DropDownStyles { CheckBoxDropDownStyle = 0, LabeledIconDropDownStyle = 1, TextListDropDownStyle = 2 };

// What every input has. Using an input after its dialog closed throws HostError.
class CommandInput : public Base {
 public:
  virtual std::string id() const = 0;
  virtual std::string name() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isVisible(bool value) = 0;
  virtual bool isEnabled() const = 0;
  virtual bool isEnabled(bool value) = 0;
  virtual std::string tooltip() const = 0;
  virtual bool tooltip(const std::string& text) = 0;
  // The command whose dialog holds the input; null when it has none.
  virtual Ptr<Command> parentCommand() const = 0;
  // The group that holds the input; null at the top level.
  virtual Ptr<CommandInput> parentCommandInput() const = 0;
  virtual bool deleteMe() = 0;
};

class CommandInputs;

class GroupCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::GroupCommandInput"; }
  virtual Ptr<CommandInputs> children() = 0;
  virtual bool isExpanded() const = 0;
  virtual bool isExpanded(bool value) = 0;
};

class ListItem : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ListItem"; }
  virtual std::string name() const = 0;
  virtual bool name(const std::string& text) = 0;
  // Selecting an item of a text-list drop-down unselects the others.
  virtual bool isSelected() const = 0;
  virtual bool isSelected(bool value) = 0;
  // Position in its list, 0-based.
  virtual size_t index() const = 0;
  virtual std::string icon() const = 0;
  virtual bool deleteMe() = 0;
};

class ListItems : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ListItems"; }
  virtual size_t count() const = 0;
  virtual Ptr<ListItem> item(size_t i) const = 0;
  // Appends an item; in a text-list drop-down an item added selected takes the selection.
  virtual Ptr<ListItem> add(const std::string& name, bool isSelected, const std::string& icon = "") = 0;
  virtual bool clear() = 0;
};

class DropDownCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::DropDownCommandInput"; }
  virtual DropDownStyles dropDownStyle() const = 0;
  virtual Ptr<ListItems> listItems() = 0;
  // The selected item (the first selected one of a check-box list); null when none is selected.
  virtual Ptr<ListItem> selectedItem() const = 0;
};

// A check box, or (isCheckBox false) a push button whose press arrives as an input change with value true.
class BoolValueCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::BoolValueCommandInput"; }
  virtual bool value() const = 0;
  virtual bool value(bool v) = 0;
  virtual bool isCheckBox() const = 0;
  virtual std::string resourceFolder() const = 0;
};

// A number with a unit. `value` is in internal units: lengths in centimetres ("mm", "cm", "in"), angles in
// radians ("deg", "rad"); any other unit text ("m/min") keeps the number as given.
class ValueCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::ValueCommandInput"; }
  virtual double value() const = 0;
  virtual bool value(double v) = 0;
  // The text shown, in the input's unit ("5 mm" for a value of 0.5). Setting it parses it; throws HostError
  // for a text the host cannot read.
  virtual std::string expression() const = 0;
  virtual bool expression(const std::string& text) = 0;
  virtual std::string unitType() const = 0;
  virtual bool isValidExpression() const = 0;
};

class IntegerSpinnerCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::IntegerSpinnerCommandInput"; }
  virtual int value() const = 0;
  virtual bool value(int v) = 0;
  virtual int minimumValue() const = 0;
  virtual int maximumValue() const = 0;
  virtual int spinStep() const = 0;
};

class StringValueCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::StringValueCommandInput"; }
  virtual std::string value() const = 0;
  virtual bool value(const std::string& text) = 0;
  virtual bool isReadOnly() const = 0;
  virtual bool isReadOnly(bool value) = 0;
};

// Text shown in the dialog. `formattedText` is the text with its HTML-like tags (<b>, <br>); `text` is the
// plain text (tags dropped, <br> as a line break). Setting either replaces the content.
class TextBoxCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::TextBoxCommandInput"; }
  virtual std::string formattedText() const = 0;
  virtual bool formattedText(const std::string& text) = 0;
  virtual std::string text() const = 0;
  virtual bool text(const std::string& text) = 0;
  virtual int numRows() const = 0;
  virtual bool numRows(int rows) = 0;
  virtual bool isReadOnly() const = 0;
  virtual bool isReadOnly(bool value) = 0;
};

// One selected entity (of a selection input or of the active selections).
class Selection : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Selection"; }
  virtual Ptr<Base> entity() const = 0;
};

// Filters: "Faces", "PlanarFaces", "CylindricalFaces", "Edges", "LinearEdges", "CircularEdges", "Vertices",
// "Bodies", "SolidBodies", "SketchCurves", "SketchPoints", "Occurrences". Selection order is kept.
class SelectionCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::SelectionCommandInput"; }
  virtual std::string commandPrompt() const = 0;
  virtual bool addSelectionFilter(const std::string& filter) = 0;
  virtual bool clearSelectionFilter() = 0;
  virtual std::vector<std::string> selectionFilters() const = 0;
  // At least `minimum` selections wanted; `maximum` 0 means no upper bound.
  virtual bool setSelectionLimits(int minimum, int maximum = 0) = 0;
  virtual size_t selectionCount() const = 0;
  virtual Ptr<Selection> selection(size_t i) const = 0;
  virtual bool clearSelection() = 0;
  // Throws HostError when the entity is null, no longer valid, refused by the filters or over the limit.
  // An entity already selected stays selected once.
  virtual bool addSelection(const Ptr<Base>& entity) = 0;
};

// An arrow in the graphics window that the user can flip.
class DirectionCommandInput : public CommandInput {
 public:
  std::string objectType() const override { return "adsk::core::DirectionCommandInput"; }
  // Places the arrow; throws HostError for a direction without length.
  virtual bool setManipulator(const Point3D& origin, const Vector3D& direction) = 0;
  // The direction given to setManipulator (a user's flip does not change it: read isDirectionFlipped);
  // nothing before setManipulator.
  virtual std::optional<Vector3D> manipulatorDirection() const = 0;
  virtual std::optional<Point3D> manipulatorOrigin() const = 0;
  virtual bool isDirectionFlipped() const = 0;
  virtual bool isDirectionFlipped(bool value) = 0;
  virtual std::string resourceFolder() const = 0;
};

// The inputs of a dialog, or of a group. Creation order is display order. An id must be unique in the whole
// dialog: adding one already used throws HostError.
class CommandInputs : public Base {
 public:
  std::string objectType() const override { return "adsk::core::CommandInputs"; }
  virtual size_t count() const = 0;
  virtual Ptr<CommandInput> item(size_t i) const = 0;
  // Searches this collection and the groups inside it.
  virtual Ptr<CommandInput> itemById(const std::string& id) const = 0;
  virtual Ptr<Command> command() const = 0;

  virtual Ptr<GroupCommandInput> addGroupCommandInput(const std::string& id, const std::string& name) = 0;
  virtual Ptr<DropDownCommandInput> addDropDownCommandInput(const std::string& id, const std::string& name,
                                                            DropDownStyles style) = 0;
  virtual Ptr<BoolValueCommandInput> addBoolValueInput(const std::string& id, const std::string& name, bool isCheckBox,
                                                       const std::string& resourceFolder = "",
                                                       bool initialValue = false) = 0;
  virtual Ptr<ValueCommandInput> addValueInput(const std::string& id, const std::string& name,
                                               const std::string& unitType, const ValueInput& initialValue) = 0;
  // An initial value outside [min, max] is kept as given.
  virtual Ptr<IntegerSpinnerCommandInput> addIntegerSpinnerCommandInput(const std::string& id, const std::string& name,
                                                                        int min, int max, int spinStep,
                                                                        int initialValue) = 0;
  virtual Ptr<StringValueCommandInput> addStringValueInput(const std::string& id, const std::string& name,
                                                           const std::string& initialValue = "") = 0;
  virtual Ptr<TextBoxCommandInput> addTextBoxCommandInput(const std::string& id, const std::string& name,
                                                          const std::string& formattedText, int numRows,
                                                          bool isReadOnly) = 0;
  virtual Ptr<SelectionCommandInput> addSelectionInput(const std::string& id, const std::string& name,
                                                       const std::string& commandPrompt) = 0;
  virtual Ptr<DirectionCommandInput> addDirectionCommandInput(const std::string& id, const std::string& name,
                                                              const std::string& resourceFolder = "") = 0;
};

// Checked down-casts of inputs, for readability at call sites: `as<DropDownCommandInput>(inputs->itemById(id))`.
template <class T>
Ptr<T> as(const Ptr<CommandInput>& input) {
  return std::dynamic_pointer_cast<T>(input);
}

// ---- Progress dialog ----------------------------------------------------------------------------------------

class ProgressDialog : public Base {
 public:
  std::string objectType() const override { return "adsk::core::ProgressDialog"; }
  // Shows the dialog with a bar from minimumValue to maximumValue; `delay` seconds before it appears.
  virtual bool show(const std::string& title, const std::string& message, int minimumValue, int maximumValue,
                    int delay = 0) = 0;
  virtual bool hide() = 0;
  virtual bool isShowing() const = 0;
  virtual std::string title() const = 0;
  virtual int progressValue() const = 0;
  virtual bool progressValue(int value) = 0;
  virtual std::string message() const = 0;
  virtual bool message(const std::string& text) = 0;
  virtual int minimumValue() const = 0;
  virtual int maximumValue() const = 0;
  // True once the user pressed Cancel; the host notices the press while it processes events.
  virtual bool wasCancelled() const = 0;
  virtual std::string cancelButtonText() const = 0;
  virtual bool cancelButtonText(const std::string& text) = 0;
  virtual bool isCancelButtonShown() const = 0;
  virtual bool isCancelButtonShown(bool value) = 0;
  virtual bool isBackgroundTranslucent() const = 0;
  virtual bool isBackgroundTranslucent(bool value) = 0;
};

// ---- Active selections --------------------------------------------------------------------------------------

class Selections : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Selections"; }
  virtual size_t count() const = 0;
  virtual Ptr<Selection> item(size_t i) const = 0;
  virtual bool add(const Ptr<Base>& entity) = 0;
  virtual bool clear() = 0;
};

}  // namespace host
