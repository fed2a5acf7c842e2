// Hole toolpaths: drilling cycles at the hole centres down to their depths, and helical rings of bore and
// thread milling, one ring per side pass.
#include <algorithm>
#include <cmath>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/toolpaths/toolpath_plan.h"

namespace sim::toolpath {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Points drawn per helix turn.
constexpr int kHelixSegments = 36;

struct Sites {
  std::vector<HoleSite> list;
  bool readable = false;  // the selection holds geometry the host can read
};

Sites sitesOf(const OpContext& ctx, const char* facesParam, bool pointsAllowed) {
  Sites s;
  const std::string mode = ctx.choice("holeMode");
  if (mode == "selection-faces") {
    const auto* faces = ctx.entities(facesParam);
    if (!faces) return s;
    for (const auto& f : *faces)
      if (std::dynamic_pointer_cast<ShapeHolder>(f)) s.readable = true;
    s.list = holeSites(*faces, ctx.frame);
  } else if (mode == "selection-points" && pointsAllowed) {
    const auto* points = ctx.entities("holePoints");
    if (!points) return s;
    s.list = pointSites(*points, ctx.frame);
    s.readable = !s.list.empty();
  }
  return s;
}

HeightRefs refsOf(const HoleSite& h) {
  HeightRefs refs;
  if (h.z.known) {
    refs.holeTop = h.z.max;
    refs.holeBottom = h.z.min;
  }
  refs.contour = refs.holeTop;
  return refs;
}

double xyDistance(const HoleSite& a, const HoleSite& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::optional<ToolpathResult> noHoles() {
  ToolpathResult r;
  r.valid = false;
  r.message = "no hole along the tool axis in the selection";
  return r;
}

}  // namespace

std::optional<ToolpathResult> planDrill(const OpContext& ctx) {
  const Sites sites = sitesOf(ctx, "holeFaces", true);
  if (!sites.readable) return std::nullopt;
  if (sites.list.empty()) return noHoles();
  const double d = ctx.toolDiameterMm;
  const std::string cycle = ctx.choice("cycleType");
  const bool pecking = cycle == "deep-drilling" || cycle == "guided-deep-drilling";
  const double peck = ctx.lengthMm("incrementalDepth");

  ToolpathResult r;
  double clearanceRise = 0;
  for (size_t i = 0; i < sites.list.size(); ++i) {
    const HoleSite& h = sites.list[i];
    const HeightRefs refs = refsOf(h);
    const double top = ctx.height("top", refs), feed = ctx.height("feed", refs);
    const double retract = ctx.height("retract", refs);
    double bottom = ctx.height("bottom", refs);
    if (top < bottom - 1e-6) {
      r.valid = false;
      r.message = "Top height is below bottom height.";
      r.holes.clear();
      return r;
    }
    // A drill's point runs below the depth it drills to its full diameter (118 degree point).
    if (ctx.flag("drillTipThroughBottom")) bottom -= ctx.lengthMm("breakThroughDepth") + 0.3 * d;
    // A drill makes its own opening; in a larger hole its shank follows it down.
    if (!ctx.toolReaches(top, bottom, std::max(h.diameterMm, d))) {
      r = {};
      r.valid = false;
      r.message = kToolTooShort;
      return r;
    }
    countEntry(r, retract, feed, bottom);
    if (pecking && peck > 0) {
      const double depth = std::max(feed, bottom) - bottom;
      const int pecks = static_cast<int>(std::ceil(depth / peck - 1e-9));
      // Out to the feed height and back down after every peck but the last.
      for (int k = 1; k < pecks; ++k) r.rapidMm += 2 * k * peck;
    }
    if (i > 0) r.rapidMm += xyDistance(sites.list[i - 1], h);
    clearanceRise = std::max(clearanceRise, ctx.height("clearance", refs) - retract);
    r.holes.push_back({h.x, h.y, top});
    r.cuts.push_back({{h.x, h.y, std::max(feed, bottom)}, {h.x, h.y, bottom}});
  }
  r.rapidMm += 2 * std::max(0.0, clearanceRise);
  r.passes = static_cast<int>(sites.list.size());
  r.stepdowns = 1;
  finishTiming(r, ctx.cuttingFeed(), ctx.plungeFeed());
  return r;
}

std::optional<ToolpathResult> planCircularHoles(const OpContext& ctx, bool threading) {
  const Sites sites = sitesOf(ctx, "circularFaces", false);
  if (!sites.readable) return std::nullopt;
  if (sites.list.empty()) return noHoles();
  const double d = ctx.toolDiameterMm;
  const double pitch = threading ? ctx.lengthMm("threadPitch", 1.0) : ctx.lengthMm("pitch", d / 4);
  const double stock = threading ? 0.0 : ctx.radialStockMm();
  const int sidePasses =
      ctx.flag("doMultiplePasses") ? std::max(1, static_cast<int>(ctx.number("numberOfStepovers", 1))) : 1;
  const double spacing = ctx.lengthMm("stepover");

  ToolpathResult r;
  double clearanceRise = 0;
  for (size_t i = 0; i < sites.list.size(); ++i) {
    const HoleSite& h = sites.list[i];
    const HeightRefs refs = refsOf(h);
    const double top = ctx.height("top", refs), bottom = ctx.height("bottom", refs);
    const double feed = ctx.height("feed", refs), retract = ctx.height("retract", refs);
    if (top < bottom - 1e-6) {
      r = {};
      r.valid = false;
      r.message = "Top height is below bottom height.";
      return r;
    }
    // The tool's centre runs on this diameter at the finished wall.
    const double wallPath =
        (threading ? h.diameterMm + 2 * ctx.lengthMm("pitchDiameterOffset") : h.diameterMm) - d - 2 * stock;
    if (wallPath < -1e-6) {
      r = {};
      r.valid = false;
      r.message = kToolDoesNotFit;
      return r;
    }
    if (!ctx.toolReaches(top, bottom, cutOpeningMm(ctx.tool, stock))) {
      r = {};
      r.valid = false;
      r.message = kToolTooShort;
      return r;
    }
    countEntry(r, retract, feed, top);
    const double depth = top - bottom;
    const double turns = pitch > 0 ? depth / pitch : 0;
    int rings = 0;
    for (int k = sidePasses - 1; k >= 0; --k) {
      const double path = wallPath - 2 * k * spacing;
      if (path < 0) continue;
      const double circle = kPi * path;
      // Down the helix, a last full circle at the bottom of a bore, back up the middle.
      r.cuttingMm += turns * std::hypot(circle, pitch) + (threading ? 0.0 : circle) + path / 2;
      if (rings > 0) r.plungeMm += depth;
      ++rings;
      std::vector<PathPoint> helix;
      const int n = std::max(8, static_cast<int>(std::ceil(turns * kHelixSegments)));
      for (int j = 0; j <= n; ++j) {
        const double t = static_cast<double>(j) / n, a = 2 * kPi * turns * t;
        helix.push_back({h.x + path / 2 * std::cos(a), h.y + path / 2 * std::sin(a), top - depth * t});
      }
      r.cuts.push_back(std::move(helix));
    }
    r.rapidMm += depth;  // the rise starts at the bottom, not at the top the entry counted
    if (i > 0) r.rapidMm += xyDistance(sites.list[i - 1], h);
    clearanceRise = std::max(clearanceRise, ctx.height("clearance", refs) - retract);
    r.passes += rings;
    r.holes.push_back({h.x, h.y, top});
  }
  r.rapidMm += 2 * std::max(0.0, clearanceRise);
  r.stepdowns = 1;
  finishTiming(r, ctx.cuttingFeed(), ctx.plungeFeed());
  return r;
}

}  // namespace sim::toolpath
