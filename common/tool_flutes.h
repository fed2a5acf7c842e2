// A tool's flute count as the feed computations use it.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/api/cam.h"

namespace kelvane {

// The tool's `tool_numberOfFlutes`, whole flutes; 2 when the tool offers none, and when the value is below one
// flute or too large to be a real tool (no real tool has fewer than one, and a huge count must not overflow).
// A tool without parameters or a count that is no number is a HostError.
inline std::int64_t flute_count(const host::Ptr<host::Tool>& tool) {
  auto params = tool->parameters();
  if (!params) throw host::HostError("tool has no parameters");
  auto param = params->itemByName("tool_numberOfFlutes");
  if (!param) return 2;
  auto value = param->value();
  double flutes = 0;
  if (auto integer = host::cast<host::IntegerParameterValue>(value))
    flutes = static_cast<double>(integer->value());
  else if (auto real = host::cast<host::FloatParameterValue>(value))
    flutes = real->value();
  else
    throw host::HostError("flute count is no number");
  return std::isfinite(flutes) && flutes >= 1 && flutes < 1e6 ? static_cast<std::int64_t>(std::trunc(flutes)) : 2;
}

}  // namespace kelvane
