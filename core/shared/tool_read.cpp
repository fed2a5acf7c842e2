// Reading tools of a host library.
#include "core/shared/tool_read.h"

#include "core/shared/tool_library.h"

namespace kelvane::core {

double read_tool_diameter(const host::Ptr<host::Tool>& tool) {
  try {
    return tool_parameter_number(tool, "tool_diameter").value_or(0.0);
  } catch (...) {
    // A tool whose parameter the host cannot read (a HostError, a gone tool) reads as 0, as a tool without a
    // diameter.
    return 0.0;
  }
}

std::optional<size_t> smallest_index(const std::vector<double>& diameters) {
  std::optional<size_t> best;
  for (size_t i = 0; i < diameters.size(); ++i) {
    if (!best || diameters[i] < diameters[*best]) best = i;
  }
  return best;
}

}  // namespace kelvane::core
