// Roughing and finishing tools of a through pocket.
#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/pockets/through_choice.h"
#include "core/shared/tool_library.h"
#include "core/shared/tool_read.h"

namespace kelvane::core::pockets {

namespace {

// Largest qualifying diameter (first of equals); else the smallest of the whole list.
std::optional<size_t> largest_or_smallest(const std::vector<double>& dias, auto qualifies) {
  // Holds an index, not a diameter, so callers can map it back to the tool. With 0.6, 1.0, 1.0 and
  // a limit of 1.25 the result is index 1; with a limit of 0.5 nothing qualifies and the smallest,
  // index 0, is returned.
  std::optional<size_t> best;
  for (size_t i = 0; i < dias.size(); ++i) {
    if (dias[i] <= 0 || !qualifies(dias[i])) continue;
    if (!best || dias[i] > dias[*best]) best = i;
  }
  return best ? best : smallest_index(dias);
}

// Keeps one entry per tool in the same order, because the selectors' indices are applied to the
// tool list. Tools without a positive diameter must stay in and are passed over later.
std::vector<double> diameters_of(const std::vector<host::Ptr<host::Tool>>& tools) {
  std::vector<double> dias;
  dias.reserve(tools.size());
  for (const auto& t : tools) dias.push_back(_through_get_tool_diameter(t));
  return dias;
}

}  // namespace

// The limit is strict: at a width of 2.0 a 1.0 mill does not qualify. A width of 0, meaning not
// measured, ends in the smallest tool.
std::optional<size_t> select_through_rough_index(const std::vector<double>& diameters, double min_width) {
  return largest_or_smallest(diameters, [&](double d) { return d < 0.5 * min_width; });
}

std::optional<size_t> select_through_finish_index(const std::vector<double>& diameters, double min_r,
                                                  double min_width) {
  // A radius near zero stands for a loop without arcs. For a radius of 0.3 a 0.6 mill still fits
  // and a 0.8 one does not.
  if (min_r > 0.001) return largest_or_smallest(diameters, [&](double d) { return d / 2.0 <= min_r; });
  // Sharp corners: a mill wider than the passage cannot enter it, so there is no smallest-tool fallback here.
  std::optional<size_t> best;
  for (size_t i = 0; i < diameters.size(); ++i) {
    const double d = diameters[i];
    // At a width of 1.0, mills of 0.6, 0.8 and 1.0 give the 0.8 one, since a mill as wide as the
    // passage is refused.
    if (d <= 0 || d > MachiningCore::SHARP_CORNER_MAX_DIA || !(d < min_width)) continue;
    if (!best || d > diameters[*best]) best = i;
  }
  return best;
}

double _through_get_tool_diameter(const host::Ptr<host::Tool>& tool) { return read_tool_diameter(tool); }

std::vector<host::Ptr<host::Tool>> _through_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

host::Ptr<host::Tool> _through_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                double /*min_r*/, double min_width) {
  auto i = select_through_rough_index(diameters_of(available_tools), min_width);
  return i ? available_tools[*i] : nullptr;
}

host::Ptr<host::Tool> _through_select_finish_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                  double min_r, double min_width) {
  // Null is a normal result for sharp corners; the builder then finishes with the roughing tool.
  auto i = select_through_finish_index(diameters_of(available_tools), min_r, min_width);
  return i ? available_tools[*i] : nullptr;
}

}  // namespace kelvane::core::pockets
