// "Floor Finish": one 2D pocket per island floor, 0.1 mm left on the walls and none on the floor.
#include <algorithm>

#include "core/core_module.h"
#include "core/finish/finish.h"
#include "core/shared/op_build.h"
#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

namespace {

constexpr double kPartShare = 0.2;  // largest tool: this share of the part's smaller side
constexpr double kGapShare = 0.9;   // the tool must stay below this share of the floor's gap

// The tool named for floor `row`: the choice made on that row. The dialog leaves out rows without a choice, so
// only the row number keeps a later choice on its own floor.
std::string choice_for_row(const std::vector<ZToolChoice>& custom_tools, size_t row) {
  for (const auto& entry : custom_tools)
    if (entry.index >= 0 && static_cast<size_t>(entry.index) == row) return entry.tool;
  return {};
}

// The largest mill below the gap limit and within the part limit; else the smallest mill (first among equals).
host::Ptr<host::Tool> floor_tool_rule(const std::vector<host::Ptr<host::Tool>>& all_tools, double gap_mm,
                                      double part_min_dim_mm) {
  const double limit_part = part_min_dim_mm * kPartShare, limit_gap = gap_mm * kGapShare;
  std::vector<std::pair<double, host::Ptr<host::Tool>>> by_size;
  for (const auto& tool : all_tools) by_size.emplace_back(_finish_get_tool_diameter_mm(tool), tool);
  std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [d, tool] : by_size)
    if (d < limit_gap && d <= limit_part) return tool;
  auto smallest =
      std::min_element(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Among equal smallest diameters the sort kept library order, and min_element takes the first.
  return smallest == by_size.end() ? nullptr : smallest->second;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

host::Ptr<host::Tool> _finish_choose_floor_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                const IslandFloor& floor, double part_min_dim_mm) {
  return floor_tool_rule(tools, floor.critical_gap * 10.0, part_min_dim_mm);
}

BuildResult _finish_build_floor_pocket2d_op(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                            const std::vector<IslandFloor>& island_floors, double part_min_dim_mm,
                                            const std::vector<ZToolChoice>& custom_tools) {
  if (island_floors.empty()) return {};
  const auto all_tools = _finish_get_all_flat_endmills(open_run_library(core));
  if (all_tools.empty()) return {};

  int created = 0;
  std::vector<std::string> names;
  // A record without a face still takes up its row, so the choices stay with their floors.
  for (size_t floor_idx = 0; floor_idx < island_floors.size(); ++floor_idx) {
    const IslandFloor& floor = island_floors[floor_idx];
    if (!floor.face) continue;
    host::Ptr<host::Tool> tool;
    const std::string chosen = choice_for_row(custom_tools, floor_idx);
    // The user's choice is taken whatever its size.
    if (!chosen.empty()) tool = _find_tool_by_display_name(all_tools, chosen);
    if (!tool) {
      // A 2D pocket from the stock top down to the floor, 0.1 mm off the walls.
      const host::Matrix3D pt_transform = model_to_setup_transform(setup);
      const double stock_top = stock_top_of(setup, pt_transform);
      const CutDemand cut{stock_top, stock_top, floor.z_level, 0.01, face_room(floor.face, pt_transform), std::nullopt};
      const auto reaching = tools_reaching(all_tools, cut);
      if (!reaching.empty())
        tool = fitting_tool(_finish_choose_floor_tool(reaching, floor, part_min_dim_mm), reaching, cut);
      if (!tool) {
        note_unmachined(core, {"Floor Finish", "floor " + floor.face->entityToken() + " around its islands",
                               no_tool_reason(reaching.empty() ? all_tools : reaching, cut, "flat end mill")});
        continue;
      }
    }
    const std::string tool_name = display_name_of(_finish_get_tool_diameter_mm(tool));

    auto input = new_input(setup, "pocket2d", tool, "Floor Finish");
    auto params = require(input->parameters(), "parameters");
    select_pocket_faces(params, {floor.face});
    set_expression(params, "tolerance", "0.01 mm");
    set_expression(params, "maximumStepover", "tool_diameter * 0.7");
    set_expression(params, "bothWays", "true");
    set_expression(params, "rampType", "'plunge'");
    set_expression(params, "useStockToLeave", "true");
    set_expression(params, "stockToLeave", "0.1 mm");
    set_expression(params, "verticalStockToLeave", "0 mm");
    if (!add_milling_op(core, setup, input, tool)) continue;
    ++created;
    if (std::find(names.begin(), names.end(), tool_name) == names.end()) names.push_back(tool_name);
  }
  if (created == 0) return {};
  return BuildResult{true, join_names(names), created};
}

}  // namespace kelvane::core::finish
