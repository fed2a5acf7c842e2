// Operations of the through pockets: loops with the same tools at the same height are cleared and finished
// together by pocket clearing bounded by their edges, breaking through below the surface bottom.
#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "core/core_module.h"
#include "common/number_text.h"
#include "common/rounding.h"
#include "core/shared/op_build.h"
#include "core/pockets/pockets.h"
#include "core/shared/walk.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"

namespace kelvane::core::pockets {

namespace {


struct ThroughGroup {
  double rough_dia = 0, finish_dia = 0, z = 0;
  host::Ptr<host::Tool> rough_tool, finish_tool;
  std::vector<host::Ptr<host::BRepLoop>> loops;
};

std::vector<ThroughToolChoice> through_overrides(const MachiningCore& core) {
  return core.ACTIVE_TOOL_OVERRIDES ? core.ACTIVE_TOOL_OVERRIDES->through : std::vector<ThroughToolChoice>{};
}

// Height of a loop for grouping: its first co-edge's edge start, in setup coordinates, 2 decimals.
double loop_height(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  const auto& coedges = loop->coEdges();
  if (coedges.empty()) throw host::HostError("a through-pocket loop has no edges");
  auto vertex = edge_of(coedges[0])->startVertex();
  if (!vertex) throw host::HostError("a through-pocket edge has no start vertex");
  host::Point3D p = vertex->geometry();
  p.transformBy(pt_transform);
  return kelvane::round_half_even(p.z, 2);
}

void build_one(MachiningCore& core, const host::Ptr<host::Setup>& setup, const ThroughGroup& group,
               const host::Ptr<host::Tool>& tool, const char* name, bool finishing, int& count) {
  auto operations = require(setup->operations(), "operations");
  auto op_input = require(operations->createInput("pocket_clearing"), "operation input");
  op_input->setTool(tool);
  op_input->setDisplayName(name);
  auto params = require(op_input->parameters(), "parameters");
  set_expression(params, "boundaryMode", "'selection'");
  host::Ptr<host::CadContours2dParameterValue> value;
  if (auto chains = cleared_selections(params, "machiningBoundarySel", value)) {
    for (const auto& loop : group.loops) {
      host::Entities edges;
      for (const auto& co : loop->coEdges()) edges.push_back(co->edge());
      if (!edges.empty()) require(chains->createNewChainSelection(), "chain selection")->setInputGeometry(edges);
    }
    value->applyCurveSelections(chains);
  }
  set_expression(params, "boundaryContainment", "'inside'");
  set_expression(params, "boundaryOffset", "0 mm");
  set_expression(params, "bottomHeight_mode", "'from surface bottom'");
  set_expression(params, "bottomHeight_offset", "-" + kelvane::real_text(MachiningCore::BREAK_THROUGH_OFFSET) + " mm");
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

    std::vector<ThroughGroup> groups;
    for (size_t i = 0; i < pockets.size(); ++i) {
      const auto& loop = pockets[i].loop;
      const PocketGeometry g = _through_analyze_loop_geometry(loop);
      host::Ptr<host::Tool> rough, finish;
      // Row i of the dialog shows loop i; the dialog sends only the rows the user changed, each with its row.
      for (const auto& choice : overrides) {
        if (choice.index < 0 || static_cast<size_t>(choice.index) != i) continue;
        const std::string r = choice.rough.value_or(""), w = choice.wall.value_or("");
        if (!r.empty()) rough = _find_tool_by_display_name(tools, r);
        if (!w.empty()) finish = _find_tool_by_display_name(tools, w);
        break;
      }
      if (!rough) rough = _through_select_best_tool(tools, g.min_r, g.min_width);
      if (!rough) continue;
      if (!finish) finish = _through_select_finish_tool(tools, g.min_r, g.min_width);
      if (!finish) finish = rough;
      const double rd = _through_get_tool_diameter(rough), fd = _through_get_tool_diameter(finish);
      const double z = loop_height(loop, pt_transform);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const ThroughGroup& grp) {
        return grp.rough_dia == rd && grp.finish_dia == fd && grp.z == z;
      });
      if (it == groups.end()) it = groups.insert(groups.end(), ThroughGroup{rd, fd, z, rough, finish, {}});
      it->loops.push_back(loop);
    }

    int count = 0;
    for (const auto& group : groups) build_one(core, setup, group, group.rough_tool, "Through Pocket", false, count);
    for (const auto& group : groups) build_one(core, setup, group, group.finish_tool, "Through Pocket Finish", true, count);
    return count;
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Builder Error: " + host::format_trace());
    return 0;
  }
}

}  // namespace kelvane::core::pockets
