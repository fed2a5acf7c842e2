// How deep a tool may cut: its length below the holder under the stock top, and its flutes wherever the opening it
// runs in is narrower than its shank. Every toolpath the host computes (2.5D, holes, 3D) marks one that asks more
// of its tool invalid with kToolTooShort.
#pragma once

#include <optional>

#include "host/api/cam.h"

namespace sim {

inline constexpr const char* kToolTooShort = "tool too short for the depth";

// A tool's lengths as its library entry gives them, mm. A length the entry does not give limits nothing.
struct ToolLengths {
  double diameterMm = 0;
  std::optional<double> fluteMm;        // LCF, tool_fluteLength
  std::optional<double> belowHolderMm;  // LB, tool_bodyLength
  std::optional<double> shankMm;        // SFDM, tool_shaftDiameter
};
// Null tool: nothing known, nothing limited.
ToolLengths toolLengths(const host::Ptr<host::Tool>& tool);

// What a toolpath asks of its tool's length, mm.
struct DepthDemand {
  double belowStockTopMm = 0;  // the tool's lowest tip position under the stock top
  double openingMm = 0;        // the opening the tool runs in: a hole's diameter, or beside a wall the tool's own cut
  double openDepthMm = 0;      // how far down the tool runs in that opening
};

// The opening of a tool that runs along the part's walls leaving `radialStockMm`: its own cut.
inline double cutOpeningMm(const ToolLengths& tool, double radialStockMm) {
  return tool.diameterMm + 2 * radialStockMm;
}

// True when the length below the holder covers the depth under the stock top and, when the shank is wider than the
// opening (it cannot follow the flutes down), the flutes cover the depth run in the opening.
bool toolReaches(const ToolLengths& tool, const DepthDemand& demand);

}  // namespace sim
