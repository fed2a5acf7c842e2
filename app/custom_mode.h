// The main dialog's custom mode as the driver works it, the way a user does: each change made through the
// host's user-change event. Shared by `scan` and `run --custom`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/sim/ui/ui_command.h"

namespace driver {

struct CustomDialog {
  host::Ptr<sim::SimCommand> dialog;

  host::Ptr<host::CommandInput> input(const std::string& id) const;
  host::Ptr<host::DropDownCommandInput> dropDown(const std::string& id) const;
  // Picks the item of that name as a user does; throws UsageError (naming `what`) when it is not offered.
  void pick(const std::string& id, const std::string& name, const std::string& what) const;
  // Custom mode, then the scan button.
  void scan() const;
  // Ticks exactly these items of the operation list in one change; an item it does not offer is bad input.
  void tick(const std::vector<std::string>& labels) const;
  void tickAll() const;
  // What the dialog offers now: operations, hole diameters, threads and every visible row with its tools.
  void print(std::ostream& out) const;
};

// The group row families of the dialog: prefix, number of rows, tool drop-downs.
struct RowKind {
  const char* prefix;
  int rows;
  std::vector<const char*> slots;
};
const std::vector<RowKind>& row_kinds();
// The single tool lists of the roughing, finishing and 3D sections, by their names in a choice file.
const std::vector<std::pair<const char*, const char*>>& single_tool_lists();

// The largest choice file read: a user's choices for every row of the dialog take a few kilobytes.
inline constexpr size_t kMaxChoiceFileBytes = 4 * 1024 * 1024;

// A choice file: {"families": [labels], "diameters": {drop-down id: item}, "rows": [{"family", "index", slot:
// tool}]}. Throws UsageError for a file that cannot be read (a FIFO, a device, one over kMaxChoiceFileBytes)
// or is not of this shape; nothing of a refused file is read into memory.
nlohmann::ordered_json read_choices(const std::string& path);
// Applies the choices to a scanned dialog; throws UsageError for a choice the dialog does not offer.
void apply_choices(const CustomDialog& dialog, const nlohmann::ordered_json& choices, std::ostream& out);

}  // namespace driver
