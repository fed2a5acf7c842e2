// Operations of the through pockets: loops with the same tools at the same height are cleared and finished
// together by pocket clearing bounded by their edges, breaking through below the surface bottom.
#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "core/shared/face_heights.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/op_build.h"
#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::pockets {

namespace {

// One pair of operations in the making: loops whose rough diameter, finish diameter and rounded
// height all agree share it. The tools are those of the loop that opened the group, so later loops
// with equal diameters are cut with them too.
struct ThroughGroup {
  double rough_dia = 0, finish_dia = 0, z = 0;
  host::Ptr<host::Tool> rough_tool, finish_tool;
  std::vector<host::Ptr<host::BRepLoop>> loops;
};

// Returns an empty list when the run carries no overrides, so the caller can loop over it without
// a null check.
std::vector<ThroughToolChoice> through_overrides(const MachiningCore& core) {
  return core.ACTIVE_TOOL_OVERRIDES ? core.ACTIVE_TOOL_OVERRIDES->through : std::vector<ThroughToolChoice>{};
}

// Height of a loop for grouping: its first co-edge's edge start, in setup coordinates, 2 decimals.
double loop_height(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  const auto& coedges = loop->coEdges();
  // A height is needed to group the loop, so a loop without edges or a start vertex throws here,
  // which ends the whole build through the builder's catch.
  if (coedges.empty()) throw host::HostError("a through-pocket loop has no edges");
  auto vertex = edge_of(coedges[0])->startVertex();
  if (!vertex) throw host::HostError("a through-pocket edge has no start vertex");
  host::Point3D p = vertex->geometry();
  p.transformBy(pt_transform);
  // Heights are in cm, so two decimals means 0.1 mm. The rounding lets the builder compare heights
  // with ==: 1.2311 and 1.2349 both become 1.23 and fall into one group.
  return kelvane::round_half_even(p.z, 2);
}

// Creates one pocket clearing operation for a whole group. The builder calls it once per group for
// roughing and once for finishing; both passes use the same boundary and depth and differ in tool,
// name and the finishing settings. The input must be complete before operations->add, while the
// heights are set afterwards on the parameters of the added operation.
void build_one(MachiningCore& core, const host::Ptr<host::Setup>& setup, const ThroughGroup& group,
               const host::Ptr<host::Tool>& tool, const char* name, bool finishing, int& count) {
  auto operations = require(setup->operations(), "operations");
  auto op_input = require(operations->createInput("pocket_clearing"), "operation input");
  op_input->setTool(tool);
  op_input->setDisplayName(name);
  auto params = require(op_input->parameters(), "parameters");
  // The inner quotes belong to the expression: the parameter takes a text literal, not the name of
  // another parameter.
  set_expression(params, "boundaryMode", "'selection'");
  host::Ptr<host::CadContours2dParameterValue> value;
  if (auto chains = cleared_selections(params, "machiningBoundarySel", value)) {
    for (const auto& loop : group.loops) {
      // Each loop becomes its own chain, so several separate pockets can bound one operation. A
      // loop without edges adds no chain.
      host::Entities edges;
      for (const auto& co : loop->coEdges()) edges.push_back(co->edge());
      if (!edges.empty()) require(chains->createNewChainSelection(), "chain selection")->setInputGeometry(edges);
    }
    // The selections are handed back through the value that cleared_selections filled in, once
    // every loop has its chain.
    value->applyCurveSelections(chains);
  }
  set_expression(params, "boundaryContainment", "'inside'");
  set_expression(params, "boundaryOffset", "0 mm");
  set_expression(params, "bottomHeight_mode", "'from surface bottom'");
  // The offset is negative, so the cut goes past the surface bottom by the break-through amount,
  // in mm here. through_cut uses the same constant, which keeps the tool length check and the cut
  // depth in step.
  set_expression(params, "bottomHeight_offset", "-" + kelvane::real_text(MachiningCore::BREAK_THROUGH_OFFSET) + " mm");
  // The finishing pass leaves no stock, steps down at most one tool diameter at a time and works
  // to a tighter tolerance. Roughing keeps the host's defaults for all three.
  if (finishing) {
    set_expression(params, "useStockToLeave", "false");
    set_expression(params, "maximumStepdown", "tool_diameter * 1.0");
    set_expression(params, "tolerance", "0.01 mm");
  }
  _apply_feeds_and_speeds(core, op_input, tool, "Milling");
  auto op = operations->add(op_input);
  if (op) _apply_heights(core, op->parameters());
  ++count;
}

}  // namespace

namespace {

// From the stock top to 1 mm below the models' bottom, where the host clears a through pocket.
CutDemand through_cut(const host::Ptr<host::Setup>& setup, const host::Matrix3D& pt_transform) {
  // The cut starts at the stock top, so the depth a tool must reach includes the stock above the
  // model. The break-through constant is in mm and heights are in cm, hence the division by 10.
  CutDemand cut{stock_top_of(setup, pt_transform), 0.0, 0.0, 0.0, std::nullopt, std::nullopt};
  cut.top = cut.stock_top;
  cut.lowest = models_bottom(_through_get_all_bodies(setup->models()), pt_transform) -
               MachiningCore::BREAK_THROUGH_OFFSET / 10.0;
  return cut;
}

// Picks both tools for one loop: the selectors go by corner radius and width, then fitting_tool
// weighs each pick against the loop's own demand. Both tools are null when no tool reaches.
ThroughTools choose_for(const std::vector<host::Ptr<host::Tool>>& reaching, const host::Ptr<host::BRepLoop>& loop,
                        const CutDemand& own) {
  if (reaching.empty()) return {};
  const PocketGeometry g = _through_analyze_loop_geometry(loop);
  return {fitting_tool(_through_select_best_tool(reaching, g.min_r, g.min_width), reaching, own),
          fitting_tool(_through_select_finish_tool(reaching, g.min_r, g.min_width), reaching, own)};
}

}  // namespace

// Gives the automatic choice for a single loop, without user overrides and without creating
// operations.
ThroughTools _through_choose_tools(const host::Ptr<host::Setup>& setup, const std::vector<host::Ptr<host::Tool>>& tools,
                                   const host::Ptr<host::BRepLoop>& loop) {
  const host::Matrix3D pt_transform = model_to_setup_transform(setup);
  CutDemand own = through_cut(setup, pt_transform);
  own.room = loop_room(loop, pt_transform);
  return choose_for(tools_reaching(tools, own), loop, own);
}

// Works in two stages: first every loop gets its tools and a group, then the groups become
// operations. A loop that throws while being measured therefore stops the build before any
// operation is created. Returns the number of operations built, or 0 on failure or without flat
// end mills.
int _through_build_3d_pocket_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                 const std::vector<ThroughItem>& pockets, const host::Ptr<host::UserInterface>& ui) {
  try {
    const auto tools = _through_get_all_flat_endmills(open_run_library(core));
    if (tools.empty()) {
      if (ui) ui->messageBox("No Flat End Mills found!");
      return 0;
    }
    const std::vector<ThroughToolChoice> overrides = through_overrides(core);
    const host::Matrix3D pt_transform = model_to_setup_transform(setup);
    const CutDemand cut = through_cut(setup, pt_transform);
    // Depth is the same for all loops, so the list is narrowed once here; the room differs and is
    // added per loop below.
    const auto reaching = tools_reaching(tools, cut);

    std::vector<ThroughGroup> groups;
    for (size_t i = 0; i < pockets.size(); ++i) {
      const auto& loop = pockets[i].loop;
      host::Ptr<host::Tool> rough, finish;
      // Row i of the dialog shows loop i; the dialog sends only the rows the user changed, each with its row.
      for (const auto& choice : overrides) {
        if (choice.index < 0 || static_cast<size_t>(choice.index) != i) continue;
        const std::string r = choice.rough.value_or(""), w = choice.wall.value_or("");
        // The user's pick is looked up among all flat end mills, not just the reaching ones. A
        // blank or unknown name leaves the tool null, and the automatic choice fills it in.
        if (!r.empty()) rough = _find_tool_by_display_name(tools, r);
        if (!w.empty()) finish = _find_tool_by_display_name(tools, w);
        break;
      }
      CutDemand own = cut;
      own.room = loop_room(loop, pt_transform);
      const std::string feature = "through pocket at Z " +
                                  kelvane::fixed_text(loop_height(loop, pt_transform) * 10.0, 1) + " mm (loop of " +
                                  require(loop->face(), "face")->entityToken() + ")";
      const ThroughTools own_choice = choose_for(reaching, loop, own);
      if (!rough) rough = own_choice.rough;
      if (!rough) {
        // Without a roughing tool the loop gets no operation at all, even if the user chose a
        // finishing tool. When nothing reaches the depth, the reason is worked out from the full
        // tool list instead of the empty one.
        note_unmachined(core, {"Through Pocket", feature,
                               no_tool_reason(reaching.empty() ? tools : reaching, own, "flat end mill")});
        continue;
      }
      if (!finish) finish = own_choice.finish;
      // The finish choice can be empty, for example when no mill is narrower than a sharp-cornered
      // pocket; the roughing tool then finishes too.
      if (!finish) finish = rough;
      const double rd = _through_get_tool_diameter(rough), fd = _through_get_tool_diameter(finish);
      const double z = loop_height(loop, pt_transform);
      // Exact comparison works because the height is already rounded and equal tools read equal
      // diameters. Two loops with a 0.6 cm rougher and a 0.4 cm finisher at 1.23 join; a third at
      // 1.30 opens a new group.
      auto it = std::find_if(groups.begin(), groups.end(), [&](const ThroughGroup& grp) {
        return grp.rough_dia == rd && grp.finish_dia == fd && grp.z == z;
      });
      if (it == groups.end()) it = groups.insert(groups.end(), ThroughGroup{rd, fd, z, rough, finish, {}});
      it->loops.push_back(loop);
    }

    int count = 0;
    // All groups are roughed before the first one is finished; within each pass they keep the
    // order in which their first loops appeared.
    for (const auto& group : groups) build_one(core, setup, group, group.rough_tool, "Through Pocket", false, count);
    for (const auto& group : groups)
      build_one(core, setup, group, group.finish_tool, "Through Pocket Finish", true, count);
    return count;
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Builder Error: " + host::format_trace());
    return 0;
  }
}

}  // namespace kelvane::core::pockets
