/*
 * Creates and edits the inputs of a simulated dialog, and converts between the text a user reads
 * and the stored form. An add call claims the id in the dialog's shared state, constructs the
 * input and files it in the collection with weak links back to its command, group and collection.
 * A group owns a nested collection over the same state, so lookups and listings recurse. A
 * drop-down, its item collection and its items all work on one shared list. Where a setter can
 * refuse a value, it does so before storing anything, so the old value survives.
 */
#include "host/sim/ui/ui_inputs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "host/sim/ui/display_number.h"

namespace sim {

// ---- collections --------------------------------------------------------------------------------------------

size_t SimCommandInputs::count() const {
  check();
  return items_.size();
}

// An index past the end gives null rather than an exception; only a closed dialog throws.
host::Ptr<host::CommandInput> SimCommandInputs::item(size_t i) const {
  check();
  return i < items_.size() ? items_[i] : nullptr;
}

// Searches depth first: an input is compared, then, if it is a group, its nested collection is
// searched before the next sibling. A caller at the top therefore finds an input without knowing
// its group, while a call on a group's own collection sees only that subtree. No match gives null.
host::Ptr<host::CommandInput> SimCommandInputs::itemById(const std::string& id) const {
  check();
  for (const auto& in : items_) {
    if (in->id() == id) return in;
    if (auto g = std::dynamic_pointer_cast<SimGroupInput>(in))
      if (auto found = g->simChildren()->itemById(id)) return found;
  }
  return nullptr;
}

host::Ptr<host::Command> SimCommandInputs::command() const {
  check();
  // The link is weak, so this is null once the command object is gone.
  return command_.lock();
}

// Unlike the other lookups this does not check the dialog, so it still works after closing. With
// an input a, a group g holding b, then c, the result is a, g, b, c.
std::vector<host::Ptr<host::CommandInput>> SimCommandInputs::all() const {
  std::vector<host::Ptr<host::CommandInput>> out;
  for (const auto& in : items_) {
    out.push_back(in);
    if (auto g = std::dynamic_pointer_cast<SimGroupInput>(in)) {
      auto inner = g->simChildren()->all();
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

// Reserves an id for the whole dialog, not just this collection, because nested collections share
// one state: an id used inside a group is refused at the top level too. Each add method calls this
// before filing its input, so a refusal adds nothing.
void SimCommandInputs::claim(const std::string& id) {
  check();
  if (id.empty()) throw host::HostError("a command input needs an id");
  auto& ids = state_->ids;
  if (std::find(ids.begin(), ids.end(), id) != ids.end())
    throw host::HostError("a command input with the id '" + id + "' exists already in this dialog");
  ids.push_back(id);
}

// Called from an input's deleteMe. Matching is by object address, and the id is passed separately
// because the shared id list is kept apart from the items.
void SimCommandInputs::erase(const host::CommandInput* input, const std::string& id) {
  items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == input; }),
               items_.end());
  // Releasing the id lets a later add call use it again; otherwise claim would refuse it as a
  // duplicate.
  auto& ids = state_->ids;
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

template <class T>
host::Ptr<T> SimCommandInputs::adopt(host::Ptr<T> input) {
  // The collection must itself be owned by a shared pointer here. If not, weak_from_this gives an
  // empty link and deleteMe could not find the collection to remove the input from.
  input->place(command_, group_, weak_from_this());
  items_.push_back(input);
  return input;
}

host::Ptr<host::GroupCommandInput> SimCommandInputs::addGroupCommandInput(const std::string& id,
                                                                          const std::string& name) {
  claim(id);
  auto g = std::make_shared<SimGroupInput>(id, name, state_);
  // The order matters: the children need a weak pointer to the group, which exists only after
  // make_shared has returned, and the group must have its collection before adopt makes it
  // reachable through itemById or all.
  g->makeChildren(command_);
  return adopt(g);
}

host::Ptr<host::DropDownCommandInput> SimCommandInputs::addDropDownCommandInput(const std::string& id,
                                                                                const std::string& name,
                                                                                host::DropDownStyles style) {
  claim(id);
  return adopt(std::make_shared<SimDropDownInput>(id, name, state_, style));
}

host::Ptr<host::BoolValueCommandInput> SimCommandInputs::addBoolValueInput(const std::string& id,
                                                                           const std::string& name, bool isCheckBox,
                                                                           const std::string& resourceFolder,
                                                                           bool initialValue) {
  claim(id);
  return adopt(std::make_shared<SimBoolInput>(id, name, state_, isCheckBox, resourceFolder, initialValue));
}

host::Ptr<host::ValueCommandInput> SimCommandInputs::addValueInput(const std::string& id, const std::string& name,
                                                                   const std::string& unitType,
                                                                   const host::ValueInput& initialValue) {
  // The input's constructor does not look at the dialog, so without this check a closed dialog
  // given unreadable text would report the text instead of the closure.
  check();
  // Built before the id is claimed, so an unreadable initial value leaves the dialog unchanged.
  auto v = std::make_shared<SimValueInput>(id, name, state_, unitType, initialValue);
  // May still refuse an empty or duplicate id; the finished input is then simply discarded.
  claim(id);
  return adopt(v);
}

host::Ptr<host::IntegerSpinnerCommandInput> SimCommandInputs::addIntegerSpinnerCommandInput(
    const std::string& id, const std::string& name, int min, int max, int spinStep, int initialValue) {
  claim(id);
  return adopt(std::make_shared<SimIntegerSpinnerInput>(id, name, state_, min, max, spinStep, initialValue));
}

host::Ptr<host::StringValueCommandInput> SimCommandInputs::addStringValueInput(const std::string& id,
                                                                               const std::string& name,
                                                                               const std::string& initialValue) {
  claim(id);
  return adopt(std::make_shared<SimStringInput>(id, name, state_, initialValue));
}

host::Ptr<host::TextBoxCommandInput> SimCommandInputs::addTextBoxCommandInput(const std::string& id,
                                                                              const std::string& name,
                                                                              const std::string& formattedText,
                                                                              int numRows, bool isReadOnly) {
  claim(id);
  return adopt(std::make_shared<SimTextBoxInput>(id, name, state_, formattedText, numRows, isReadOnly));
}

host::Ptr<host::SelectionCommandInput> SimCommandInputs::addSelectionInput(const std::string& id,
                                                                           const std::string& name,
                                                                           const std::string& commandPrompt) {
  claim(id);
  return adopt(std::make_shared<SimSelectionInput>(id, name, state_, commandPrompt));
}

host::Ptr<host::DirectionCommandInput> SimCommandInputs::addDirectionCommandInput(const std::string& id,
                                                                                  const std::string& name,
                                                                                  const std::string& resourceFolder) {
  claim(id);
  return adopt(std::make_shared<SimDirectionInput>(id, name, state_, resourceFolder));
}

void SimGroupInput::makeChildren(std::weak_ptr<host::Command> command) {
  // The nested collection gets the same dialog state and command as its parent, plus a weak
  // pointer to this group, which its inputs later return as their parent input.
  children_ = std::make_shared<SimCommandInputs>(state(), std::move(command),
                                                 std::weak_ptr<host::CommandInput>(weak_from_this()));
}

// ---- drop-downs ---------------------------------------------------------------------------------------------

void ListState::select(SimListItem* item, bool v) {
  // In a single-choice list every item is cleared first, including the one being chosen, so the
  // item's own flag must be set afterwards. With a selected, select(b, true) leaves only b.
  // Deselecting touches just the given item and may leave none selected.
  if (v && single)
    for (auto& other : items) other->setSelected(false);
  item->setSelected(v);
}

bool SimListItem::isSelected(bool v) {
  check();
  // The change goes through the list because only the list can clear the other items. The lock
  // cannot be null here: check has already rejected an expired list.
  list_.lock()->select(this, v);
  return true;
}

// The position is searched for on each call rather than stored, so it follows deletions: once the
// item at 0 is deleted, the one that was at 1 reports 0.
size_t SimListItem::index() const {
  check();
  auto list = list_.lock();
  for (size_t i = 0; i < list->items.size(); ++i)
    if (list->items[i].get() == this) return i;
  throw host::HostError("the list item was removed");
}

bool SimListItem::deleteMe() {
  check();
  auto list = list_.lock();
  auto& items = list->items;
  items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == this; }), items.end());
  // Pointers held elsewhere outlive the removal; this flag makes their later calls throw instead
  // of acting on a list the item has left.
  removed_ = true;
  return true;
}

host::Ptr<host::ListItem> SimListItems::item(size_t i) const {
  dialog_->check();
  return i < list_->items.size() ? list_->items[i] : nullptr;
}

host::Ptr<host::ListItem> SimListItems::add(const std::string& name, bool isSelected, const std::string& icon) {
  dialog_->check();
  auto item = std::make_shared<SimListItem>(name, icon, dialog_, list_);
  list_->items.push_back(item);
  // Selecting through the list makes a new item displace the earlier choice in a single-choice
  // list. Adding with isSelected false leaves the current choice alone.
  if (isSelected) list_->select(item.get(), true);
  return item;
}

bool SimListItems::clear() {
  dialog_->check();
  // Items must be marked before the list is emptied, since afterwards the list no longer has
  // pointers to reach them.
  for (auto& it : list_->items) it->markRemoved();
  list_->items.clear();
  return true;
}

// The state is copied into the base, not moved, because the item collection built further down
// needs it as well.
SimDropDownInput::SimDropDownInput(std::string id, std::string name, std::shared_ptr<DialogState> state,
                                   host::DropDownStyles style)
    : SimInput(std::move(id), std::move(name), state),
      style_(style),
      list_(std::make_shared<ListState>()),
      items_(std::make_shared<SimListItems>(state, list_)) {
  // Every style except the check box one allows a single choice.
  list_->single = style != host::DropDownStyles::CheckBoxDropDownStyle;
}

host::Ptr<host::ListItem> SimDropDownInput::selectedItem() const {
  check();
  // Returns the first selected item in list order. In a check box list several may be selected and
  // the later ones are not reported here.
  for (const auto& it : list_->items)
    if (it->isSelected()) return it;
  return nullptr;
}

// ---- value inputs -------------------------------------------------------------------------------------------

namespace {
// Shown units per internal unit (lengths in centimetres, angles in radians). Dividing by 10 rather than
// multiplying by 0.1 keeps "3 mm" at exactly the double nearest 0.3.
struct UnitInfo {
  // Text to internal divides by this factor and internal to text multiplies by it. For "in" it is
  // 1/2.54, so 1 in becomes 2.54 internally.
  double perInternal;
  char kind;  // 'L' length, 'A' angle
};

// Names are matched exactly, case included. An empty result means the unit is unknown, and callers
// then use the number without scaling or refuse it.
std::optional<UnitInfo> unitInfo(const std::string& unit) {
  if (unit == "mm") return UnitInfo{10.0, 'L'};
  if (unit == "cm") return UnitInfo{1.0, 'L'};
  if (unit == "m") return UnitInfo{0.01, 'L'};
  if (unit == "in") return UnitInfo{1.0 / 2.54, 'L'};
  if (unit == "ft") return UnitInfo{1.0 / 30.48, 'L'};
  if (unit == "deg") return UnitInfo{180.0 / std::numbers::pi, 'A'};
  if (unit == "rad") return UnitInfo{1.0, 'A'};
  return std::nullopt;
}

// Strips spaces and tabs only; text made of nothing else becomes empty.
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Reads an optional sign, one number and an optional unit; arithmetic is not evaluated. For a "mm"
// input, "5" and "5 mm" both give 0.5 and "1 in" gives 2.54.
double parseValueExpression(const std::string& text, const std::string& unit) {
  std::string t = trim(text);
  const char* b = t.data();
  const char* e = t.data() + t.size();
  const char* p = b;
  // from_chars does not accept a leading plus, so the sign is stepped over here and a minus is
  // applied after the number is read.
  if (p < e && (*p == '+' || *p == '-')) ++p;
  double number = 0;
  auto res = std::from_chars(p, e, number);
  // Covers blank text, text that does not start with a number, and numbers too large for a double.
  if (res.ec != std::errc() || res.ptr == p) throw host::HostError("invalid expression '" + text + "'");
  if (*b == '-') number = -number;
  std::string given = trim(std::string(res.ptr, e));
  // from_chars also reads "inf" and "nan" as numbers, which must not become a stored value.
  if (!std::isfinite(number)) throw host::HostError("invalid expression '" + text + "'");

  auto target = unitInfo(unit);
  // Without a unit in the text, the input's own unit applies. The equality test also admits units
  // missing from the table: "4 kg" for a "kg" input gives 4 unscaled.
  if (given.empty() || given == unit) return target ? number / target->perInternal : number;
  auto source = unitInfo(given);
  // Lengths and angles do not mix: "90 deg" is refused for "mm", but for "rad" it gives about
  // 1.5708.
  if (!target || !source || source->kind != target->kind)
    throw host::HostError("invalid expression '" + text + "' for unit '" + unit + "'");
  return number / source->perInternal;
}

// Inverse of the parser: 0.5 with "mm" is shown as the number 5 followed by the unit. An unknown
// unit is appended to the unscaled number.
std::string formatValueExpression(double value, const std::string& unit) {
  auto info = unitInfo(unit);
  double shown = info ? value * info->perInternal : value;
  std::string out = displayNumber(shown);
  return unit.empty() ? out : out + " " + unit;
}

SimValueInput::SimValueInput(std::string id, std::string name, std::shared_ptr<DialogState> state, std::string unit,
                             const host::ValueInput& initial)
    : SimInput(std::move(id), std::move(name), std::move(state)), unit_(std::move(unit)) {
  switch (initial.valueType()) {
    // A real is taken as already internal, so 0.5 on a "mm" input means 5 mm, while a string is
    // read in the input's unit.
    case host::ValueInput::Kind::Real:
      if (!std::isfinite(initial.realValue())) throw host::HostError("addValueInput: the value is not finite");
      value_ = initial.realValue();
      break;
    case host::ValueInput::Kind::String:
      value_ = parseValueExpression(initial.stringValue(), unit_);
      break;
    case host::ValueInput::Kind::Boolean:
      throw host::HostError("addValueInput: a boolean is not a value");
  }
}

bool SimValueInput::value(double v) {
  check();
  if (!std::isfinite(v)) throw host::HostError("value: not a finite number");
  value_ = v;
  return true;
}

std::string SimValueInput::expression() const {
  check();
  return formatValueExpression(value_, unit_);
}

bool SimValueInput::expression(const std::string& text) {
  check();
  // If parsing throws, the assignment never happens and the previous value stays.
  value_ = parseValueExpression(text, unit_);
  return true;
}

// ---- text boxes ---------------------------------------------------------------------------------------------

std::string plainText(const std::string& formatted) {
  std::string out;
  for (size_t i = 0; i < formatted.size();) {
    char c = formatted[i];
    if (c == '<') {
      auto close = formatted.find('>', i);
      // A "<" that is never closed is not a tag, so the rest of the text is copied as it stands,
      // without decoding entities in it.
      if (close == std::string::npos) {
        out += formatted.substr(i);
        break;
      }
      std::string tag = formatted.substr(i + 1, close - i - 1);
      // Lowercasing lets "<BR>" count as a line break. The three spellings below are matched
      // exactly; other tags vanish and only the text around them remains.
      std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char ch) { return std::tolower(ch); });
      if (tag == "br" || tag == "br/" || tag == "br /") out += '\n';
      i = close + 1;
    } else if (c == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
      bool done = false;
      // Each entity is consumed whole and its result is not read again, so "&amp;lt;" yields
      // "&lt;" and not "<".
      for (const auto& [name, ch] : entities) {
        std::string n = name;
        if (formatted.compare(i, n.size(), n) == 0) {
          out += ch;
          i += n.size();
          done = true;
          break;
        }
      }
      // An ampersand that starts no known entity is kept as an ordinary character.
      if (!done) out += formatted[i++];
    } else {
      out += formatted[i++];
    }
  }
  return out;
}

std::string SimTextBoxInput::text() const {
  check();
  return plainText(formatted_);
}

bool SimTextBoxInput::text(const std::string& t) {
  check();
  // Plain text is shown as given: its markup characters are kept, not read as tags.
  std::string escaped;
  // The replacements mirror what plainText decodes, so text() returns what was set: "a<b" is
  // stored as "a&lt;b" and reads back as "a<b".
  for (char c : t) {
    if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '&')
      escaped += "&amp;";
    else if (c == '\n')
      escaped += "<br>";
    else
      escaped += c;
  }
  formatted_ = escaped;
  return true;
}

// ---- selections ---------------------------------------------------------------------------------------------

bool selectionFilterAccepts(const std::string& filter, const std::string& type) {
  auto is = [&](const char* t) { return type == std::string("adsk::fusion::") + t; };
  // Anything whose type name begins with the Sketch prefix counts as a curve unless excluded here:
  // the sketch itself, points, texts and dimensions.
  auto sketchCurve = type.rfind("adsk::fusion::Sketch", 0) == 0 && !is("SketchPoint") && !is("Sketch") &&
                     !is("SketchText") && !is("SketchDimension");
  // Only the type name is available, so the face filters are equivalent here: "PlanarFaces"
  // accepts any BRepFace whatever its shape. The edge and body filters are grouped the same way.
  if (filter == "Faces" || filter == "PlanarFaces" || filter == "CylindricalFaces" || filter == "ConicalFaces" ||
      filter == "SphericalFaces" || filter == "ToroidalFaces" || filter == "SplineFaces")
    return is("BRepFace");
  if (filter == "Edges" || filter == "LinearEdges" || filter == "CircularEdges") return is("BRepEdge");
  if (filter == "Vertices") return is("BRepVertex");
  if (filter == "Bodies" || filter == "SolidBodies") return is("BRepBody");
  if (filter == "SketchCurves") return sketchCurve;
  if (filter == "SketchPoints") return is("SketchPoint");
  if (filter == "Occurrences") return is("Occurrence");
  return false;
}

bool SimSelectionInput::addSelectionFilter(const std::string& filter) {
  check();
  // Keep this list in step with selectionFilterAccepts: a name added only here would be accepted
  // as a filter but match no entity.
  static const char* known[] = {"Faces",          "PlanarFaces",   "CylindricalFaces", "ConicalFaces",
                                "SphericalFaces", "ToroidalFaces", "SplineFaces",      "Edges",
                                "LinearEdges",    "CircularEdges", "Vertices",         "Bodies",
                                "SolidBodies",    "SketchCurves",  "SketchPoints",     "Occurrences"};
  if (std::find(std::begin(known), std::end(known), filter) == std::end(known))
    throw host::HostError("addSelectionFilter: unknown filter '" + filter + "'");
  if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) filters_.push_back(filter);
  return true;
}

bool SimSelectionInput::setSelectionLimits(int minimum, int maximum) {
  check();
  // A maximum of 0 means no upper limit, so (2, 0) is valid while (2, 1) is refused. Selections
  // already made are not checked against new limits.
  if (minimum < 0 || maximum < 0 || (maximum > 0 && maximum < minimum))
    throw host::HostError("setSelectionLimits: bad limits");
  min_ = minimum;
  max_ = maximum;
  return true;
}

host::Ptr<host::Selection> SimSelectionInput::selection(size_t i) const {
  check();
  return i < selected_.size() ? selected_[i] : nullptr;
}

bool SimSelectionInput::addSelection(const host::Ptr<host::Base>& entity) {
  check();
  if (!entity) throw host::HostError("addSelection: no entity");
  if (!entity->isValid()) throw host::HostError("addSelection: the entity is no longer valid");
  // Compared by pointer identity and before filters and limit, so adding an already selected
  // entity again succeeds even when the input is full.
  for (const auto& s : selected_)
    if (s->entity() == entity) return true;
  // Filters are alternatives: one match is enough, and with no filters any type is accepted.
  if (!filters_.empty()) {
    auto type = entity->objectType();
    bool ok = std::any_of(filters_.begin(), filters_.end(),
                          [&](const std::string& f) { return selectionFilterAccepts(f, type); });
    if (!ok) throw host::HostError("addSelection: the input's filters refuse a " + type);
  }
  if (max_ > 0 && static_cast<int>(selected_.size()) >= max_)
    throw host::HostError("addSelection: the input takes at most " + std::to_string(max_) + " selections");
  selected_.push_back(std::make_shared<SimSelection>(entity));
  return true;
}

// ---- direction ----------------------------------------------------------------------------------------------

bool SimDirectionInput::setManipulator(const host::Point3D& origin, const host::Vector3D& direction) {
  check();
  // Written as a negated comparison so that a NaN length is refused along with a zero one.
  if (!(direction.length() > 1e-12)) throw host::HostError("setManipulator: the direction has no length");
  origin_ = origin;
  direction_ = direction;
  return true;
}

}  // namespace sim
