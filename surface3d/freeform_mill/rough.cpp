#include <cmath>
#include <limits>
#include <numeric>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

ToolPtr FreeformMillModule::rough_tool_for(const std::vector<double>& finish_tools_used, const Tools& flat_tools) {
  if (finish_tools_used.empty() || flat_tools.empty()) return nullptr;
  const double avg_finish_dia =
      std::accumulate(finish_tools_used.begin(), finish_tools_used.end(), 0.0) / finish_tools_used.size();
  const double target_rough_dia = avg_finish_dia * 1.5;
  ToolPtr best_tool;
  double best_diff = std::numeric_limits<double>::infinity();
  for (const auto& tool : flat_tools) {
    const double dia = _get_tool_diameter(tool);
    const double diff = std::abs(dia - target_rough_dia);
    // A tool at the target within the host's length noise counts as reaching it.
    if (dia >= target_rough_dia - LENGTH_EPS_MM && diff < best_diff) {
      best_tool = tool;
      best_diff = diff;
    }
  }
  return best_tool ? best_tool : flat_tools.back();
}

int FreeformMillModule::run_rough(const SetupPtr& setup, const host::Ptr<host::CAM>& cam,
                                  const std::vector<double>& finish_tools_used,
                                  const std::optional<Faces>& boundary_faces) const {
  if (finish_tools_used.empty()) return 0;
  auto best_tool = rough_tool_for(finish_tools_used, _get_flat_end_mills(cam));
  if (!best_tool) return 0;
  return _create_rough_op(setup, best_tool, boundary_faces) ? 1 : 0;
}

OpPtr FreeformMillModule::_create_rough_op(const SetupPtr& setup, const ToolPtr& tool,
                                           const std::optional<Faces>& boundary_faces) const {
  try {
    auto op = add_operation(setup, "adaptive", tool, "Rough 3D");
    if (!op) return nullptr;
    auto params = op->parameters();
    set_block(params, {{"machineShallowAreas", "true"},
                       {"optimalLoad", "0.1 * tool_diameter"},
                       {"bothWays", "true"},
                       {"maximumStepdown", "1.2 * tool_diameter"},
                       {"fineStepdown", "0.1 * maximumStepdown"}});
    // The rest material source counts only with rest machining switched on; without it the roughing would
    // clear the whole stock again, behind the operations before it.
    set_block(params, {{"useRestMachining", "true"}});
    set_block(params, {{"restMaterialSource", "'previousOperations'"}, {"ignoreStockLessThan", "0.5 mm"}});
    set_block(params, {{"stockToLeave", "0.3 mm"}, {"verticalStockToLeave", "0.3 mm"}});
    if (boundary_faces && !boundary_faces->empty() && _apply_boundary_selection(op, *boundary_faces))
      set_block(params, {{"boundaryOffset", "tool_diameter*1"}, {"restMaterialShadow", "true"}});
    return op;
  } catch (...) {
    // An operation the host refuses to add or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

}  // namespace kelvane::freeform
