// The tool library of the current run or preview, and the name by which the whole system designates a tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/api/cam.h"

namespace kelvane::core {

// The numeric value of a tool parameter in host units (a float or integer value); absent when the tool has
// no such parameter. Throws HostError when the parameter holds no number.
std::optional<double> tool_parameter_number(const host::Ptr<host::Tool>& tool, const std::string& name);

// "D" + the diameter in mm with one decimal + "mm" ("D6.0mm", "D6.2mm" for 6.25 mm); absent for a tool
// without `tool_diameter`.
std::optional<std::string> tool_display_name(const host::Ptr<host::Tool>& tool);

// The first tool whose display name is exactly `display_name`; null for an empty name or list, or no match.
// A tool whose name cannot be read is passed over.
host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>& tools_list,
                                                 const std::string& display_name);

// The library at `url` through the host's library manager; null when the host has none there.
host::Ptr<host::ToolLibrary> open_tool_library(const host::Ptr<host::URL>& url);

// The library's flat end mills, in library order.
std::vector<host::Ptr<host::Tool>> flat_end_mills(const host::Ptr<host::ToolLibrary>& library);

}  // namespace kelvane::core
