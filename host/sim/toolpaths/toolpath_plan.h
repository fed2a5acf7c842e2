// What the toolpath planners share: an operation's parameters read in millimetres, its heights placed on the
// geometry, depth levels and the moves counted into a result. Internal to host/sim.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/sim/cam/cam_product.h"
#include "host/sim/toolpaths/tool_reach.h"
#include "host/sim/toolpaths/toolpath_geometry.h"

namespace sim::stock {
class ZMap;
}

namespace sim::toolpath {

// Geometry the heights of an operation can refer to, setup Z in mm.
struct HeightRefs {
  std::optional<double> contour;  // the selection's contours
  std::optional<double> holeTop, holeBottom;
};

class OpContext {
 public:
  OpContext(const SimOperation& op, const SimSetup& setup);

  const SimOperation& op;
  const SimSetup& setup;
  const SimParameters& params;
  SetupFrame frame;
  double toolDiameterMm = 0;
  ToolLengths tool;  // what of the tool may go into the part

  // Whether the tool reaches from `top` down to `lowest` (setup Z, mm) in an opening `openingMm` wide.
  bool toolReaches(double top, double lowest, double openingMm) const;

  bool has(const std::string& name) const { return params.find(name) != nullptr; }
  // Lengths in mm, feeds in mm/min, other numbers as the host keeps them; `fallback` when absent or unknown.
  double number(const std::string& name, double fallback = 0) const;
  double lengthMm(const std::string& name, double fallback = 0) const { return number(name, fallback / 10.0) * 10.0; }
  bool flag(const std::string& name) const;
  std::string choice(const std::string& name) const;
  // The parameter's selections; null when it has none.
  const SimCurveSelections* curves(const std::string& name) const;
  const host::Entities* entities(const std::string& name) const;

  // A height of the operation ("top", "bottom", "feed", "retract", "clearance") in setup Z, mm.
  double height(const std::string& which, const HeightRefs& refs) const;
  // The radial stock to leave, mm (0 when the operation leaves none).
  double radialStockMm() const;
  double axialStockMm() const;
  // Cutting and plunge feeds, mm/min.
  double cuttingFeed() const;
  double plungeFeed() const;

 private:
  double height(const std::string& which, const HeightRefs& refs, int depth) const;
};

// Depth levels from just below the top to the bottom: one when the operation takes the whole depth at once.
std::vector<double> depthLevels(double top, double bottom, bool multiple, double maxStepMm, bool even);

// Vertical moves of one entry at a depth level: rapid down to the feed height, plunge to the level, and after
// the cut rapid up to the retract height.
void countEntry(ToolpathResult& r, double retract, double feed, double level);

// The cycle time from the lengths and the feeds.
void finishTiming(ToolpathResult& r, double cuttingFeed, double plungeFeed);

// The areas of the operation's machining boundary selection ("machiningBoundarySel"), seen from the setup's Z and
// not yet united; nullopt when the operation has no such selection.
std::optional<Paths> boundarySelectionAreas(const OpContext& ctx);

// Planners of the strategy families; nullopt when the selection holds nothing the host can read.
std::optional<ToolpathResult> planPocket(const OpContext& ctx);
// Starts planning the large areas of a pocket operation on a thread of its own, for planPocket to find later.
void planAhead(const OpContext& ctx);
std::optional<ToolpathResult> planContour(const OpContext& ctx);
std::optional<ToolpathResult> planDrill(const OpContext& ctx);
std::optional<ToolpathResult> planCircularHoles(const OpContext& ctx, bool threading);

// The operation's tolerance ("tolerance"), mm: twice the finest mesh's deflection when it gives none.
double toleranceMm(const OpContext& ctx);

// Adaptive 3D roughing of the stock above the part: the setup's stock, or what the operations before it left.
std::optional<ToolpathResult> planAdaptive3d(const OpContext& ctx, const stock::ZMap* rest);
// Planners of the strategies whose toolpath depends on what the operations before them left (rest machining),
// given the stock before the operation; nullopt when the host computes none for it.
std::optional<ToolpathResult> planOnStock(const OpContext& ctx, const stock::ZMap& stock);

inline constexpr const char* kToolDoesNotFit = "tool does not fit the selection";

}  // namespace sim::toolpath
