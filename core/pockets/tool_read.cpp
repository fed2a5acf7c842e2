// Reading tools of a host library.
#include "core/pockets/tool_read.h"

namespace core::pockets {

// The diameter comes back in whatever unit the host parameter holds, with no conversion. Every
// failure, including a value that is neither float nor integer, ends as 0.0, so a caller must
// treat 0.0 as "not readable".
double read_tool_diameter(const host::Ptr<host::Tool>& tool) {
  try {
    if (!tool) return 0.0;
    auto params = tool->parameters();
    auto p = params ? params->itemByName("tool_diameter") : nullptr;
    if (!p) return 0.0;
    auto v = p->value();
    if (auto f = host::cast<host::FloatParameterValue>(v)) return f->value();
    if (auto i = host::cast<host::IntegerParameterValue>(v)) return static_cast<double>(i->value());
    return 0.0;
  } catch (...) {
    return 0.0;
  }
}

// Host failures do not reach the caller: an exception midway ends the loop and the partial list is
// returned.
std::vector<host::Ptr<host::Tool>> query_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  std::vector<host::Ptr<host::Tool>> tools;
  try {
    if (!toolLib) return tools;
    auto query = toolLib->createQuery();
    query->criteria()->add("tool_type", host::ValueInput::createByString("flat end mill"));
    for (const auto& result : query->execute()) {
      if (result && result->tool()) tools.push_back(result->tool());
    }
  } catch (...) {
    // The tools found before the failure stay usable.
  }
  return tools;
}

// The strict comparison keeps the first of equal values: {6, 4, 4} gives 1. An empty list gives no
// index.
std::optional<size_t> smallest_index(const std::vector<double>& diameters) {
  std::optional<size_t> best;
  for (size_t i = 0; i < diameters.size(); ++i) {
    if (!best || diameters[i] < diameters[*best]) best = i;
  }
  return best;
}

}  // namespace core::pockets
