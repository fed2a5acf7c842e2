#include "host/sim/toolpaths/tool_reach.h"

#include <cmath>

#include "host/sim/cam/cam_tools.h"

namespace sim {

namespace {

// Lengths of a library and depths of a model agree to far better than this; below it no holder touches.
constexpr double kSlackMm = 1e-6;

std::optional<double> lengthMm(const SimParameters& params, const char* name) {
  auto p = params.find(name);
  if (!p) return std::nullopt;
  try {
    Quantity q = p->evaluate();
    if (!q.known || !std::isfinite(q.value)) return std::nullopt;
    return q.value * 10.0;
  } catch (const host::HostError&) {
    return std::nullopt;  // a value the host cannot read limits nothing, as one the entry does not give
  }
}

}  // namespace

ToolLengths toolLengths(const host::Ptr<host::Tool>& tool) {
  ToolLengths t;
  auto simTool = std::dynamic_pointer_cast<SimTool>(tool);
  if (!simTool) return t;
  const SimParameters& params = simTool->currentParameters();
  t.diameterMm = lengthMm(params, "tool_diameter").value_or(0.0);
  t.fluteMm = lengthMm(params, "tool_fluteLength");
  t.belowHolderMm = lengthMm(params, "tool_bodyLength");
  t.shankMm = lengthMm(params, "tool_shaftDiameter");
  return t;
}

bool toolReaches(const ToolLengths& tool, const DepthDemand& demand) {
  if (tool.belowHolderMm && demand.belowStockTopMm > *tool.belowHolderMm + kSlackMm) return false;
  const bool shankStaysOut = tool.shankMm && *tool.shankMm > demand.openingMm + kSlackMm;
  if (shankStaysOut && tool.fluteMm && demand.openDepthMm > *tool.fluteMm + kSlackMm) return false;
  return true;
}

}  // namespace sim
