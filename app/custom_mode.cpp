/*
 * Works the main dialog's custom mode from a choice file. read_choices takes the file in under a
 * size limit and checks its outer shape; apply_choices then replays it on a CustomDialog that has
 * already been scanned. The order is fixed: families first, then diameter ranges, then row tools,
 * because a row is accepted only if its title is visible at that moment. Inputs are found by id,
 * changes go through the sim's simulate functions, and a choice that is not offered ends in
 * UsageError. The two tables of row families and single tool lists drive both printing and
 * applying.
 */
#include "app/custom_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>

#include "app/driver.h"
#include "common/text_file.h"

namespace driver {

namespace {
using json = nlohmann::ordered_json;

// A null drop-down gives an empty list, so callers may pass the result of a lookup directly.
// Position i here is position i in the drop-down, which pick and tick rely on.
std::vector<std::string> item_names(const host::Ptr<host::DropDownCommandInput>& dropDown) {
  std::vector<std::string> names;
  for (size_t i = 0; dropDown && i < dropDown->listItems()->count(); ++i)
    names.push_back(dropDown->listItems()->item(i)->name());
  return names;
}

// Joins names for messages: "a" and "b" give "a, b", and an empty list gives "nothing", so a
// message never ends in an empty pair of brackets.
std::string offered(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
  return text.empty() ? "nothing" : text;
}

// Builds the id of one input of a row: prefix "pocket", part "rough" and row 3 give
// "pocket_rough_3". print and apply_choices both find their rows through this format.
std::string row_id(const std::string& prefix, const std::string& part, int row) {
  return prefix + "_" + part + "_" + std::to_string(row);
}

// A row's index, read whole before it is narrowed: a number past the int range must not come back as another row.
int row_index(const json& index, const std::string& family) {
  // The JSON library keeps parsed non-negative integers as unsigned and negative ones as signed,
  // so each is compared in its own type. 4294967296 would narrow to 0 and is refused here; -1 fits
  // an int, passes, and is turned away later by apply_choices as a row that is not shown.
  const bool in_range = index.is_number_unsigned()
                            ? index.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                            : index.get<std::int64_t>() >= INT_MIN && index.get<std::int64_t>() <= INT_MAX;
  if (!in_range) throw UsageError("rows: " + family + " row index " + index.dump() + " is out of range");
  return index.get<int>();
}
}  // namespace

// The prefix serves twice: as the family name in a choice file and as the start of the row's input
// ids. The row count bounds the loop in print and the index check in apply_choices, so a pocket
// index runs from 0 to 14. The slots are both the keys a row may carry and the middle part of its
// drop-down ids.
const std::vector<RowKind>& row_kinds() {
  static const std::vector<RowKind> kinds{
      {"pocket", 15, {"rough", "floor", "wall"}},
      {"through", 10, {"rough", "wall"}},
      {"apocket", 10, {"rough", "wall", "floor"}},
      {"rough_island", 10, {"tool"}},
      {"rough_over", 10, {"tool"}},
      {"finish_floor", 10, {"tool"}},
      {"finish_island", 10, {"tool"}},
      {"finish_over", 10, {"tool"}},
      {"3d_blend", 10, {"tool"}},
      {"3d_scallop", 10, {"tool"}},
      {"3d_contour", 10, {"tool"}},
      {"3d_parallel", 10, {"tool"}},
  };
  return kinds;
}

// First the family name a choice file uses, then the id of its drop-down. These families have no
// rows, so their entries need a "tool" and no index.
const std::vector<std::pair<const char*, const char*>>& single_tool_lists() {
  static const std::vector<std::pair<const char*, const char*>> lists{{"rough_profile", "rough_profile_tool"},
                                                                      {"finish_profile", "finish_profile_tool"},
                                                                      {"3d_rough", "3d_rough_tool"}};
  return lists;
}

// Looked up afresh on each call, with nothing cached, so the answer follows the dialog as it
// stands after earlier changes.
host::Ptr<host::CommandInput> CustomDialog::input(const std::string& id) const {
  return dialog->commandInputs()->itemById(id);
}

host::Ptr<host::DropDownCommandInput> CustomDialog::dropDown(const std::string& id) const {
  return host::as<host::DropDownCommandInput>(input(id));
}

// A missing or hidden list is refused before its items are read, so a choice cannot reach a
// control the user would not see. Names are compared exactly, including case and spacing.
void CustomDialog::pick(const std::string& id, const std::string& name, const std::string& what) const {
  auto list = dropDown(id);
  if (!list || !list->isVisible()) throw UsageError(what + ": the dialog does not show it");
  const auto names = item_names(list);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) {
      // Returning at the first match means that of two items with the same name the earlier one is
      // chosen.
      sim::simulate_list_choice(list, i);
      return;
    }
  throw UsageError(what + ": no '" + name + "' offered (" + offered(names) + ")");
}

// The mode is switched before the button is pressed; index 1 is the second item of agentMode, as
// positions count from 0.
void CustomDialog::scan() const {
  sim::simulate_list_choice(dropDown("agentMode"), 1);
  sim::simulate_button_press(host::as<host::BoolValueCommandInput>(input("scanButton")));
}

// All labels are checked before any item is touched, so an unknown one leaves the selection as it
// was.
void CustomDialog::tick(const std::vector<std::string>& labels) const {
  auto ops = dropDown("operationsDropdown");
  const auto names = item_names(ops);
  for (const auto& label : labels)
    if (std::find(names.begin(), names.end(), label) == names.end())
      throw UsageError("family '" + label + "' is not offered (" + offered(names) + ")");
  // Every item is written, not just the wanted ones: an item ticked earlier but absent from the
  // labels is cleared, and an empty label list clears them all.
  for (size_t i = 0; i < names.size(); ++i)
    ops->listItems()->item(i)->isSelected(std::find(labels.begin(), labels.end(), names[i]) != labels.end());
  // Raised once after the loop, so that the dialog reacts to the finished selection and not to
  // each step towards it.
  sim::simulate_user_change(ops);
}

// The labels come from the list itself, so the check for unknown labels in tick has nothing to
// refuse.
void CustomDialog::tickAll() const { tick(item_names(dropDown("operationsDropdown"))); }

void CustomDialog::print(std::ostream& out) const {
  // The title of the first pocket row also carries the text of a failed scan. rfind with position
  // 0 tests only the start of the text, so a title with "Error: " further in does not count as a
  // failure.
  auto title0 = host::as<host::TextBoxCommandInput>(input("pocket_title_0"));
  if (title0 && (title0->text().rfind("Error: ", 0) == 0 || title0->text().rfind("Scan Error: ", 0) == 0)) {
    out << "Scan failed: " << title0->text() << "\n";
    return;
  }
  out << "Operations: " << offered(item_names(dropDown("operationsDropdown"))) << "\n";
  auto hole_items = item_names(dropDown("drill_min"));
  auto thread_items = item_names(dropDown("tap_min"));
  // The first item of each list is left out of the printout, so a list holding just that one
  // prints "nothing". The test for empty comes first because erasing from an empty vector is
  // undefined.
  if (!hole_items.empty()) hole_items.erase(hole_items.begin());
  if (!thread_items.empty()) thread_items.erase(thread_items.begin());
  out << "Hole diameters: " << offered(hole_items) << "\nThreads: " << offered(thread_items) << "\n";
  // Selected items stand in brackets, so three tools with the second chosen read "A [B] C". A
  // missing list and an empty one both give "(no tools)".
  auto tools = [&](const std::string& id) {
    std::string text;
    auto list = dropDown(id);
    for (size_t i = 0; list && i < list->listItems()->count(); ++i) {
      auto item = list->listItems()->item(i);
      text +=
          (i ? " " : "") + std::string(item->isSelected() ? "[" : "") + item->name() + (item->isSelected() ? "]" : "");
    }
    return text.empty() ? std::string("(no tools)") : text;
  };
  for (const auto& kind : row_kinds())
    for (int i = 0; i < kind.rows; ++i) {
      auto title = host::as<host::TextBoxCommandInput>(input(row_id(kind.prefix, "title", i)));
      // Skips just this row and goes on, so a hidden row between two visible ones does not cut the
      // listing short.
      if (!title || !title->isVisible()) continue;
      out << "  " << kind.prefix << " " << i << "  " << title->text() << "\n";
      for (const char* slot : kind.slots)
        out << "      " << slot << ": " << tools(row_id(kind.prefix, slot, i)) << "\n";
    }
  // These lists have no title input, so the visibility of the drop-down itself decides whether
  // they are printed.
  for (const auto& [name, id] : single_tool_lists())
    if (input(id) && input(id)->isVisible()) out << "  " << name << "\n      tool: " << tools(id) << "\n";
}

json read_choices(const std::string& path) {
  const std::string what = "option --custom: '" + path + "'";
  // Opened without blocking and measured before a byte is read: a FIFO or a device in the file's place, or a
  // file far larger than any set of choices, is refused instead of filling the memory.
  kelvane::FileError error;
  // From here on the descriptor belongs to this function, and each throw up to the end of the
  // reading loop closes it first.
  const int fd = kelvane::open_regular_file(path, error);
  if (fd < 0) throw UsageError("option --custom: cannot read '" + path + "': " + error.text);
  struct stat st {};
  // The limit itself is allowed: a file of exactly 4 MB passes, one byte more does not.
  if (::fstat(fd, &st) != 0 || st.st_size > static_cast<off_t>(kMaxChoiceFileBytes)) {
    ::close(fd);
    throw UsageError(what + " is larger than " + std::to_string(kMaxChoiceFileBytes / (1024 * 1024)) +
                     " MB: no choice file is");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ::close(fd);
      throw UsageError("option --custom: cannot read '" + path + "'");
    }
    text.append(buffer, static_cast<size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (text.size() > kMaxChoiceFileBytes) {
      ::close(fd);
      throw UsageError(what + " is larger than " + std::to_string(kMaxChoiceFileBytes / (1024 * 1024)) +
                       " MB: no choice file is");
    }
  }
  ::close(fd);
  // With exceptions switched off the parser returns a discarded value for malformed text, which
  // lets bad JSON end in the same UsageError as a file whose top level is not an object.
  json choices = json::parse(text, nullptr, false);
  if (choices.is_discarded() || !choices.is_object()) throw UsageError(what + " is not a JSON object");
  for (const auto& [key, value] : choices.items()) {
    // Each known key is tied to one JSON type, and any other key is refused, so a misspelt key is
    // reported instead of being ignored. An empty object passes.
    const bool ok = (key == "families" && value.is_array()) || (key == "diameters" && value.is_object()) ||
                    (key == "rows" && value.is_array());
    if (!ok) throw UsageError("option --custom: unknown or malformed entry '" + key + "'");
  }
  // Indexes are checked before the part is opened, as the file's shape is.
  if (choices.contains("rows"))
    for (const auto& row : choices["rows"])
      if (row.is_object() && row.contains("index") && row["index"].is_number_integer())
        row_index(row["index"], row.contains("family") && row["family"].is_string() ? row["family"].get<std::string>()
                                                                                    : std::string("a"));
  return choices;
}

// Nothing is rolled back: when a later entry is refused, the choices applied before it stay in the
// dialog. The ordered JSON type keeps ranges and row slots in the order of the file.
void apply_choices(const CustomDialog& d, const json& choices, std::ostream& out) {
  std::vector<std::string> families;
  // Stands in for a list the file leaves out. It is a named local because the references below
  // bind to it, and the key is tested first because indexing a const object by an absent key is
  // undefined.
  const json none = json::array();
  const json& family_list = choices.contains("families") ? choices["families"] : none;
  for (const auto& f : family_list) {
    if (!f.is_string()) throw UsageError("families: every entry is a name from the operation list");
    families.push_back(f.get<std::string>());
  }
  // Runs even when the file names no families; the empty list then unticks every operation.
  d.tick(families);
  const json no_ranges = json::object();
  const json& ranges = choices.contains("diameters") ? choices["diameters"] : no_ranges;
  for (const auto& [id, item] : ranges.items()) {
    if (!item.is_string()) throw UsageError("diameters: " + id + " needs the text of an item, such as \"12.0mm\"");
    // Keeps this section to range lists: "drill_max" passes, while "agentMode" is refused although
    // the dialog has it. An id that passes but does not exist is caught by pick.
    if (id.find("_min") == std::string::npos && id.find("_max") == std::string::npos)
      throw UsageError("diameters: no range '" + id + "' (bore_min, drill_max, tap_min, ...)");
    d.pick(id, item.get<std::string>(), "diameters: " + id);
  }
  const json& rows = choices.contains("rows") ? choices["rows"] : none;
  for (const auto& row : rows) {
    if (!row.is_object() || !row.contains("family") || !row["family"].is_string())
      throw UsageError("rows: every row names its family");
    const std::string family = row["family"].get<std::string>();
    for (const auto& [name, id] : single_tool_lists())
      if (family == name) {
        if (!row.contains("tool") || !row["tool"].is_string()) throw UsageError("rows: " + family + " needs a tool");
        d.pick(id, row["tool"].get<std::string>(), "rows: " + family);
      }
    auto kind =
        std::find_if(row_kinds().begin(), row_kinds().end(), [&](const RowKind& k) { return family == k.prefix; });
    // A single tool family, already picked above, also ends up here since it has no row kind. Only
    // a name found in neither table is an error.
    if (kind == row_kinds().end()) {
      bool single = false;
      for (const auto& [name, id] : single_tool_lists()) single = single || family == name;
      if (!single) throw UsageError("rows: no row family '" + family + "'");
      continue;
    }
    if (!row.contains("index") || !row["index"].is_number_integer())
      throw UsageError("rows: a " + family + " row needs its index");
    const int index = row_index(row["index"], family);
    // The bounds are tested before the lookup, so for pocket both -1 and 15 give null and are
    // reported as not shown, just like a row that exists but is hidden.
    auto title = index >= 0 && index < kind->rows ? d.input(row_id(family, "title", index)) : nullptr;
    if (!title || !title->isVisible())
      throw UsageError("rows: " + family + " row " + std::to_string(index) + " is not shown");
    // Every key besides family and index must be one of the kind's slots: "wall" suits a pocket
    // row but not a rough_island row. A row with no slot keys changes nothing.
    for (const auto& [slot, tool] : row.items()) {
      if (slot == "family" || slot == "index") continue;
      if (std::find_if(kind->slots.begin(), kind->slots.end(), [&](const char* s) { return slot == s; }) ==
              kind->slots.end() ||
          !tool.is_string())
        throw UsageError("rows: a " + family + " row has no tool list '" + slot + "'");
      d.pick(row_id(family, slot, index), tool.get<std::string>(),
             "rows: " + family + " row " + std::to_string(index) + " " + slot);
    }
  }
  out << "Custom choices applied.\n";
}

}  // namespace driver
