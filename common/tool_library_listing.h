// The user's local tool libraries as the dialogs list them (the main dialog and the Remover use this one
// listing, so they always offer the same libraries).
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// APPDATA/Autodesk/CAM360/libraries/Local, the host's local tool library folder; "" when APPDATA is unset or
// empty.
std::string local_tool_library_folder();

// The library files under `root` at every depth: regular files (a link to one counts) whose names end in
// ".json" in any letter case, as paths relative to `root` with "/" separators, in the order the search finds
// them. Names that begin with a dot are skipped, files and folders alike; links to folders are not entered, so
// the search never leaves `root` nor loops. An entry that cannot be read or told apart (a link loop, a
// dangling link, a folder that cannot be opened) is skipped and the rest is still listed. Empty when `root`
// is no folder. Never throws.
std::vector<std::string> list_local_tool_libraries(const std::string& root);

}  // namespace kelvane
