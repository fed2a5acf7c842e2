// "Open Pocket Rough": adaptive clearing of open pockets, one operation per floor height, depth and tool size.
#include <map>
#include <tuple>

#include "common/rounding.h"
#include "core/core_module.h"
#include "core/shared/walk.h"
#include "core/rough/rough_ops.h"
#include "core/shared/tool_library.h"

namespace kelvane::core::rough {

host::Ptr<host::Tool> _rough_select_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                     double min_r) {
  host::Ptr<host::Tool> best, smallest;
  double best_d = 0, smallest_d = 0;
  for (const auto& tool : available_tools) {
    const double d = _rough_get_tool_diameter_mm(tool);
    if (!smallest || d < smallest_d) {
      smallest = tool;
      smallest_d = d;
    }
    if (d > MAX_TOOL_DIA) continue;
    // A mill up to twice the corner radius leaves only a small corner for the finishing pass; without arcs a
    // 10 mm mill keeps the sharp corners small.
    const bool fits = min_r > 0.001 ? d / 2.0 <= 2.0 * min_r : d <= 10.0;
    if (fits && (!best || d > best_d)) {
      best = tool;
      best_d = d;
    }
  }
  return best ? best : smallest;
}

host::Ptr<host::Tool> _rough_choose_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                     const OpenPocket& pocket) {
  const auto passing = detail::tools_passing(tools, {pocket.face}, ROUGH_WALL_STOCK_MM);
  if (passing.empty()) return nullptr;  // no mill of the library fits this floor
  return _rough_select_open_pocket_tool(passing, pocket.min_r);
}

namespace {

struct PocketGroup {
  host::Ptr<host::Tool> tool;
  std::vector<host::Ptr<host::BRepFace>> faces;
};

}  // namespace

int _rough_build_open_pocket(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                             const std::vector<OpenPocket>& open_pockets, const host::Ptr<host::CAM>& /*cam_product*/,
                             const host::Ptr<host::UserInterface>& /*ui*/, const std::vector<ZToolChoice>& custom_tools) {
  if (open_pockets.empty()) return 0;
  try {
    const auto tools = detail::run_flat_end_mills(core);
    if (tools.empty()) return 0;
    std::map<double, std::string> overrides;
    for (const auto& [z_mm, name] : detail::named_choices(custom_tools))
      overrides[kelvane::round_half_even(z_mm, 1)] = name;

    using Key = std::tuple<double, double, double>;
    std::vector<std::pair<Key, PocketGroup>> groups;  // in the order their keys first appear
    std::map<Key, size_t> group_of;
    for (const auto& pocket : open_pockets) {
      host::Ptr<host::Tool> tool;
      if (auto it = overrides.find(kelvane::round_half_even(pocket.z_level * 10.0, 1)); it != overrides.end())
        tool = _find_tool_by_display_name(tools, it->second);
      if (!tool) tool = _rough_choose_open_pocket_tool(tools, pocket);
      if (!tool) continue;
      const Key key{kelvane::round_half_even(pocket.z_level, 4), kelvane::round_half_even(pocket.depth * 10.0, 2),
                    kelvane::round_half_even(_rough_get_tool_diameter_mm(tool), 1)};
      auto [slot, is_new] = group_of.try_emplace(key, groups.size());
      if (is_new) groups.push_back({key, PocketGroup{tool, {}}});
      groups[slot->second].second.faces.push_back(pocket.face);
    }

    int count = 0;
    for (const auto& [key, group] : groups) {
      auto input = new_input(setup, "adaptive2d", group.tool, "Open Pocket Rough");
      auto params = require(input->parameters(), "operation parameters");
      select_pocket_faces(params, group.faces);
      set_expression(params, "useStockContours", "true");
      detail::select_stock_contours(params, group.faces);
      detail::set_adaptive_roughing(core, params);
      if (add_milling_op(core, setup, input, group.tool)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::rough
