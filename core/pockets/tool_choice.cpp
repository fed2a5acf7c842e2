// Flat end mill choice for the roughing, floor finish and wall finish of a blind pocket.
#include "core/pockets/pockets.h"
#include "core/shared/tool_library.h"
#include "core/shared/tool_read.h"

namespace kelvane::core::pockets {

namespace {

// Below this a corner radius counts as a sharp corner.
constexpr double kSharpRadius = 0.001;

// A tool matched to the corner radius must still pass between the walls: the floor finish keeps its stock off
// every wall, the wall finish needs room to run along them. A round pocket's radius is its corner radius, and
// a mill of its diameter would only plunge.
bool passes_between_walls(const std::string& op_type, double t_dia, double min_width) {
  if (op_type == "finish_floor") return t_dia + 2.0 * POCKET_FLOOR_WALL_STOCK < min_width;
  if (op_type == "finish_wall") return t_dia < min_width;
  return true;
}

bool fits(const std::string& op_type, double t_dia, double min_r, double min_width) {
  const double t_r = t_dia / 2.0;
  const bool sharp = min_r < kSharpRadius;
  if (!passes_between_walls(op_type, t_dia, min_width)) return false;
  if (op_type == "roughing") return t_dia < 0.5 * min_width;
  if (op_type == "finish_floor") return sharp ? t_dia < min_width : (0.99 * min_r <= t_r && t_r <= 1.2 * min_r);
  if (op_type == "finish_wall") return sharp ? true : t_r <= 1.01 * min_r;
  return false;
}

// First index of the smallest (or largest) value among `which`; the list order breaks ties.
std::optional<size_t> extreme(const std::vector<double>& dias, const std::vector<size_t>& which, bool largest) {
  std::optional<size_t> best;
  for (size_t i : which) {
    if (!best || (largest ? dias[i] > dias[*best] : dias[i] < dias[*best])) best = i;
  }
  return best;
}

}  // namespace

std::optional<size_t> select_pocket_tool_index(const std::vector<double>& diameters, double min_r, double min_width,
                                               const std::string& op_type) {
  std::vector<size_t> candidates;
  for (size_t i = 0; i < diameters.size(); ++i) {
    if (diameters[i] <= 0) continue;
    if (fits(op_type, diameters[i], min_r, min_width)) candidates.push_back(i);
  }
  if (candidates.empty()) {
    if (op_type == "finish_wall") return smallest_index(diameters);
    return std::nullopt;
  }
  const bool smallest = op_type == "finish_wall" && min_r < kSharpRadius;
  return extreme(diameters, candidates, !smallest);
}

host::Ptr<host::Tool> _pocket_select_floor_fallback(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                    double min_width) {
  host::Ptr<host::Tool> best;
  double best_d = 0;
  for (const auto& t : available_tools) {
    const double d = _pocket_get_tool_diameter(t);
    if (d > 0 && passes_between_walls("finish_floor", d, min_width) && d > best_d) {
      best = t;
      best_d = d;
    }
  }
  return best;
}

double _pocket_get_tool_diameter(const host::Ptr<host::Tool>& tool) { return read_tool_diameter(tool); }

std::vector<host::Ptr<host::Tool>> _pocket_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

host::Ptr<host::Tool> _pocket_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools, double min_r,
                                               double min_width, const std::string& op_type) {
  std::vector<double> dias;
  dias.reserve(available_tools.size());
  for (const auto& t : available_tools) dias.push_back(_pocket_get_tool_diameter(t));
  auto i = select_pocket_tool_index(dias, min_r, min_width, op_type);
  return i ? available_tools[*i] : nullptr;
}

}  // namespace kelvane::core::pockets
