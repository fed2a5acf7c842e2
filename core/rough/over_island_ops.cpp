// The material above over-island candidates: "Over Island Rough" adaptive clearing per candidate and
// "Over Island Floor" 2D pocket finishing per top height, one tool per height.
#include <algorithm>
#include <cmath>
#include <map>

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

namespace {

using Groups = std::map<double, std::vector<const OverIslandCandidate*>>;  // by top height, mm; lowest first

// Rounding to 0.1 mm puts tops at -5.04 and -4.96 mm into one group with the key -5.0. The groups
// hold pointers into `over_islands`, so that vector must outlive them and must not be changed
// meanwhile.
Groups by_top_height(const std::vector<OverIslandCandidate>& over_islands) {
  Groups groups;
  for (const auto& c : over_islands) groups[kelvane::round_half_even(c.top_z * 10.0, 1)].push_back(&c);
  return groups;
}

// What the group's operation asks of its tool: from `top` down to the island tops, inside the narrowest top.
CutDemand group_cut(const host::Ptr<host::Setup>& setup, double key_mm, double top,
                    const std::vector<const OverIslandCandidate*>& members) {
  // The key is rounded, so a member may lie slightly deeper: key -5.0 gives -0.5 cm, and a top at
  // -0.504 cm lowers it to -0.504. Without the loop the cut would stop short of that top.
  double lowest = key_mm / 10.0;
  for (const auto* c : members) lowest = std::min(lowest, c->top_z);
  CutDemand cut{stock_top_of(setup, model_to_setup_transform(setup)), top, lowest, 0.0, std::nullopt, std::nullopt};
  // One mill serves the whole group, so the tightest room counts. The first room found seeds the
  // minimum, and a face for which none is found leaves it as it was.
  for (const auto* c : members)
    if (auto room = face_room(c->top_face, model_to_setup_transform(setup)))
      cut.room = std::min(cut.room.value_or(*room), *room);
  return cut;
}

// Tokens are joined with commas, as in "island tops A, B at Z -5.0 mm".
std::string group_text(double key_mm, const std::vector<const OverIslandCandidate*>& members) {
  std::string faces;
  for (const auto* c : members) faces += (faces.empty() ? "" : ", ") + c->top_face->entityToken();
  return "island tops " + faces + " at Z " + kelvane::fixed_text(key_mm, 1) + " mm";
}

// Null when the group gets no operation: no mill of the library fits its island tops, or none that does reaches
// down to them.
host::Ptr<host::Tool> group_tool(MachiningCore& core, const char* operation,
                                 const std::vector<host::Ptr<host::Tool>>& tools, double key_mm,
                                 const std::vector<ZToolChoice>& custom_tools,
                                 const std::optional<std::string>& fallback_tool,
                                 const std::vector<const OverIslandCandidate*>& members, const CutDemand& cut) {
  // Sources in order of precedence: the choice at this height, the fallback tool, the automatic
  // choice. Only the automatic one is tested against `cut`, and only its failure is noted as
  // unmachined.
  host::Ptr<host::Tool> tool;
  // The first choice at the group's height decides, also when it names no tool of the library.
  for (const auto& [z_mm, name] : detail::named_choices(custom_tools, true)) {
    // Both sides are in mm. The tolerance allows for the rounded key: a choice stored as 12.04
    // still matches the group at 12.0.
    if (std::abs(z_mm - key_mm) < 0.1) {
      tool = _find_tool_by_display_name(tools, name);
      break;
    }
  }
  // Also tried when a choice matched the height but its name yielded no mill.
  if (!tool && fallback_tool) tool = _find_tool_by_display_name(tools, *fallback_tool);
  if (tool) return tool;
  const auto reaching = tools_reaching(tools, cut);
  std::vector<host::Ptr<host::BRepFace>> tops;
  for (const auto* c : members) tops.push_back(c->top_face);
  tool = _over_island_choose_tool(reaching, members);
  // The mills offered as alternatives must pass the tops as well, or a replacement could be too
  // wide for them. The stock is 0.0 because both operations made from this tool leave none on the
  // walls.
  if (tool) tool = fitting_tool(tool, detail::tools_passing(reaching, tops, 0.0), cut);
  if (!tool)
    note_unmachined(core, {operation, group_text(key_mm, members),
                           no_tool_reason(reaching.empty() ? tools : reaching, cut, "flat end mill")});
  return tool;
}

}  // namespace

// Keeps the mills that pass the given tops, then takes the largest up to MAX_TOOL_DIA. If all that
// pass are larger, the first of them is used, so null means that no mill passes.
host::Ptr<host::Tool> _over_island_choose_tool(const std::vector<host::Ptr<host::Tool>>& tools,
                                               const std::vector<const OverIslandCandidate*>& members) {
  // The tool works on the island's top: a mill wider than the top would find no toolpath there.
  std::vector<host::Ptr<host::BRepFace>> tops;
  for (const auto* c : members) tops.push_back(c->top_face);
  // All tops are handed over together because the group shares one mill.
  const auto passing = detail::tools_passing(tools, tops, 0.0);
  if (passing.empty()) return nullptr;
  auto tool = detail::largest_up_to(passing, MAX_TOOL_DIA);
  return tool ? tool : passing.front();
}

// The mill is settled once per top height, then each candidate of that height gets its own
// operation. A height without a mill is skipped and the others go on.
int _over_island_build_rough(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                             const std::vector<OverIslandCandidate>& over_islands,
                             const host::Ptr<host::CAM>& /*cam_product*/, const host::Ptr<host::UserInterface>& /*ui*/,
                             const std::vector<ZToolChoice>& custom_tools,
                             const std::optional<std::string>& fallback_tool) {
  if (over_islands.empty()) return 0;
  try {
    const auto tools = detail::run_flat_end_mills(core);
    if (tools.empty()) return 0;
    int count = 0;
    for (const auto& [key_mm, members] : by_top_height(over_islands)) {
      // The cut begins at the stock top, matching the 'from stock top' height set below. The mill
      // therefore has to reach through all the material above the island.
      const CutDemand cut = group_cut(setup, key_mm, stock_top_of(setup, model_to_setup_transform(setup)), members);
      auto tool = group_tool(core, "Over Island Rough", tools, key_mm, custom_tools, fallback_tool, members, cut);
      if (!tool) continue;
      for (const auto* candidate : members) {
        auto input = new_input(setup, "adaptive2d", tool, "Over Island Rough");
        auto params = require(input->parameters(), "operation parameters");
        // The same face serves as pocket and as stock contour, which confines the operation to
        // this one island top.
        select_pocket_faces(params, {candidate->top_face});
        set_expression(params, "useStockContours", "true");
        detail::select_stock_contours(params, {candidate->top_face});
        set_expression(params, "topHeight_mode", "'from stock top'");
        set_expression(params, "bottomHeight_mode", "'from contour'");
        // The depth is split into levels of at most one tool diameter: 25 mm of material under a
        // 10 mm mill needs at least three.
        set_expression(params, "doMultipleDepths", "true");
        set_expression(params, "maximumStepdown", "tool_diameter * 1.0");
        set_expression(params, "useStockToLeave", "true");
        // No stock stays on the walls, in line with the 0.0 given to the tool tests. The 0.1 mm
        // left on the floor is for the "Over Island Floor" operation, which leaves no stock.
        set_expression(params, "stockToLeave", "0 mm");
        set_expression(params, "verticalStockToLeave", "0.1 mm");
        if (add_milling_op(core, setup, input, tool)) ++count;
      }
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

// Unlike the roughing, all tops of one height go into a single operation. The mill is chosen anew,
// because this cut starts just above the tops instead of at the stock top, so a shorter mill may
// do.
int _over_island_build_finish(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                              const std::vector<OverIslandCandidate>& over_islands,
                              const host::Ptr<host::CAM>& /*cam_product*/, const host::Ptr<host::UserInterface>& /*ui*/,
                              const std::vector<ZToolChoice>& custom_tools,
                              const std::optional<std::string>& fallback_tool) {
  if (over_islands.empty()) return 0;
  try {
    const auto tools = detail::run_flat_end_mills(core);
    if (tools.empty()) return 0;
    int count = 0;
    for (const auto& [key_mm, members] : by_top_height(over_islands)) {
      // From 2 mm above the tops down to them.
      const CutDemand cut = group_cut(setup, key_mm, key_mm / 10.0 + 0.2, members);
      auto tool = group_tool(core, "Over Island Floor", tools, key_mm, custom_tools, fallback_tool, members, cut);
      if (!tool) continue;
      std::vector<host::Ptr<host::BRepFace>> faces;
      for (const auto* candidate : members) faces.push_back(candidate->top_face);
      auto input = new_input(setup, "pocket2d", tool, "Over Island Floor");
      auto params = require(input->parameters(), "operation parameters");
      select_pocket_faces(params, faces);
      set_expression(params, "topHeight_mode", "'from contour'");
      // The same 2 mm as the 0.2 cm in the cut above. Change both together, or the mill is tested
      // for a different depth than it cuts.
      set_expression(params, "topHeight_offset", "2 mm");
      set_expression(params, "bottomHeight_mode", "'from contour'");
      set_expression(params, "useStockToLeave", "false");
      // Neighbouring passes overlap by at least 30 percent of the diameter: a 10 mm mill moves
      // over by at most 7 mm, so no ridge stays between them.
      set_expression(params, "maximumStepover", "tool_diameter * 0.7");
      // Adds one per height, however many tops the operation covers.
      if (add_milling_op(core, setup, input, tool)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::rough
