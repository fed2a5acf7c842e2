// "Island Finish": one 2D contour per island group, from the island's top down to its base lift, and the
// island agent that finds the groups and hands them over.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/finish/failure_box.h"
#include "core/finish/finish.h"
#include "core/shared/op_build.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_fit.h"
#include "core/shared/tool_library.h"
#include "core/shared/unmachined.h"
#include "core/shared/walk.h"

namespace kelvane::core::finish {

namespace {

// The tool the user chose on the group's row, or empty. The row is the one that names one of the group's faces;
// a row that names none is the group's by its row number (`row`, the group's place in the island scan) when it
// shows the group's height within 0.1 mm. Groups of one height are different rows: the height alone never decides.
std::string chosen_tool_for_row(const std::vector<IslandToolChoice>& choices, const IslandGroup& group, size_t row) {
  for (const auto& entry : choices) {
    for (const auto& face : group.all_faces) {
      const std::string token = face ? face->entityToken() : std::string();
      if (std::find(entry.entity_tokens.begin(), entry.entity_tokens.end(), token) != entry.entity_tokens.end())
        return entry.tool;
    }
  }
  for (const auto& entry : choices) {
    if (!entry.entity_tokens.empty() || entry.index < 0 || static_cast<size_t>(entry.index) != row) continue;
    if (std::abs(entry.height_mm - group.total_h_mm) < 0.1) return entry.tool;
  }
  return {};
}

// The highest top of the setup's bodies in setup coordinates: every corner of each box counts, since a setup
// turned against the model (machined from below) has the box's maximum corner at its bottom.
double stock_top_of(const host::Ptr<host::Setup>& setup) {
  auto context = _island_get_cam_context(host::Application::get());
  double stock_top_z = -99999.0;
  if (context) {
    for (const auto& body : _island_get_all_bodies(setup->models()))
      stock_top_z = std::max(stock_top_z, _get_body_bbox_max_z_wcs(body, context->modelToWcsTransform));
  }
  // Offsets from an unknown top would send the tool anywhere: no operation is better than that one.
  if (stock_top_z <= -99999.0) throw host::HostError("the stock top is unknown: no body of the setup was measured");
  return stock_top_z;
}

// A height below the stock top as the host reads it: "-2.500 mm" for 2.5 mm down. Written from the signed value,
// so a top level with the stock within float noise reads "0.000 mm", never "--0.000 mm".
std::string below_stock_top_text(double offset_mm) { return kelvane::fixed_text(-offset_mm, 3) + " mm"; }

void select_face_contours(const host::Ptr<host::CAMParameters>& params,
                          const std::vector<host::Ptr<host::BRepFace>>& faces) {
  host::Ptr<host::CadContours2dParameterValue> value;
  auto selections = cleared_selections(params, "contours", value);
  if (!selections) return;
  auto contour = require(selections->createNewFaceContourSelection(), "face contour selection");
  contour->setInputGeometry(host::Entities(faces.begin(), faces.end()));
  contour->setLoopType(host::LoopTypes::OnlyOutsideLoops);
  contour->setSideType(host::SideTypes::StartOutsideSideType);
  value->applyCurveSelections(selections);
}

bool build_group(MachiningCore& core, const host::Ptr<host::Setup>& setup, const IslandGroup& group, size_t row,
                 const std::vector<host::Ptr<host::Tool>>& all_tools, const std::vector<IslandToolChoice>& choices,
                 double stock_top_z) {
  const double total_h = group.total_h_mm, base_cr_h = group.base_lift_mm;
  const double island_max_z = group.max_z;

  // Both offsets below are depths below the stock top: down to the island's top, and down to the top of its base
  // lift.
  const double top_offset_mm = (stock_top_z - island_max_z) * 10.0;
  const double machining_depth_mm = total_h - base_cr_h;
  const double bottom_z = island_max_z - machining_depth_mm / 10.0;
  const double bottom_offset_mm = (stock_top_z - bottom_z) * 10.0;

  host::Ptr<host::Tool> tool;
  const std::string chosen = chosen_tool_for_row(choices, group, row);
  if (!chosen.empty()) tool = _find_tool_by_display_name(all_tools, chosen);
  if (!tool) {
    // The contour runs around the outside of the islands: any mill has room, but it must reach their foot.
    const CutDemand cut{core::stock_top_of(setup, model_to_setup_transform(setup)),
                        island_max_z,
                        bottom_z,
                        0.0,
                        std::nullopt,
                        std::nullopt};
    const auto reaching = tools_reaching(all_tools, cut);
    if (!reaching.empty()) tool = _island_choose_tool(reaching, group);
    if (!tool)
      note_unmachined(core, {"Island Finish",
                             "islands " + group.all_faces.front()->entityToken() + "… standing " +
                                 kelvane::fixed_text(total_h, 1) + " mm",
                             no_tool_reason(all_tools, cut, "flat end mill")});
  }
  if (!tool) return false;

  std::string name = "Island Finish";
  if (base_cr_h > 0) name += " [BaseLift=" + kelvane::fixed_text(base_cr_h, 1) + "]";
  auto input = new_input(setup, "contour2d", tool, name);
  auto params = require(input->parameters(), "parameters");
  select_face_contours(params, group.all_faces);

  set_expression(params, "topHeight_mode", "'from surface top'");
  set_expression(params, "topHeight_offset", below_stock_top_text(top_offset_mm));
  set_expression(params, "bottomHeight_mode", "'from surface top'");
  set_expression(params, "bottomHeight_offset", below_stock_top_text(bottom_offset_mm));
  set_expression(params, "doMultipleDepths", "true");
  set_expression(params, "maximumStepdown", "tool_diameter * 1.5");
  set_expression(params, "useEvenStepdowns", "true");
  set_expression(params, "useStockToLeave", "false");
  set_expression(params, "cornerMode", "'sharp'");
  set_expression(params, "compensationType", "'wear'");
  return add_milling_op(core, setup, input, tool);
}

}  // namespace

host::Ptr<host::Tool> _island_choose_tool(const std::vector<host::Ptr<host::Tool>>& tools, const IslandGroup& group) {
  if (group.all_faces.empty()) return nullptr;
  const auto [min_r, min_side] = _island_analyze_geometry(group.all_faces.front());
  return _island_select_best_tool(tools, min_r, min_side, group.gap);
}

int _island_build_ops(MachiningCore& core, const host::Ptr<host::Setup>& setup, const IslandScan& island_groups,
                      const host::Ptr<host::UserInterface>& ui,
                      const std::optional<FinishToolOverrides>& custom_overrides) {
  int created_count = 0;
  try {
    const auto all_tools = _island_get_all_flat_endmills(open_run_library(core));
    if (all_tools.empty()) {
      if (ui) ui->messageBox("No Flat End Mills found!");
      return 0;
    }
    const std::vector<IslandToolChoice> choices =
        custom_overrides ? custom_overrides->island_tools : std::vector<IslandToolChoice>{};
    const double stock_top_z = stock_top_of(setup);

    std::vector<const std::pair<IslandGroupKey, IslandGroup>*> order;
    for (const auto& entry : island_groups.groups) order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return std::get<0>(a->first) > std::get<0>(b->first); });

    for (const auto* entry : order) {
      const IslandGroup& group = entry->second;
      if (group.all_faces.empty()) continue;
      const auto row = static_cast<size_t>(entry - island_groups.groups.data());
      if (build_group(core, setup, group, row, all_tools, choices, stock_top_z)) ++created_count;
    }
  } catch (const std::exception&) {
    if (ui) ui->messageBox("Build Error: " + host::format_trace());
    return 0;
  }
  return created_count;
}

void run_island_agent(MachiningCore& core, const std::optional<json>& /*context*/,
                      const std::optional<FinishToolOverrides>& custom_overrides) {
  host::Ptr<host::UserInterface> ui;
  try {
    auto app = host::Application::get();
    if (!app) throw host::HostError("no application");
    ui = app->userInterface();
    auto ctx = _island_get_cam_context(app);
    if (!ctx) return;
    const IslandScan scan =
        _island_scan_islands(ctx->setup->models(), ctx->setup_z_axis, ctx->modelToWcsTransform, ctx->vectorTransform);
    if (scan.groups.empty()) return;
    _island_build_ops(core, ctx->setup, scan, ui, custom_overrides);
  } catch (...) {
    // Any failure of the agent (a HostError from the CAM product or a face) is shown with its trace: the agent ends
    // there, the run goes on.
    detail::show_failure(ui, "Run Failed:\n");
  }
}

}  // namespace kelvane::core::finish
