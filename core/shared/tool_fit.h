// Whether a tool can make an operation the way the host will check its toolpath: it fits the room its selection
// leaves (the largest circle inside the region, core/shared/room.h), and it reaches the depth: its length below
// the holder covers the depth it cuts under the stock top, and its flutes the depth it cuts in an opening
// narrower than its shank. Every 2.5D and hole agent chooses through these: the tools too short are passed over
// before the agent's own rule picks, and when the rule picks one that does not fit, the largest that fits wins.
//
// Lengths in centimetres, heights in setup Z.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/api/cam.h"

namespace kelvane::core {

// ---- What a tool brings and what a cut asks -------------------------------------------------------------------

// A tool's lengths as its library entry gives them; a length the entry does not give limits nothing.
struct ToolLengths {
  double diameter = 0;
  std::optional<double> flute;         // tool_fluteLength (LCF)
  std::optional<double> below_holder;  // tool_bodyLength (LB)
  std::optional<double> shank;         // tool_shaftDiameter (SFDM)
};
// What the library gives of the tool; nothing of what it cannot read.
ToolLengths tool_lengths(const host::Ptr<host::Tool>& tool);

struct CutDemand {
  double stock_top = 0;        // the holder stays above it
  double top = 0;              // where the cut begins: the top of the walls beside the tool
  double lowest = 0;           // the lowest point the tool's tip reaches
  double radial_stock = 0;     // left on the walls
  std::optional<double> room;  // radius of the selection's largest inscribed circle; none: the tool works outside
  std::optional<double> hole;  // drilling: the diameter of the hole the drill runs in
};

// The setup's stock top: the highest of the eight corners of its stock box in setup Z; -99999.0 (no depth limits
// anything) when the setup has no stock box.
double stock_top_of(const host::Ptr<host::Setup>& setup, const host::Matrix3D& pt_transform);

// ---- The tests ----------------------------------------------------------------------------------------------

bool tool_reaches(const ToolLengths& tool, const CutDemand& cut);
bool tool_fits(const ToolLengths& tool, const CutDemand& cut);

// ---- Choosing -----------------------------------------------------------------------------------------------

// "no drill is long enough for its depth of 52.0 mm below the stock top": a cut that no tool of its size reaches.
std::string too_short_reason(const std::string& kind, double depth_below_stock_top);

// The tools long enough for the cut, in their order.
std::vector<host::Ptr<host::Tool>> tools_reaching(const std::vector<host::Ptr<host::Tool>>& tools,
                                                  const CutDemand& cut);
// `picked` when it fits the cut; else the largest of `candidates` that fits (the first of equals); null when none
// does or nothing was picked.
host::Ptr<host::Tool> fitting_tool(const host::Ptr<host::Tool>& picked,
                                   const std::vector<host::Ptr<host::Tool>>& candidates, const CutDemand& cut);

// Why none of `tools` can make the cut, for the run's closing message: that none fits the width, or none of those
// that fit reaches the depth. `kind` names the tools ("flat end mill", "drill").
std::string no_tool_reason(const std::vector<host::Ptr<host::Tool>>& tools, const CutDemand& cut,
                           const std::string& kind);

}  // namespace kelvane::core
