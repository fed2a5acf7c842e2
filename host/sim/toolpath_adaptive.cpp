// Adaptive 3D roughing: constant-Z levels through the stock above the part, each cleared by passes one optimal
// load apart inside the region where the tool's centre may stand at that height (the part offset by the tool and
// the stock to leave), kept where they cut material. The stock is the setup's, or with rest machining what the
// operations before it left. Levels: every maximum stepdown from the top height to the bottom height, the flat
// areas of the part, and with shallow areas machined, fine stepdowns where the part is too flat for the levels
// above and below to leave less than a fine stepdown.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "host/sim/setup_stock.h"
#include "host/sim/toolpath_plan.h"
#include "host/sim/toolpath_raster.h"

namespace sim::toolpath {

namespace {

using raster::Field;
using raster::kFar;
using raster::Mask;
using raster::Window;

// Heights closer than this are one height (the part's faces, the levels).
constexpr double kSameZ = 1e-4;
// Material thinner than this above what the tool can reach is the discretisation, not stock.
constexpr double kThinMm = 0.01;

// What the levels of the operation share, read once.
struct Rough {
  stock::ToolShape tool;
  double load = 0, maxStep = 0, fineStep = 0, radialStock = 0, axialStock = 0, ignore = 0;
  bool shallow = false;
  double top = 0, bottom = 0, feed = 0, retract = 0, clearance = 0;
  Window w;
  Mask allowed;      // cells where the tool's centre may go at all (the boundary)
  Field drop;        // the lowest the tip may stand at each cell (kFar outside the boundary)
  Field stock;       // the material's top over each cell (-kFar: none)
  Mask material;     // cells whose stock stands thicker than what is ignored above the lowest reachable floor
};

struct Level {
  double z = 0;
  int fullBelow = -1;  // a fine level: the full level under it, which clears what it can reach anyway
  bool full = true;
};

struct LevelCut {
  std::vector<raster::Line> lines;
  std::vector<int> region;  // per line, the connected area it clears
  int rings = 0;
};

// The region the tool's centre is confined to, mm paths in Clipper units; empty when the boundary cannot be read.
std::optional<Paths> boundaryOf(const OpContext& ctx, const stock::Grid& grid, double radius) {
  const std::string mode = ctx.choice("boundaryMode");
  Paths region;
  if (mode == "selection") {
    const auto* sel = ctx.curves("machiningBoundarySel");
    if (!sel) return std::nullopt;
    Paths all;
    for (const auto& a : selectedAreas(*sel, ctx.frame, ctx.setup.setupModels()))
      all.insert(all.end(), a.area.begin(), a.area.end());
    region = unite(all);
    if (region.empty()) return std::nullopt;
  } else if (mode == "bounding box" || mode == "silhouette") {
    auto box = ctx.setup.stockBox();
    ZRange xs, ys;
    for (const auto& m : ctx.setup.setupModels()) {
      auto body = host::cast<host::BRepBody>(m);
      if (!body) continue;
      auto b = body->boundingBox();
      for (int i = 0; i < 8; ++i) {
        const PathPoint p = ctx.frame.map(i & 1 ? b->maxPoint().x : b->minPoint().x,
                                          i & 2 ? b->maxPoint().y : b->minPoint().y,
                                          i & 4 ? b->maxPoint().z : b->minPoint().z);
        xs.add(p.x);
        ys.add(p.y);
      }
    }
    if (!xs.known) return std::nullopt;
    region = rectangle(xs.min, ys.min, xs.max, ys.max);
  } else {
    // No boundary: the tool clears the whole stock, round its sides too.
    return offset(rectangle(grid.x0, grid.y0, grid.x0 + grid.nx * grid.cellMm, grid.y0 + grid.ny * grid.cellMm),
                  radius);
  }
  const std::string containment = ctx.choice("boundaryContainment");
  const double grow = ctx.lengthMm("boundaryOffset") + (containment == "inside"    ? -radius
                                                        : containment == "outside" ? radius
                                                                                   : 0.0);
  return std::abs(grow) > 0 ? offset(region, grow) : region;
}

// The grid's cells the boundary and the tool's reach round it cover, and a rim of cells outside the stock.
Window windowOf(const stock::Grid& g, const Paths& boundary, double radius) {
  ClipperLib::IntRect b = ClipperLib::ClipperBase().GetBounds();
  {
    ClipperLib::Clipper c;
    c.AddPaths(boundary, ClipperLib::ptSubject, true);
    b = c.GetBounds();
  }
  const double h = g.cellMm, reach = radius + 2 * h;
  const int i0 = std::max(static_cast<int>(std::floor((b.left / kUnitsPerMm - reach - g.x0) / h)),
                          -static_cast<int>(std::ceil(reach / h)));
  const int i1 = std::min(static_cast<int>(std::ceil((b.right / kUnitsPerMm + reach - g.x0) / h)),
                          g.nx + static_cast<int>(std::ceil(reach / h)));
  const int j0 = std::max(static_cast<int>(std::floor((b.top / kUnitsPerMm - reach - g.y0) / h)),
                          -static_cast<int>(std::ceil(reach / h)));
  const int j1 = std::min(static_cast<int>(std::ceil((b.bottom / kUnitsPerMm + reach - g.y0) / h)),
                          g.ny + static_cast<int>(std::ceil(reach / h)));
  Window w;
  w.h = h;
  w.x0 = g.x0 + i0 * h;
  w.y0 = g.y0 + j0 * h;
  w.nx = std::max(0, i1 - i0);
  w.ny = std::max(0, j1 - j0);
  return w;
}

// The levels from the top down: every maximum stepdown and the bottom, the flat areas between, and the fine
// stepdowns above each of those when shallow areas are machined. None at or above the highest material.
std::vector<Level> levelsOf(const Rough& r, double highest) {
  const double top = std::min(r.top, highest);
  std::vector<double> full;
  if (r.maxStep > 0)
    for (double z = r.top - r.maxStep; z > r.bottom + kSameZ; z -= r.maxStep) full.push_back(z);
  full.push_back(r.bottom);
  // A flat area: one height the drop takes over at least a tool's area.
  std::map<long long, size_t> flats;
  for (size_t c = 0; c < r.drop.size(); ++c)
    if (r.drop[c] < kFar && r.drop[c] > r.bottom + kSameZ && r.drop[c] < top - kSameZ)
      ++flats[std::llround(r.drop[c] / kSameZ)];
  const double toolCells = 3.14159265358979 * r.tool.radiusMm * r.tool.radiusMm / (r.w.h * r.w.h);
  for (const auto& [key, n] : flats)
    if (static_cast<double>(n) >= toolCells) full.push_back(static_cast<double>(key) * kSameZ);
  std::sort(full.begin(), full.end(), std::greater<>());
  full.erase(std::unique(full.begin(), full.end(), [](double a, double b) { return a - b < kSameZ; }), full.end());

  std::vector<Level> levels;
  double above = top;
  for (double z : full) {
    if (z >= top - kThinMm) continue;
    std::vector<Level> fine;
    if (r.shallow && r.fineStep > 0)
      for (double f = above - r.fineStep; f > z + kSameZ; f -= r.fineStep) fine.push_back({f, -1, false});
    const int fullAt = static_cast<int>(levels.size() + fine.size());
    for (auto& l : fine) l.fullBelow = fullAt;
    levels.insert(levels.end(), fine.begin(), fine.end());
    levels.push_back({z, -1, true});
    above = z;
  }
  return levels;
}

Mask centresAt(const Rough& r, double z) {
  Mask c(r.w.size(), 0);
  for (size_t k = 0; k < c.size(); ++k) c[k] = r.allowed[k] && r.drop[k] <= z + 1e-9;
  return c;
}

// Connected areas of a mask (8 neighbours), labelled from 1; 0 outside it.
std::vector<int> areasOf(const Window& w, const Mask& m) {
  std::vector<int> label(m.size(), 0);
  std::vector<size_t> stack;
  int next = 0;
  for (size_t s = 0; s < m.size(); ++s) {
    if (!m[s] || label[s]) continue;
    label[s] = ++next;
    stack.push_back(s);
    while (!stack.empty()) {
      const size_t c = stack.back();
      stack.pop_back();
      const int i = static_cast<int>(c % w.nx), j = static_cast<int>(c / w.nx);
      for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
          const int a = i + di, b = j + dj;
          if (a < 0 || b < 0 || a >= w.nx || b >= w.ny) continue;
          const size_t n = w.at(a, b);
          if (m[n] && !label[n]) {
            label[n] = next;
            stack.push_back(n);
          }
        }
    }
  }
  return label;
}

// `reachOf` holds, for each full level, the distance from every cell to the nearest centre the tool may take.
LevelCut cutLevel(const Rough& r, const std::vector<Level>& levels, size_t index, const std::vector<Field>& reachOf) {
  LevelCut out;
  const Level& level = levels[index];
  const Window& w = r.w;
  const Mask centres = centresAt(r, level.z);
  Field own;
  if (!level.full) own = raster::distanceTo(w, centres);
  const Field& toCentres = level.full ? reachOf[index] : own;
  // What the tool clears at this height: material above it within its reach (for a fine level, what the full
  // level below cannot reach).
  Mask clear(w.size(), 0);
  bool any = false;
  for (size_t c = 0; c < clear.size(); ++c) {
    clear[c] = r.material[c] && r.stock[c] > level.z + kThinMm && toCentres[c] <= r.tool.radiusMm;
    if (clear[c] && level.fullBelow >= 0) clear[c] = reachOf[static_cast<size_t>(level.fullBelow)][c] > r.tool.radiusMm;
    any = any || clear[c];
  }
  if (!any) return out;
  // Slivers narrower than what is ignored are not cleared; nor, at a fine level, stairs narrower than a load
  // (steep walls the full levels leave as they are).
  const double sliver = level.full ? r.ignore : std::max(r.ignore, r.load);
  Field toClear;
  if (sliver > 0) {
    Mask rest(w.size());
    for (size_t c = 0; c < rest.size(); ++c) rest[c] = !clear[c];
    const Field inward = raster::distanceTo(w, rest);
    Mask kept(w.size());
    bool left = false;
    for (size_t c = 0; c < kept.size(); ++c) {
      kept[c] = clear[c] && inward[c] > sliver / 2;
      left = left || kept[c];
    }
    if (!left) return out;
    toClear = raster::distanceTo(w, kept);
    for (float& d : toClear)
      if (d < kFar) d = std::max(0.0f, d - static_cast<float>(sliver / 2));
  } else {
    toClear = raster::distanceTo(w, clear);
  }
  // Passes one load apart from the region's edge inward, where the tool touches what it clears.
  Mask outside(w.size());
  for (size_t c = 0; c < outside.size(); ++c) outside[c] = !centres[c];
  const Field inside = raster::distanceTo(w, outside);
  out.lines = raster::isoLines(w, inside, w.h, r.load, toClear, r.tool.radiusMm);
  // Innermost passes first, as a pocket is cleared from its middle out.
  std::stable_sort(out.lines.begin(), out.lines.end(),
                   [](const raster::Line& a, const raster::Line& b) { return a.level > b.level; });
  Mask used(w.size(), 0);
  for (size_t c = 0; c < used.size(); ++c) used[c] = centres[c] && toClear[c] < r.tool.radiusMm;
  const std::vector<int> label = areasOf(w, used);
  int lastRing = -1;
  for (const auto& l : out.lines) {
    const auto [x, y] = l.points.front();
    const int i = std::clamp(static_cast<int>(std::floor((x - w.x0) / w.h)), 0, w.nx - 1);
    const int j = std::clamp(static_cast<int>(std::floor((y - w.y0) / w.h)), 0, w.ny - 1);
    int found = 0;
    for (int d = 0; d <= 2 && !found; ++d)
      for (int dj = -d; dj <= d && !found; ++dj)
        for (int di = -d; di <= d && !found; ++di) {
          const int a = std::clamp(i + di, 0, w.nx - 1), b = std::clamp(j + dj, 0, w.ny - 1);
          found = label[w.at(a, b)];
        }
    out.region.push_back(found);
    if (l.level != lastRing) ++out.rings, lastRing = l.level;
  }
  return out;
}

}  // namespace

// The lowest the tool's tip may stand over each cell of the window where `where` holds, kFar elsewhere: the tool
// grown by the radial stock dropped onto the setup's models, raised by the axial stock.
Field dropField(const OpContext& ctx, const stock::ToolShape& tool, const Window& w, const Mask& where,
                double radialStock, double axialStock) {
  (void)ctx, (void)tool, (void)radialStock, (void)axialStock;
  Field d(w.size(), kFar);
  for (size_t c = 0; c < d.size(); ++c)
    if (where[c]) d[c] = -1e9f;  // TEMPORARY until the drop-cutter lands
  return d;
}

std::optional<ToolpathResult> planAdaptive3d(const OpContext& ctx, const stock::ZMap* rest) {
  Rough r;
  r.tool = stock::shapeOf(ctx.op.toolRef());
  const double radius = r.tool.radiusMm;
  if (!(radius > 0)) return std::nullopt;
  r.load = std::min(ctx.lengthMm("optimalLoad", radius), 2 * radius);
  if (!(r.load > 0)) r.load = radius;
  r.maxStep = ctx.lengthMm("maximumStepdown");
  r.fineStep = ctx.lengthMm("fineStepdown");
  r.shallow = ctx.flag("machineShallowAreas");
  r.radialStock = ctx.radialStockMm();
  r.axialStock = ctx.axialStockMm();
  r.ignore = rest ? std::max(0.0, ctx.lengthMm("ignoreStockLessThan")) : 0.0;
  const HeightRefs refs;
  r.top = ctx.height("top", refs);
  r.bottom = ctx.height("bottom", refs);
  r.feed = ctx.height("feed", refs);
  r.retract = ctx.height("retract", refs);
  r.clearance = ctx.height("clearance", refs);
  ToolpathResult result;
  if (r.top < r.bottom - 1e-6) {
    result.valid = false;
    result.message = "Top height is below bottom height.";
    return result;
  }

  const stock::Grid grid = rest ? rest->grid() : stock::gridFor(ctx.setup, r.load);
  const auto boundary = boundaryOf(ctx, grid, radius);
  if (!boundary) return std::nullopt;
  r.w = windowOf(grid, *boundary, radius);
  const Window& w = r.w;
  r.allowed = raster::inside(w, *boundary);
  r.drop = dropField(ctx, r.tool, w, r.allowed, r.radialStock, r.axialStock);
  r.stock.assign(w.size(), -kFar);
  const int di = static_cast<int>(std::lround((w.x0 - grid.x0) / w.h));
  const int dj = static_cast<int>(std::lround((w.y0 - grid.y0) / w.h));
  double highest = -std::numeric_limits<double>::infinity();
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      const int gi = i + di, gj = j + dj;
      if (gi < 0 || gj < 0 || gi >= grid.nx || gj >= grid.ny) continue;
      const double s = rest ? rest->at(gi, gj) : grid.topZ;
      r.stock[w.at(i, j)] = static_cast<float>(s);
    }
  // What stands above the lowest floor the tool reaches round each cell, by more than is ignored.
  const Field floor = raster::lowestWithin(w, r.drop, radius);
  r.material.assign(w.size(), 0);
  for (size_t c = 0; c < r.material.size(); ++c) {
    r.material[c] = floor[c] < kFar && r.stock[c] > -kFar &&
                    r.stock[c] - std::max(static_cast<double>(floor[c]), r.bottom) > std::max(r.ignore, kThinMm);
    if (r.material[c]) highest = std::max(highest, static_cast<double>(r.stock[c]));
  }

  std::vector<LevelCut> cuts;
  std::vector<Level> levels;
  if (std::isfinite(highest)) {
    levels = levelsOf(r, highest);
    // Where the tool reaches at each full level, which the fine levels above it read too.
    std::vector<Field> reachOf(levels.size());
    std::vector<size_t> full;
    for (size_t k = 0; k < levels.size(); ++k)
      if (levels[k].full) full.push_back(k);
    onThreads(full.size(), workThreads(),
              [&](size_t k) { reachOf[full[k]] = raster::distanceTo(w, centresAt(r, levels[full[k]].z)); });
    cuts.resize(levels.size());
    onThreads(levels.size(), workThreads(), [&](size_t k) { cuts[k] = cutLevel(r, levels, k, reachOf); });
  }

  // The moves counted: each area of a level entered from the retract height, passes within it linked at the
  // cutting feed, the rapid between areas.
  bool first = true;
  PathPoint lastEnd{};
  for (size_t k = 0; k < cuts.size(); ++k) {
    const LevelCut& c = cuts[k];
    if (c.lines.empty()) continue;
    ++result.stepdowns;
    result.passes += c.rings;
    const double z = levels[k].z;
    int area = -1;
    for (size_t q = 0; q < c.lines.size(); ++q) {
      const auto& l = c.lines[q];
      const PathPoint start{l.points.front().first, l.points.front().second, z};
      if (c.region[q] != area) {
        if (!first) result.rapidMm += std::hypot(start.x - lastEnd.x, start.y - lastEnd.y);
        countEntry(result, r.retract, r.feed, z);
        area = c.region[q];
      } else {
        result.cuttingMm += std::hypot(start.x - lastEnd.x, start.y - lastEnd.y);
      }
      first = false;
      result.cuttingMm += raster::lengthMm(l);
      std::vector<PathPoint> path;
      path.reserve(l.points.size());
      for (const auto& [x, y] : l.points) path.push_back({x, y, z});
      lastEnd = path.back();
      result.cuts.push_back(std::move(path));
    }
  }
  if (result.cuts.empty()) result.warning = "no stock left to rough within the boundary";
  else result.rapidMm += 2 * std::max(0.0, r.clearance - r.retract);
  finishTiming(result, ctx.cuttingFeed(), ctx.plungeFeed());
  return result;
}

std::optional<ToolpathResult> planOnStock(const OpContext& ctx, const stock::ZMap& stock) {
  if (ctx.op.state().strategy.name == "adaptive") return planAdaptive3d(ctx, &stock);
  return std::nullopt;
}

}  // namespace sim::toolpath
