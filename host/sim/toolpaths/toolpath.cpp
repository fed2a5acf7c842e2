// Toolpath generation of the 2.5D and hole strategies: the operation's parameters and heights as the planners
// read them, depth levels, and the cycle time.
#include "host/sim/toolpaths/toolpath.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "host/sim/cam/cam_expression.h"
#include "host/sim/cam/cam_surfaces.h"
#include "host/sim/cam/setup_stock.h"
#include "host/sim/toolpaths/drop_cutter.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_surface.h"

namespace sim {

namespace {
std::atomic<size_t> pointBudget{kDefaultToolpathPoints};
}  // namespace

size_t toolpathPointBudget() { return pointBudget.load(std::memory_order_relaxed); }
void setToolpathPointBudget(size_t points) { pointBudget.store(points, std::memory_order_relaxed); }

size_t toolpathPoints(const ToolpathResult& r) {
  size_t n = r.holes.size();
  for (const auto& cut : r.cuts) n += cut.size();
  return n;
}

namespace toolpath {

OpContext::OpContext(const SimOperation& o, const SimSetup& s) : op(o), setup(s), params(*o.state().params), frame(s) {
  double cm = 0;
  if (op.toolDiameter(cm)) toolDiameterMm = cm * 10.0;
  tool = toolLengths(op.toolRef());
}

bool OpContext::toolReaches(double top, double lowest, double openingMm) const {
  return sim::toolReaches(tool, {setup.stockTopZ() * 10.0 - lowest, openingMm, std::max(0.0, top - lowest)});
}

double OpContext::number(const std::string& name, double fallback) const {
  auto p = params.find(name);
  if (!p) return fallback;
  try {
    Quantity q = p->evaluate();
    return q.known ? q.value : fallback;
  } catch (const host::HostError&) {
    return fallback;
  }
}

bool OpContext::flag(const std::string& name) const {
  auto p = params.find(name);
  if (!p) return false;
  try {
    return parseBoolean(p->expression());
  } catch (const host::HostError&) {
    return false;
  }
}

std::string OpContext::choice(const std::string& name) const {
  auto p = params.find(name);
  if (!p) return {};
  try {
    return parseQuoted(p->expression());
  } catch (const host::HostError&) {
    return {};
  }
}

const SimCurveSelections* OpContext::curves(const std::string& name) const {
  auto p = params.find(name);
  return p && p->curves ? p->curves.get() : nullptr;
}

const host::Entities* OpContext::entities(const std::string& name) const {
  auto p = params.find(name);
  return p ? &p->entities : nullptr;
}

double OpContext::height(const std::string& which, const HeightRefs& refs) const { return height(which, refs, 0); }

double OpContext::height(const std::string& which, const HeightRefs& refs, int depth) const {
  const std::string mode = choice(which + "Height_mode");
  const double offset = lengthMm(which + "Height_offset");
  const double modelBottom = setup.modelBottomZ() * 10.0, modelTop = setup.modelTopZ() * 10.0;
  if (depth < 5) {
    if (mode == "from retract height") return height("retract", refs, depth + 1) + offset;
    if (mode == "from top height") return height("top", refs, depth + 1) + offset;
    if (mode == "from feed height") return height("feed", refs, depth + 1) + offset;
    if (mode == "from clearance height") return height("clearance", refs, depth + 1) + offset;
  }
  if (mode == "from stock top") return setup.stockTopZ() * 10.0 + offset;
  if (mode == "from stock bottom") return setup.stockBottomZ() * 10.0 + offset;
  if (mode == "from model top") return modelTop + offset;
  if (mode == "from model bottom") return modelBottom + offset;
  // The machined surfaces where the operation has any; a 2D operation machines the models.
  if (mode == "from surface top") return surfaceZ(params, setup, true).value_or(modelTop / 10.0) * 10.0 + offset;
  if (mode == "from surface bottom") return surfaceZ(params, setup, false).value_or(modelBottom / 10.0) * 10.0 + offset;
  if (mode == "from origin") return offset;
  if (mode == "from hole top") return refs.holeTop.value_or(modelTop) + offset;
  if (mode == "from hole bottom") return refs.holeBottom.value_or(modelBottom) + offset;
  if (mode == "to chamfer width") return refs.holeTop.value_or(modelTop) - lengthMm("toChamferWidth") + offset;
  // "from contour", "from selection": the selected geometry's own height.
  return refs.contour.value_or(modelBottom) + offset;
}

double OpContext::radialStockMm() const {
  if (has("useStockToLeave") && !flag("useStockToLeave")) return 0;
  return lengthMm("stockToLeave");
}

double OpContext::axialStockMm() const {
  if (has("useStockToLeave") && !flag("useStockToLeave")) return 0;
  return has("verticalStockToLeave") ? lengthMm("verticalStockToLeave") : lengthMm("axialStockToLeave");
}

double OpContext::cuttingFeed() const { return number("tool_feedCutting", 1000.0); }

double OpContext::plungeFeed() const {
  if (flag("tool_useFeedPerRevolution"))
    return lengthMm("tool_feedPerRevolution", 0.1) * number("tool_spindleSpeed", 3000.0);
  return number("tool_feedPlunge", cuttingFeed());
}

std::vector<double> depthLevels(double top, double bottom, bool multiple, double maxStepMm, bool even) {
  const double depth = top - bottom;
  if (!multiple || !(maxStepMm > 0) || depth <= maxStepMm + 1e-9) return {bottom};
  const int n = static_cast<int>(std::ceil(depth / maxStepMm - 1e-9));
  std::vector<double> levels;
  for (int k = 1; k < n; ++k) levels.push_back(even ? top - depth * k / n : top - maxStepMm * k);
  levels.push_back(bottom);
  return levels;
}

std::optional<Paths> boundarySelectionAreas(const OpContext& ctx) {
  const auto* sel = ctx.curves("machiningBoundarySel");
  if (!sel) return std::nullopt;
  Paths all;
  for (const auto& a : selectedAreas(*sel, ctx.frame, ctx.setup.setupModels()))
    all.insert(all.end(), a.area.begin(), a.area.end());
  return all;
}

void countEntry(ToolpathResult& r, double retract, double feed, double level) {
  const double above = std::max(feed, level);
  r.rapidMm += std::max(0.0, retract - above) + std::max(0.0, retract - level);
  r.plungeMm += above - level;
}

double toleranceMm(const OpContext& ctx) { return ctx.lengthMm("tolerance", 2 * cutter::PartMesh::kDeflectionMm); }

void finishTiming(ToolpathResult& r, double cuttingFeed, double plungeFeed) {
  double minutes = r.rapidMm / kRapidFeedMmPerMin;
  if (cuttingFeed > 0) minutes += r.cuttingMm / cuttingFeed;
  if (plungeFeed > 0) minutes += r.plungeMm / plungeFeed;
  r.cycleTimeS = minutes * 60.0;
}

}  // namespace toolpath

void planToolpathAhead(const SimOperation& op) {
  try {
    auto setup = op.state().setup.lock();
    if (!setup) return;
    const toolpath::OpContext ctx(op, *setup);
    // A 3D operation drops its cutter on the models' mesh at its own tolerance: it is begun now, while the program
    // is still made.
    if (op.state().strategy.threeD)
      cutter::PartMesh::prepareAhead(toolpath::bodiesOf(setup->setupModels()), toolpath::SetupFrame(*setup),
                                     cutter::PartMesh::deflectionFor(toolpath::toleranceMm(ctx)));
    toolpath::planAhead(ctx);
  } catch (...) {
    // Only a head start: computeToolpath meets the same failure itself when the operation is generated.
  }
}

std::optional<ToolpathResult> computeToolpath(const SimOperation& op) {
  auto setup = op.state().setup.lock();
  if (!setup) return std::nullopt;
  // Computed already for the stock of an operation after it, or planned on the stock the ones before it left.
  if (auto kept = stock::keptOrOnStock(op)) return *kept;
  const toolpath::OpContext ctx(op, *setup);
  const std::string& strategy = op.state().strategy.name;
  if (strategy == "pocket2d" || strategy == "adaptive2d" || strategy == "pocket_clearing")
    return toolpath::planPocket(ctx);
  if (strategy == "contour2d") return toolpath::planContour(ctx);
  if (strategy == "drill") return toolpath::planDrill(ctx);
  if (strategy == "bore") return toolpath::planCircularHoles(ctx, false);
  if (strategy == "thread") return toolpath::planCircularHoles(ctx, true);
  if (strategy == "adaptive") return toolpath::planAdaptive3d(ctx, nullptr);
  if (auto job = toolpath::readSurfaceJob(ctx)) {
    if (auto ahead = toolpath::takeSurfaceAhead(op, *job)) return *ahead;
    return toolpath::planSurface(*job, toolpath::workThreads());
  }
  return std::nullopt;
}

}  // namespace sim
