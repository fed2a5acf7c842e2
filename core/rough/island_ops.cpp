// "Island Rough": adaptive clearing of each island floor around its islands.
#include <algorithm>

#include "core/core_module.h"
#include "core/rough/rough_ops.h"
#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough {

namespace {

// A mill must pass the narrowest gap with room to spare, or it leaves uncut slivers beside the islands.
constexpr double kGapClearance = 0.9;

// Sorts the mills by diameter, largest first, and returns the first that is at most
// MAX_ROUGH_TOOL_DIA and strictly below 0.9 of the gap. For a 10 mm gap the limit is 9 mm, so of
// 12, 10, 8 and 6 mm mills the 8 mm one is returned. An empty list gives null.
host::Ptr<host::Tool> gap_tool(const std::vector<host::Ptr<host::Tool>>& all_tools, double gap_mm) {
  std::vector<std::pair<double, host::Ptr<host::Tool>>> by_size;
  for (const auto& t : all_tools) by_size.emplace_back(_rough_get_tool_diameter_mm(t), t);
  // The stable sort leaves mills of equal diameter in list order, so the one listed first is
  // preferred.
  std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [d, t] : by_size)
    if (d <= MAX_ROUGH_TOOL_DIA && d < kGapClearance * gap_mm) return t;
  // Nothing fits: the smallest mill still clears most of the floor.
  host::Ptr<host::Tool> smallest;
  double smallest_d = 0;
  for (const auto& t : all_tools) {
    const double d = _rough_get_tool_diameter_mm(t);
    // The `!smallest` test takes the first mill unconditionally; without it the starting 0 in
    // smallest_d could not be undercut by a real diameter.
    if (!smallest || d < smallest_d) {
      smallest = t;
      smallest_d = d;
    }
  }
  return smallest;
}

}  // namespace

host::Ptr<host::Tool> _rough_choose_island_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                                const IslandFloor& floor) {
  // The gap is in centimetres while gap_tool compares millimetres: a critical_gap of 1.2 becomes
  // 12 mm, and the limit 10.8 mm.
  return gap_tool(tools, floor.critical_gap * 10.0);
}

int _rough_build_island(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                        const std::vector<IslandFloor>& island_floors, const host::Ptr<host::CAM>& /*cam_product*/,
                        const host::Ptr<host::UserInterface>& /*ui*/, const std::vector<ZToolChoice>& custom_tools) {
  if (island_floors.empty()) return 0;
  try {
    const auto all_tools = detail::run_flat_end_mills(core);
    if (all_tools.empty()) return 0;
    int count = 0;
    // The index ties a floor to its choice, so a floor skipped below still uses up its position
    // and later floors keep their own choices.
    for (size_t i = 0; i < island_floors.size(); ++i) {
      const IslandFloor& floor = island_floors[i];
      if (!floor.face) throw host::HostError("an island floor without its face");
      host::Ptr<host::Tool> tool;
      if (const std::string name = detail::choice_at(custom_tools, i); !name.empty())
        tool = _find_tool_by_display_name(all_tools, name);
      // Reached with an empty choice and also with a name that yielded no mill. A mill the user
      // named skips the reach and room tests.
      if (!tool) {
        CutDemand cut = detail::clearing_cut(setup, floor.z_level, ROUGH_WALL_STOCK_MM);
        cut.room = face_room(floor.face, model_to_setup_transform(setup));
        const auto reaching = tools_reaching(all_tools, cut);
        // The gap rule picks among the mills that reach, then fitting_tool checks that pick
        // against the cut with the same list to draw on. A null from it ends in the note below.
        if (!reaching.empty()) tool = fitting_tool(_rough_choose_island_tool(reaching, floor), reaching, cut);
        if (!tool) {
          note_unmachined(core, {"Island Rough", "floor " + floor.face->entityToken() + " around its islands",
                                 no_tool_reason(reaching.empty() ? all_tools : reaching, cut, "flat end mill")});
          continue;
        }
      }

      auto input = new_input(setup, "adaptive2d", tool, "Island Rough");
      auto params = require(input->parameters(), "operation parameters");
      select_pocket_faces(params, {floor.face});
      set_expression(params, "useStockContours", "true");
      detail::select_stock_contours(params, {floor.face});
      detail::set_adaptive_roughing(core, params);
      if (add_milling_op(core, setup, input, tool)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::rough
