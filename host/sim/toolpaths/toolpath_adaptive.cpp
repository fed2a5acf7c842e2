// Adaptive 3D roughing: constant-Z levels through the stock above the part, each cleared by passes one optimal
// load apart inside the region where the tool's centre may stand at that height (the part offset by the tool and
// the stock to leave), kept where they cut material. The stock is the setup's, or with rest machining what the
// operations before it left. Levels: every maximum stepdown from the top height to the bottom height, the flat
// areas of the part, and with shallow areas machined, fine stepdowns where the part is too flat for the levels
// above and below to leave less than a fine stepdown.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/sim/cam/setup_stock.h"
#include "host/sim/toolpaths/drop_cutter.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_raster.h"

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
  Mask allowed;   // cells where the tool's centre may go at all (the boundary)
  Field drop;     // the lowest the tip may stand at each cell (kFar outside the boundary)
  Field stock;    // the material's top over each cell (-kFar: none)
  Mask material;  // cells whose stock stands thicker than what is ignored above the lowest reachable floor
  Field slope;    // how steeply the drop rises from each cell to its neighbours (kFar at a wall or an edge)
  // What the passes along walls drop on to find them between the cells.
  std::shared_ptr<const cutter::PartMesh> mesh;
  cutter::Cutter grown;
  mutable std::mutex risesMutex;
  // Any thread, under risesMutex: per edge between cells, where the drop first rises.
  mutable std::unordered_map<uint64_t, float> rises;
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
    const auto all = boundarySelectionAreas(ctx);
    if (!all) return std::nullopt;
    region = unite(*all);
    if (region.empty()) return std::nullopt;
  } else if (mode == "bounding box" || mode == "silhouette") {
    auto box = ctx.setup.stockBox();
    ZRange xs, ys;
    for (const auto& m : ctx.setup.setupModels()) {
      auto body = host::cast<host::BRepBody>(m);
      if (!body) continue;
      auto b = body->boundingBox();
      for (int i = 0; i < 8; ++i) {
        const PathPoint p =
            ctx.frame.map(i & 1 ? b->maxPoint().x : b->minPoint().x, i & 2 ? b->maxPoint().y : b->minPoint().y,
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

// The cells an operation is planned on: the stock's, coarser where its levels over them would cost more than
// kPlanCellLevels cells (a large part roughed deep): what it costs grows with its length, not with its square.
constexpr double kPlanCellLevels = 24e6;
Window windowOf(const stock::Grid& g, const Paths& boundary, double radius);
stock::Grid planGrid(const Rough& r, const stock::Grid& g, const Paths& boundary) {
  const Window w = windowOf(g, boundary, r.tool.radiusMm);
  // The levels it will have: every maximum stepdown, and the heights of the part's flat faces between.
  double levels = 1 + (r.maxStep > 0 ? (r.top - r.bottom) / r.maxStep : 0);
  if (r.mesh) {
    std::vector<long long> flats;
    for (const auto& t : r.mesh->triangles())
      if (t.normal.z > 0.9999 && t.p[0].z > r.bottom && t.p[0].z < r.top) flats.push_back(std::llround(t.p[0].z * 100));
    std::sort(flats.begin(), flats.end());
    levels += static_cast<double>(std::unique(flats.begin(), flats.end()) - flats.begin());
  }
  const double cost = static_cast<double>(w.size()) * levels;
  if (cost <= kPlanCellLevels) return g;
  stock::Grid coarse = g;
  coarse.cellMm = g.cellMm * std::sqrt(cost / kPlanCellLevels);
  coarse.nx = static_cast<int>(std::ceil(g.nx * g.cellMm / coarse.cellMm));
  coarse.ny = static_cast<int>(std::ceil(g.ny * g.cellMm / coarse.cellMm));
  return coarse;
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

// The heights of the horizontal faces, facing up, that the window holds some area of between the bottom height and
// `top` (less the axial stock).
std::vector<double> flatHeights(const Rough& r, double top) {
  std::map<long long, double> area;
  if (!r.mesh) return {};
  const double x1 = r.w.x0 + r.w.nx * r.w.h, y1 = r.w.y0 + r.w.ny * r.w.h;
  for (const auto& t : r.mesh->triangles()) {
    if (!(t.normal.z > 1 - 1e-9)) continue;
    const double z = t.p[0].z;
    if (!(z + r.axialStock > r.bottom + kSameZ && z + r.axialStock < top - kSameZ)) continue;
    const double cx = (t.p[0].x + t.p[1].x + t.p[2].x) / 3, cy = (t.p[0].y + t.p[1].y + t.p[2].y) / 3;
    if (cx < r.w.x0 || cy < r.w.y0 || cx > x1 || cy > y1) continue;
    const double a =
        std::abs((t.p[1].x - t.p[0].x) * (t.p[2].y - t.p[0].y) - (t.p[2].x - t.p[0].x) * (t.p[1].y - t.p[0].y)) / 2;
    area[std::llround(z / kSameZ)] += a;
  }
  std::vector<double> out;
  const double enough = 3.14159265358979 * r.tool.radiusMm * r.tool.radiusMm / 4;
  for (const auto& [key, a] : area)
    if (a >= enough) out.push_back(static_cast<double>(key) * kSameZ);
  return out;
}

// The levels from the top down: every maximum stepdown and the bottom, the flat areas between, and the fine
// stepdowns above each of those when shallow areas are machined. None at or above the highest material.
std::vector<Level> levelsOf(const Rough& r, double highest) {
  const double top = std::min(r.top, highest);
  std::vector<double> full;
  if (r.maxStep > 0)
    for (double z = r.top - r.maxStep; z > r.bottom + kSameZ; z -= r.maxStep) full.push_back(z);
  full.push_back(r.bottom);
  // The part's flat areas within the window, each at least a quarter of the tool's area: the tool rests on them
  // raised by the axial stock.
  for (double z : flatHeights(r, top)) full.push_back(z + r.axialStock);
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

// A part of the operation's window: its own cells, and where its first lies in the window.
struct Crop {
  Window w;
  int i0 = 0, j0 = 0;
  size_t outer(const Window& parent, size_t c) const {
    return parent.at(static_cast<int>(c % w.nx) + i0, static_cast<int>(c / w.nx) + j0);
  }
};

bool restsAt(const Rough& r, size_t c, double z) {
  // The drop is kept in single precision: within its rounding a tool resting at the level stands on it.
  const double touch = 1e-6 * std::max(1.0, std::abs(z)) + 1e-6;
  return r.allowed[c] && r.drop[c] <= z + touch;
}

// What a level works on: the material above it and round it as far as its passes reach; nothing without material.
// A fine level works only where the tool stands at its height and not at the full level's under it (`below`).
std::optional<Crop> cropAt(const Rough& r, double z, std::optional<double> below = std::nullopt) {
  const Window& w = r.w;
  int i0 = w.nx, i1 = -1, j0 = w.ny, j1 = -1;
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      const size_t c = w.at(i, j);
      if (below) {
        // A stair the full level below leaves narrower than a load is left as it is.
        if (!restsAt(r, c, z) || restsAt(r, c, *below) || r.slope[c] * r.load > z - *below) continue;
      } else if (!r.material[c] || !(r.stock[c] > z + kThinMm)) {
        continue;
      }
      i0 = std::min(i0, i), i1 = std::max(i1, i), j0 = std::min(j0, j), j1 = std::max(j1, j);
    }
  if (i1 < 0) return std::nullopt;
  const int margin = static_cast<int>(std::ceil((2 * r.tool.radiusMm + r.load) / w.h)) + 2;
  Crop c;
  c.i0 = std::max(0, i0 - margin), c.j0 = std::max(0, j0 - margin);
  c.w = w;
  c.w.x0 = w.x0 + c.i0 * w.h, c.w.y0 = w.y0 + c.j0 * w.h;
  c.w.nx = std::min(w.nx, i1 + margin + 1) - c.i0;
  c.w.ny = std::min(w.ny, j1 + margin + 1) - c.j0;
  return c;
}

Mask centresAt(const Rough& r, const Crop& crop, double z) {
  Mask c(crop.w.size(), 0);
  for (int j = 0; j < crop.w.ny; ++j) {
    const size_t from = r.w.at(crop.i0, j + crop.j0), to = crop.w.at(0, j);
    for (int i = 0; i < crop.w.nx; ++i) c[to + static_cast<size_t>(i)] = restsAt(r, from + static_cast<size_t>(i), z);
  }
  return c;
}

// Where the tool reaches at a level: where its centre may stand in the crop, and the distance from each cell of the
// crop to the nearest of those.
struct Reach {
  Crop crop;
  Mask centres;  // the cells of the crop where the tool's centre may stand at the level
  Field distance;
};
Reach reachAt(const Rough& r, const Crop& crop, double z) {
  Reach out{crop, centresAt(r, crop, z), {}};
  out.distance = raster::distanceTo(crop.w, out.centres);
  return out;
}

// Connected areas of a mask (8 neighbours), labelled from 1; 0 outside it.
std::vector<int> areasOf(const Window& w, const Mask& m) {
  std::vector<int> label(m.size(), 0);
  std::vector<std::pair<int, int>> stack;
  int next = 0;
  for (int sj = 0; sj < w.ny; ++sj)
    for (int si = 0; si < w.nx; ++si) {
      const size_t s = w.at(si, sj);
      if (!m[s] || label[s]) continue;
      label[s] = ++next;
      stack.emplace_back(si, sj);
      while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        for (int dj = -1; dj <= 1; ++dj)
          for (int di = -1; di <= 1; ++di) {
            const int a = i + di, b = j + dj;
            if (a < 0 || b < 0 || a >= w.nx || b >= w.ny) continue;
            const size_t n = w.at(a, b);
            if (m[n] && !label[n]) {
              label[n] = next;
              stack.emplace_back(a, b);
            }
          }
      }
    }
  return label;
}

// How far from cell a toward its neighbour b (a fraction of the cell) the tool may stand at height z, a standing
// there and b not. Between cells whose drops differ as a slope does, where the line between them reaches z; across
// a wall, where the drop first rises above a's, found by dropping between them (kept for every level).
double reachToward(const Rough& r, size_t a, size_t b, double z) {
  const double da = r.drop[a], db = r.drop[b];
  if (!(da > -kFar) || !(db < kFar)) return 0;
  const Window& w = r.w;
  if (db - da <= 2 * w.h) return std::clamp((z - da) / (db - da), 0.0, 1.0);
  const uint64_t key = (static_cast<uint64_t>(a) << 32) | static_cast<uint64_t>(b);
  {
    std::lock_guard<std::mutex> lock(r.risesMutex);
    if (auto it = r.rises.find(key); it != r.rises.end()) return it->second;
  }
  const double ax = w.x(static_cast<int>(a % w.nx)), ay = w.y(static_cast<int>(a / w.nx));
  const double bx = w.x(static_cast<int>(b % w.nx)), by = w.y(static_cast<int>(b / w.nx));
  double lo = 0, hi = 1;
  for (int k = 0; k < 4; ++k) {
    const double t = (lo + hi) / 2;
    const cutter::Contact c = r.mesh->drop(r.grown, ax + t * (bx - ax), ay + t * (by - ay));
    (c.touches() && c.z > da + 1e-3 ? hi : lo) = t;
  }
  std::lock_guard<std::mutex> lock(r.risesMutex);
  r.rises.emplace(key, static_cast<float>(lo));
  return lo;
}

// The passes next to a wall run through the centres of the last cells where the tool stands: each of their points
// moves on toward the wall as far as the tool may go.
void toWalls(const Rough& r, const Crop& crop, const Mask& centres, double z, std::vector<raster::Line>& lines) {
  const Window& w = crop.w;
  if (!r.mesh) return;
  for (auto& l : lines) {
    if (l.level != 0) continue;
    for (auto& [x, y] : l.points) {
      const double fi = (x - w.x0) / w.h - 0.5, fj = (y - w.y0) / w.h - 0.5;
      const int i = static_cast<int>(std::lround(fi)), j = static_cast<int>(std::lround(fj));
      if (std::abs(fi - i) > 1e-6 || std::abs(fj - j) > 1e-6 || i < 0 || j < 0 || i >= w.nx || j >= w.ny) continue;
      if (!centres[w.at(i, j)]) continue;
      double dx = 0, dy = 0;
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& s : steps) {
        const int a = i + s[0], b = j + s[1];
        if (a < 0 || b < 0 || a >= w.nx || b >= w.ny || centres[w.at(a, b)]) continue;
        const size_t from = crop.outer(r.w, w.at(i, j)), to = crop.outer(r.w, w.at(a, b));
        if (!r.allowed[to]) continue;
        const double t = reachToward(r, from, to, z);
        dx += s[0] * t * w.h, dy += s[1] * t * w.h;
      }
      x += dx, y += dy;
    }
  }
}

// `reachOf` holds each full level's reach (none where it has no material).
LevelCut cutLevel(const Rough& r, const std::vector<Level>& levels, size_t index,
                  const std::vector<std::optional<Reach>>& reachOf) {
  LevelCut out;
  const Level& level = levels[index];
  std::optional<Reach> own;
  if (!level.full) {
    // What it clears lies within the tool's reach of where it stands and the full level under it does not.
    std::optional<double> under;
    if (level.fullBelow >= 0) under = levels[static_cast<size_t>(level.fullBelow)].z;
    if (auto crop = cropAt(r, level.z, under)) own = reachAt(r, *crop, level.z);
  }
  const std::optional<Reach>& reach = level.full ? reachOf[index] : own;
  if (!reach) return out;
  const Crop& crop = reach->crop;
  const Window& w = crop.w;
  const Field& toCentres = reach->distance;
  const Reach* below = level.fullBelow >= 0 && reachOf[static_cast<size_t>(level.fullBelow)]
                           ? &*reachOf[static_cast<size_t>(level.fullBelow)]
                           : nullptr;
  // What the tool clears at this height: material above it within its reach (for a fine level, what the full
  // level below cannot reach).
  Mask clear(w.size(), 0);
  bool any = false;
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      const size_t c = w.at(i, j), o = r.w.at(i + crop.i0, j + crop.j0);
      clear[c] = r.material[o] && r.stock[o] > level.z + kThinMm && toCentres[c] <= r.tool.radiusMm;
      if (clear[c] && below) {
        const int bi = i + crop.i0 - below->crop.i0, bj = j + crop.j0 - below->crop.j0;
        const bool inBelow = bi >= 0 && bj >= 0 && bi < below->crop.w.nx && bj < below->crop.w.ny;
        clear[c] = !inBelow || below->distance[below->crop.w.at(bi, bj)] > r.tool.radiusMm;
      }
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
    const Mask inward = raster::fartherThan(w, rest, sliver / 2);
    Mask kept(w.size());
    bool left = false;
    for (size_t c = 0; c < kept.size(); ++c) {
      kept[c] = clear[c] && inward[c];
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
  const Mask& centres = reach->centres;
  Mask outside(w.size());
  for (size_t c = 0; c < outside.size(); ++c) outside[c] = !centres[c];
  const Field inside = raster::distanceTo(w, outside);
  out.lines = raster::isoLines(w, inside, w.h, r.load, toClear, r.tool.radiusMm);
  toWalls(r, crop, centres, level.z, out.lines);
  // The connected area each pass clears in, from the cell at its start.
  Mask used(w.size(), 0);
  for (size_t c = 0; c < used.size(); ++c) used[c] = centres[c] && toClear[c] < r.tool.radiusMm;
  const std::vector<int> label = areasOf(w, used);
  std::vector<int> region;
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
    region.push_back(found);
  }
  // Area after area, each from its innermost passes out, as a pocket is cleared from its middle.
  std::vector<size_t> order(out.lines.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (region[a] != region[b]) return region[a] < region[b];
    return out.lines[a].level > out.lines[b].level;
  });
  std::vector<raster::Line> lines;
  std::set<int> rings;
  for (size_t k : order) {
    rings.insert(out.lines[k].level);
    out.region.push_back(region[k]);
    lines.push_back(std::move(out.lines[k]));
  }
  out.lines = std::move(lines);
  out.rings = static_cast<int>(rings.size());
  return out;
}

// The operation's tolerance, mm, in its shares: the mesh's deflection and what the path may add to it (at least a
// micrometre).
struct Tolerance {
  double mesh = 0, path = 0;
};
Tolerance toleranceOf(const OpContext& ctx) {
  const double whole = toleranceMm(ctx);
  const double mesh = cutter::PartMesh::deflectionFor(whole);
  return {mesh, std::max(1e-3, whole - mesh)};
}

}  // namespace

// The lowest the tool's tip may stand over each cell of the window where `where` holds, kFar elsewhere (-kFar where
// nothing lies under it): the tool grown by the radial stock dropped onto the setup's models, raised by the axial
// stock. Dropped at the corners of squares of cells no wider than the tool's radius, and at the middles of each
// square and of its sides: where those middles lie within `raise` of what the corners give, the square's cells are
// filled from its corners, raised by the most any middle stands above them (the tool never lower than its drop,
// at most that much higher); elsewhere (a wall, a rim, a sharp bend) the square is split in four, down to single
// cells. Squares that fine miss nothing the tool would rest on: whatever raises it does so over a disc of its
// radius.
Field dropField(const OpContext& ctx, const Window& w, const Mask& where, double radialStock, double axialStock) {
  Field d(w.size(), kFar);
  const Tolerance tolerance = toleranceOf(ctx);
  const auto mesh = cutter::PartMesh::ofSetup(ctx.setup, tolerance.mesh);
  const auto tool = cutter::Cutter::ofTool(ctx.op.toolRef());
  if (!tool || w.size() == 0) return d;
  const cutter::Cutter grown = tool->withStock(radialStock, axialStock);
  // The path's share of the tolerance, or a tenth of the stock left for the passes after.
  const double raise = std::max(tolerance.path, 0.1 * std::min(radialStock, axialStock));
  int top = 1;
  while (2 * top * w.h <= tool->radius && top < 64) top *= 2;
  // The drops at cell centres, over the window and the squares' far corners past it.
  const int ex = w.nx + top, ey = w.ny + top;
  Field known(static_cast<size_t>(ex) * ey, std::numeric_limits<float>::quiet_NaN());
  auto dropAt = [&](int i, int j) {
    float& k = known[static_cast<size_t>(j) * ex + i];
    if (std::isnan(k)) {
      const cutter::Contact at = mesh ? mesh->drop(grown, w.x(i), w.y(j)) : cutter::Contact{};
      k = at.touches() ? static_cast<float>(at.z) : -kFar;
    }
    return k;
  };
  // One square of sq cells from (i, j): its cells of the window filled.
  std::function<void(int, int, int)> square = [&](int i, int j, int sq) {
    bool any = false;
    for (int b = j; b < std::min(w.ny, j + sq) && !any; ++b)
      for (int a = i; a < std::min(w.nx, i + sq) && !any; ++a) any = where[w.at(a, b)];
    if (!any) return;
    if (sq == 1) {
      d[w.at(i, j)] = dropAt(i, j);
      return;
    }
    const int h = sq / 2;
    const float c00 = dropAt(i, j), c10 = dropAt(i + sq, j), c01 = dropAt(i, j + sq), c11 = dropAt(i + sq, j + sq);
    const bool free = c00 <= -kFar && c10 <= -kFar && c01 <= -kFar && c11 <= -kFar;
    const bool touching = c00 > -kFar && c10 > -kFar && c01 > -kFar && c11 > -kFar;
    bool smooth = free || touching;
    double lift = 0;
    // The middles of the square and of its sides against what the corners give there.
    const int mids[5][2] = {{h, h}, {h, 0}, {0, h}, {sq, h}, {h, sq}};
    for (const auto& m : mids) {
      if (!smooth || sq == 2) break;
      const float at = dropAt(i + m[0], j + m[1]);
      if (free) {
        smooth = at <= -kFar;
        continue;
      }
      const double u = static_cast<double>(m[0]) / sq, v = static_cast<double>(m[1]) / sq;
      const double given = (1 - v) * ((1 - u) * c00 + u * c10) + v * ((1 - u) * c01 + u * c11);
      smooth = at > -kFar && std::abs(at - given) <= raise;
      lift = std::max(lift, at - given);
    }
    if (!smooth || sq == 2) {
      square(i, j, h), square(i + h, j, h), square(i, j + h, h), square(i + h, j + h, h);
      return;
    }
    for (int b = j; b < std::min(w.ny, j + sq); ++b)
      for (int a = i; a < std::min(w.nx, i + sq); ++a) {
        const size_t c = w.at(a, b);
        if (!where[c]) continue;
        const double u = static_cast<double>(a - i) / sq, v = static_cast<double>(b - j) / sq;
        d[c] = free ? -kFar
                    : static_cast<float>((1 - v) * ((1 - u) * c00 + u * c10) + v * ((1 - u) * c01 + u * c11) + lift);
      }
  };
  // Rows of squares side by side: each writes its own cells, and the drops its corners share with the row above
  // or below are the same numbers whoever makes them first.
  const int rows = (w.ny + top - 1) / top;
  std::vector<std::vector<int>> parity(2);
  for (int l = 0; l < rows; ++l) parity[static_cast<size_t>(l % 2)].push_back(l);
  for (const auto& band : parity)
    onThreads(band.size(), workThreads(), [&](size_t k) {
      const int j = band[k] * top;
      for (int i = 0; i < w.nx; i += top) square(i, j, top);
    });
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

  const stock::Grid stockGrid = rest ? rest->grid() : stock::gridFor(ctx.setup, r.load);
  const auto boundary = boundaryOf(ctx, stockGrid, radius);
  if (!boundary) return std::nullopt;
  r.mesh = cutter::PartMesh::ofSetup(ctx.setup, toleranceOf(ctx).mesh);
  if (auto c = cutter::Cutter::ofTool(ctx.op.toolRef())) r.grown = c->withStock(r.radialStock, r.axialStock);
  const stock::Grid grid = planGrid(r, stockGrid, *boundary);
  r.w = windowOf(grid, *boundary, radius);
  const Window& w = r.w;
  r.allowed = raster::inside(w, *boundary);
  r.drop = dropField(ctx, w, r.allowed, r.radialStock, r.axialStock);
  r.stock.assign(w.size(), -kFar);
  double highest = -std::numeric_limits<double>::infinity();
  const double sx1 = stockGrid.x0 + stockGrid.nx * stockGrid.cellMm,
               sy1 = stockGrid.y0 + stockGrid.ny * stockGrid.cellMm;
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      const double x = w.x(i), y = w.y(j);
      if (rest) {
        if (auto s = rest->heightAt(x, y)) r.stock[w.at(i, j)] = static_cast<float>(*s);
      } else if (x >= stockGrid.x0 && y >= stockGrid.y0 && x < sx1 && y < sy1) {
        r.stock[w.at(i, j)] = static_cast<float>(stockGrid.topZ);
      }
    }
  r.slope.assign(w.size(), kFar);
  for (int j = 1; j + 1 < w.ny; ++j)
    for (int i = 1; i + 1 < w.nx; ++i) {
      const size_t c = w.at(i, j);
      const float dc = r.drop[c];
      if (!(dc > -kFar && dc < kFar)) continue;
      float steepest = 0;
      for (const size_t n : {c - 1, c + 1, c - static_cast<size_t>(w.nx), c + static_cast<size_t>(w.nx)}) {
        const float dn = r.drop[n];
        steepest = dn > -kFar && dn < kFar ? std::max(steepest, std::abs(dn - dc)) : kFar;
        if (steepest >= kFar) break;
      }
      r.slope[c] = steepest < kFar ? static_cast<float>(steepest / w.h) : kFar;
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
    std::vector<std::optional<Reach>> reachOf(levels.size());
    std::vector<size_t> full;
    for (size_t k = 0; k < levels.size(); ++k)
      if (levels[k].full) full.push_back(k);
    onThreads(full.size(), workThreads(), [&](size_t k) {
      const double z = levels[full[k]].z;
      if (auto crop = cropAt(r, z)) reachOf[full[k]] = reachAt(r, *crop, z);
    });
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
      auto l = c.lines[q];
      // A closed pass within the same area starts where it comes nearest the end of the one before.
      if (c.region[q] == area && l.points.size() > 2 && l.points.front() == l.points.back()) {
        size_t nearest = 0;
        double best = std::numeric_limits<double>::infinity();
        for (size_t p = 0; p + 1 < l.points.size(); ++p) {
          const double d = std::hypot(l.points[p].first - lastEnd.x, l.points[p].second - lastEnd.y);
          if (d < best) best = d, nearest = p;
        }
        l.points.pop_back();
        std::rotate(l.points.begin(), l.points.begin() + static_cast<std::ptrdiff_t>(nearest), l.points.end());
        l.points.push_back(l.points.front());
      }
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
  if (result.cuts.empty())
    result.warning = "no stock left to rough within the boundary";
  else
    result.rapidMm += 2 * std::max(0.0, r.clearance - r.retract);
  finishTiming(result, ctx.cuttingFeed(), ctx.plungeFeed());
  return result;
}

std::optional<ToolpathResult> planOnStock(const OpContext& ctx, const stock::ZMap& stock) {
  if (ctx.op.state().strategy.name == "adaptive") return planAdaptive3d(ctx, &stock);
  return std::nullopt;
}

}  // namespace sim::toolpath
