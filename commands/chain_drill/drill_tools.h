// The drills of a tool library as the Remover offers them, and the local tool libraries to choose from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/api/cam.h"

namespace kelvane::chain_drill {

// One spot drill or drill of a library.
struct DrillToolEntry {
  host::Ptr<host::Tool> tool;  // the library's own tool object
  std::string type;            // "spot" (centre drilling) or "drill" (deep drilling)
  std::string original_type;   // the tool type text, lower-cased
  std::string raw_expr;        // the tool type parameter's expression, or "N/A"
  std::string desc;            // the description, lower-cased; empty without one
  double diameter_mm = 0;      // 0 for a tool without a diameter
  std::string name;            // the description as given, or "Drill 6.0mm" for a tool without one
  std::string display;         // what the drop-downs show: "Ø6.0 - " + name
};

// The spot drills and drills of the library at "toollibraryroot://Local/" + lib_path, sorted by diameter
// (stable: equal diameters keep the library's order). Empty when the path names no library; a tool that
// cannot be read is left out. Never throws.
std::vector<DrillToolEntry> _load_drill_tools_from_library(const std::string& lib_path);

// The tool library files (*.json) in APPDATA/Autodesk/CAM360/libraries/Local and its sub-folders, each as
// (name, path): both the file's path relative to that folder with "/" separators, in the order the search
// finds them. Empty without APPDATA or the folder. Never throws.
std::vector<std::pair<std::string, std::string>> _get_local_tool_libraries();

}  // namespace kelvane::chain_drill
