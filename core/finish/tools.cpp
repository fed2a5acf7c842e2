// Tool diameters, the flat end mills of a library, and the island finishing tool rule: the largest mill that
// fits the island's corners, its shortest side and the free gap around it.
#include "core/finish/finish.h"
#include "core/shared/tool_library.h"
#include "core/shared/tool_read.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

double _island_get_tool_diameter(const host::Ptr<host::Tool>& tool) { return read_tool_diameter(tool); }

double _finish_get_tool_diameter_mm(const host::Ptr<host::Tool>& tool) { return read_tool_diameter(tool) * 10.0; }

std::vector<host::Ptr<host::Tool>> _island_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

std::vector<host::Ptr<host::Tool>> _finish_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

std::pair<double, double> _island_analyze_geometry(const host::Ptr<host::BRepFace>& top_face) {
  double min_r = 99999.0, min_side = 99999.0;
  bool has_arc = false;
  for (const auto& loop : top_face->loops()) {
    if (!loop->isOuter()) continue;
    for (const auto& co : loop->coEdges()) {
      auto edge = edge_of(co);
      if (auto r = curve_radius(edge->geometry())) {
        if (*r < min_r) min_r = *r;
        has_arc = true;
      }
      const double length = edge->length();
      if (length < min_side) min_side = length;
    }
  }
  if (!has_arc) min_r = 0.0;
  if (min_side > 90000) min_side = 0.0;
  return {min_r, min_side};
}

host::Ptr<host::Tool> _island_select_best_tool(const std::vector<host::Ptr<host::Tool>>& available_tools, double min_r,
                                               double min_side, double gap_limit) {
  const bool has_corners = min_r > 0.001, has_sides = min_side > 0.001;
  host::Ptr<host::Tool> best;
  double best_d = 0.0;
  for (const auto& tool : available_tools) {
    const double d = _island_get_tool_diameter(tool);
    if (d <= 0) continue;
    const double r = d / 2.0;
    if (d > MAX_TOOL_DIA) continue;
    if (d >= gap_limit * 0.95) continue;
    bool valid = has_corners ? r <= min_r * 1.1 : (has_sides ? d <= 0.7 * min_side : true);
    // Whatever the corners allow, the mill must leave the shortest side room to turn.
    if (valid && has_sides && d > 0.9 * min_side) valid = false;
    if (valid && (!best || d > best_d)) {
      best = tool;
      best_d = d;
    }
  }
  if (best) return best;
  // Nothing fits: the smallest mill comes closest, and the user sees its result in the toolpath.
  host::Ptr<host::Tool> smallest;
  double smallest_d = 0.0;
  for (const auto& tool : available_tools) {
    const double d = _island_get_tool_diameter(tool);
    if (!smallest || d < smallest_d) {
      smallest = tool;
      smallest_d = d;
    }
  }
  return smallest;
}

}  // namespace kelvane::core::finish
