/*
 * Supplies the pieces from which roughing operations are put together: contour selections and
 * parameter expressions written to a strategy, and lists of mills narrowed by size. The mill
 * filters hold no state and keep list order, so they can be chained: the library's flat end mills,
 * those that pass between the walls, then the largest under a limit. Sizes and stock are in
 * millimetres here, while host geometry and cut demands are in centimetres, hence the factors of
 * ten.
 */
#include "core/rough/rough_ops.h"

#include <algorithm>

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/op_build.h"
#include "core/shared/setup_context.h"
#include "core/shared/walk.h"

namespace kelvane::core::rough::detail {

std::vector<host::Ptr<host::Tool>> run_flat_end_mills(MachiningCore& core) {
  return _rough_get_all_flat_endmills(open_run_library(core));
}

void select_stock_contours(const host::Ptr<host::CAMParameters>& params,
                           const std::vector<host::Ptr<host::BRepFace>>& faces) {
  host::Ptr<host::CadContours2dParameterValue> value;
  auto chains = cleared_selections(params, "stockContours", value);
  if (!chains) return;
  for (const auto& face : faces) {
    auto contour = require(chains->createNewFaceContourSelection(), "face contour selection");
    contour->setInputGeometry({face});
    contour->setLoopType(host::LoopTypes::OnlyOutsideLoops);
    contour->setSideType(host::SideTypes::AlwaysInsideSideType);
  }
  // The contours gather in `chains` during the loop and go to the parameter in this single call,
  // so an exception thrown earlier means none of the new ones are applied.
  value->applyCurveSelections(chains);
}

void set_adaptive_roughing(MachiningCore& core, const host::Ptr<host::CAMParameters>& params) {
  const CuttingModePreset& preset = core.active_cutting_preset();
  set_expression(params, "topHeight_mode", "'from stock top'");
  set_expression(params, "topHeight_offset", "0 mm");
  set_expression(params, "bottomHeight_mode", "'from contour'");
  set_expression(params, "bottomHeight_offset", "0 mm");
  // Load and stepdown are written as multiples of `tool_diameter`, so they follow the operation's
  // tool: a preset load of 0.1 means 1 mm on a 10 mm mill.
  set_expression(params, "optimalLoad", "tool_diameter * " + kelvane::real_text(preset.optimal_load));
  set_expression(params, "bothWays", "true");
  set_expression(params, "doMultipleDepths", "true");
  set_expression(params, "maximumStepdown", "tool_diameter * " + kelvane::real_text(preset.stepdown));
  set_expression(params, "useStockToLeave", "true");
  set_expression(params, "stockToLeave", kelvane::real_text(ROUGH_WALL_STOCK_MM) + " mm");
  set_expression(params, "verticalStockToLeave", "0.1 mm");
}

std::vector<std::pair<double, std::string>> named_choices(const std::vector<ZToolChoice>& custom_tools,
                                                          bool keep_unnamed) {
  std::vector<std::pair<double, std::string>> choices;
  for (const auto& entry : custom_tools) {
    if (entry.tool.empty() && !keep_unnamed) continue;
    // The row index is dropped here; callers that match by row need `choice_at`.
    choices.emplace_back(entry.z_mm, entry.tool);
  }
  return choices;
}

std::string choice_at(const std::vector<ZToolChoice>& custom_tools, size_t i) {
  // The dialog leaves out rows without a choice: only the row number keeps a later choice on its own floor.
  for (const auto& entry : custom_tools)
    if (entry.index >= 0 && static_cast<size_t>(entry.index) == i) return entry.tool;
  return {};
}

std::vector<host::Ptr<host::Tool>> tools_passing(const std::vector<host::Ptr<host::Tool>>& tools,
                                                 const std::vector<host::Ptr<host::BRepFace>>& floors,
                                                 double stock_mm) {
  // Stays this large when no floor has a bounding box, so practically every tool passes.
  double width_mm = 1e9;
  for (const auto& floor : floors) {
    auto box = floor ? floor->boundingBox() : nullptr;
    if (!box) continue;
    width_mm = std::min(width_mm,
                        10.0 * std::min(box->maxPoint().x - box->minPoint().x, box->maxPoint().y - box->minPoint().y));
    // 4 A / P is the diameter of the circle a triangle or a round floor holds, where the box says nothing.
    double perimeter = 0;
    for (const auto& loop : floor->loops())
      if (loop->isOuter())
        for (const auto& edge : loop->edges()) perimeter += edge->length();
    // A right triangle with 3, 4 and 5 cm sides has a 30 mm box side, but 10 * 4 * 6 / 12 gives 20
    // mm; with 0.2 mm stock, only mills under 19.6 mm pass.
    if (perimeter > 0) width_mm = std::min(width_mm, 10.0 * 4.0 * floor->area() / perimeter);
  }
  std::vector<host::Ptr<host::Tool>> out;
  for (const auto& t : tools)
    if (_rough_get_tool_diameter_mm(t) + 2 * stock_mm < width_mm) out.push_back(t);
  return out;
}

CutDemand clearing_cut(const host::Ptr<host::Setup>& setup, double lowest, double radial_stock_mm) {
  const double stock_top = stock_top_of(setup, model_to_setup_transform(setup));
  // The cut starts at the stock top itself, so both heights are equal. No room is given, so wall
  // clearance has to be tested separately.
  return CutDemand{stock_top, stock_top, lowest, radial_stock_mm / 10.0, std::nullopt, std::nullopt};
}

host::Ptr<host::Tool> largest_up_to(const std::vector<host::Ptr<host::Tool>>& tools, double max_mm) {
  host::Ptr<host::Tool> best;
  double best_d = 0.0;
  for (const auto& tool : tools) {
    const double d = _rough_get_tool_diameter_mm(tool);
    if (d > max_mm) continue;
    // The strict comparison keeps the earlier of two equal mills: from 12, 10, 10 and 6 with a 10
    // mm limit, the first 10 is returned.
    if (!best || d > best_d) {
      best = tool;
      best_d = d;
    }
  }
  return best;
}

}  // namespace kelvane::core::rough::detail
