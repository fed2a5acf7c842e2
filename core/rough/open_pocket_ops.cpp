// "Open Pocket Rough": adaptive clearing of open pockets, one operation per floor height, depth and tool size.
#include <map>
#include <string>
#include <tuple>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/rough/rough_ops.h"
#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

// One pass tracks two answers: the largest mill that fits and the smallest mill overall. With
// min_r 3 the radius may be 6 mm, so 16, 12 and 10 mm mills give the 12. With min_r 1 the limit is
// a 4 mm diameter, so a list of 10 and 6 mm mills has no fit and gives the 6.
host::Ptr<host::Tool> _rough_select_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& available_tools,
                                                     double min_r) {
  host::Ptr<host::Tool> best, smallest;
  double best_d = 0, smallest_d = 0;
  for (const auto& tool : available_tools) {
    const double d = _rough_get_tool_diameter_mm(tool);
    // Must come before the size limit below, so that a list holding only mills above MAX_TOOL_DIA
    // still yields its smallest one.
    if (!smallest || d < smallest_d) {
      smallest = tool;
      smallest_d = d;
    }
    if (d > MAX_TOOL_DIA) continue;
    // A mill up to twice the corner radius leaves only a small corner for the finishing pass; without arcs a
    // 10 mm mill keeps the sharp corners small.
    const bool fits = min_r > 0.001 ? d / 2.0 <= 2.0 * min_r : d <= 10.0;
    // The strict comparison keeps the first of several fitting mills with the same diameter.
    if (fits && (!best || d > best_d)) {
      best = tool;
      best_d = d;
    }
  }
  return best ? best : smallest;
}

host::Ptr<host::Tool> _rough_choose_open_pocket_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                     const OpenPocket& pocket) {
  // Filtering comes first because the selection rule falls back to the smallest mill of its list;
  // that way even the fallback is a mill that passes this floor with the wall stock added.
  const auto passing = detail::tools_passing(tools, {pocket.face}, ROUGH_WALL_STOCK_MM);
  if (passing.empty()) return nullptr;  // no mill of the library fits this floor
  return _rough_select_open_pocket_tool(passing, pocket.min_r);
}

namespace {

// One operation to be made: the mill of the pocket that opened the group, and the floors it
// clears.
struct PocketGroup {
  host::Ptr<host::Tool> tool;
  std::vector<host::Ptr<host::BRepFace>> faces;
};

}  // namespace

// Works in two passes: the first settles a mill for each pocket and sorts the pockets into groups,
// the second adds one operation per group. A failure while mills are being chosen therefore
// happens before any operation is added.
int _rough_build_open_pocket(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                             const std::vector<OpenPocket>& open_pockets, const host::Ptr<host::CAM>& /*cam_product*/,
                             const host::Ptr<host::UserInterface>& /*ui*/,
                             const std::vector<ZToolChoice>& custom_tools) {
  if (open_pockets.empty()) return 0;
  try {
    const auto tools = detail::run_flat_end_mills(core);
    if (tools.empty()) return 0;
    // A row names the floors of its pocket group: the pockets among them take its tool. A row that names none
    // (not made by the dialog) is matched by its height.
    std::map<std::string, std::string> by_floor;
    // Keyed by height in mm rounded to one decimal. The pocket's height is rounded the same way at
    // lookup, so 12.04 and 11.98 both meet at 12.0.
    std::map<double, std::string> overrides;
    for (const auto& entry : custom_tools) {
      if (entry.tool.empty()) continue;
      if (entry.entity_tokens.empty()) {
        // A later row at the same rounded height replaces an earlier one, whereas for a floor
        // token the first row stays.
        overrides[kelvane::round_half_even(entry.z_mm, 1)] = entry.tool;
        continue;
      }
      for (const auto& token : entry.entity_tokens) by_floor.try_emplace(token, entry.tool);
    }

    using Key = std::tuple<double, double, double>;
    // The vector holds the groups and group_of maps a key to its index there. Indices stay valid
    // while the vector grows, which pointers to its elements would not.
    std::vector<std::pair<Key, PocketGroup>> groups;  // in the order their keys first appear
    std::map<Key, size_t> group_of;
    for (const auto& pocket : open_pockets) {
      host::Ptr<host::Tool> tool;
      // A row naming the floor takes precedence over one matched by height. If its tool name
      // yields no mill, the height rows are not consulted and the pocket goes on to the automatic
      // choice.
      if (auto row = by_floor.find(pocket.face ? pocket.face->entityToken() : std::string()); row != by_floor.end())
        tool = _find_tool_by_display_name(tools, row->second);
      else if (auto it = overrides.find(kelvane::round_half_even(pocket.z_level * 10.0, 1)); it != overrides.end())
        tool = _find_tool_by_display_name(tools, it->second);
      if (!tool) {
        CutDemand cut = detail::clearing_cut(setup, pocket.z_level, ROUGH_WALL_STOCK_MM);
        cut.room = face_room(pocket.face, model_to_setup_transform(setup));
        const auto reaching = tools_reaching(tools, cut);
        // Three filters in turn: mills long enough for the cut, the open-pocket rule among them,
        // then fitting_tool. The last one gets only mills that pass this floor as its
        // alternatives.
        if (!reaching.empty())
          if (auto picked = _rough_choose_open_pocket_tool(reaching, pocket))
            tool = fitting_tool(picked, detail::tools_passing(reaching, {pocket.face}, ROUGH_WALL_STOCK_MM), cut);
        if (!tool) {
          note_unmachined(core, {"Open Pocket Rough",
                                 "floor " + pocket.face->entityToken() + " at Z " +
                                     kelvane::fixed_text(pocket.z_level * 10.0, 1) + " mm",
                                 no_tool_reason(reaching.empty() ? tools : reaching, cut, "flat end mill")});
          continue;
        }
      }
      // Height in centimetres to 4 decimals, depth in mm to 2, diameter in mm to 1. A floor at
      // -1.25 with depth 0.8 and a 10 mm mill has the key (-1.25, 8.0, 10.0). Rounding lets values
      // that differ only by floating-point noise share an operation.
      const Key key{kelvane::round_half_even(pocket.z_level, 4), kelvane::round_half_even(pocket.depth * 10.0, 2),
                    kelvane::round_half_even(_rough_get_tool_diameter_mm(tool), 1)};
      // The index offered is the one the next push_back fills, so the push must follow at once for
      // a new key. For a known key try_emplace keeps the stored index.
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
      // Counts operations, not pockets: three floors sharing one key add 1.
      if (add_milling_op(core, setup, input, group.tool)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::rough
