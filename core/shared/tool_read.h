// Reading tools of a host library: diameters and the flat end mill query, shared by both pocket agents.
#pragma once

#include <optional>
#include <vector>

#include "host/api/cam.h"

namespace kelvane::core {

// tool_diameter in cm; 0.0 when the tool has none or it cannot be read.
double read_tool_diameter(const host::Ptr<host::Tool>& tool);

// Index of the first smallest diameter of the list; absent for an empty list.
std::optional<size_t> smallest_index(const std::vector<double>& diameters);

}  // namespace kelvane::core
