// The Z-map of a setup's stock and the sweep of a tool along toolpaths.
#include "host/sim/toolpaths/stock_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/sim/toolpaths/toolpath_geometry.h"

namespace sim::stock {

double ToolShape::heightAt(double r) const {
  if (tipHalfAngle > 0) return r <= tipRadiusMm ? 0.0 : (r - tipRadiusMm) / std::tan(tipHalfAngle);
  if (cornerMm <= 0) return 0.0;
  const double flatPart = radiusMm - cornerMm;
  if (r <= flatPart) return 0.0;
  const double u = std::min(r - flatPart, cornerMm);
  return cornerMm - std::sqrt(std::max(0.0, cornerMm * cornerMm - u * u));
}

struct ZMap::Tile {
  float level = 0;           // every cell's height while `cells` is empty
  std::vector<float> cells;  // kTile x kTile, rows of kTile; cells past the map's edge unused
  float maxZ = 0;
};

// A straight move of the tool's tip, with what every cell it may touch asks of it.
struct ZMap::Segment {
  double ax, ay, az, dx, dy, dz;
  double lenXY2;
  double lowZ;
  double len = 0, ux = 0, uy = 0;
  bool horizontal() const { return dz == 0; }
  double yMin() const { return std::min(ay, ay + dy); }
  double yMax() const { return std::max(ay, ay + dy); }
};

namespace {

constexpr int kT = ZMap::kTile;

struct Span {
  double lo, hi;
  bool empty() const { return !(lo <= hi); }
};

// The x of the points of the row at height y within r of the segment from (ax, ay) along (dx, dy), of length len
// with (ux, uy) its direction: an interval, since that region (a capsule) is convex.
Span capsuleRow(double ax, double ay, double dx, double dy, double len, double ux, double uy, double r, double y) {
  Span s{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  auto add = [&](double lo, double hi) {
    s.lo = std::min(s.lo, lo);
    s.hi = std::max(s.hi, hi);
  };
  for (const double t : {0.0, 1.0}) {
    const double cx = ax + t * dx, cy = ay + t * dy, e = y - cy;
    if (std::abs(e) <= r) {
      const double w = std::sqrt(r * r - e * e);
      add(cx - w, cx + w);
    }
  }
  if (len > 0) {
    // Within r of the segment's line, and between the normals through its ends: two strips in x.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    auto within = [&](double c, double e, double from, double to) {
      if (std::abs(c) < 1e-12) {
        if (e < from || e > to) lo = 1, hi = 0;
        return;
      }
      double a = (from - e) / c + ax, b = (to - e) / c + ax;
      if (a > b) std::swap(a, b);
      lo = std::max(lo, a);
      hi = std::min(hi, b);
    };
    within(-uy, ux * (y - ay), -r, r);
    within(ux, uy * (y - ay), 0, len);
    if (lo <= hi) add(lo, hi);
  }
  return s;
}

// The points of a polyline that keep every other within `tol` of the chords between them (Douglas and Peucker):
// the stock resolves no finer than its cells, and a pocket's rings hold a point every few micrometres on arcs.
std::vector<PathPoint> thinned(const std::vector<PathPoint>& path, double tol) {
  if (path.size() <= 2) return path;
  std::vector<uint8_t> keep(path.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<size_t, size_t>> stack{{0, path.size() - 1}};
  const double tol2 = tol * tol;
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    const PathPoint& p = path[a];
    const double dx = path[b].x - p.x, dy = path[b].y - p.y, dz = path[b].z - p.z;
    const double len2 = dx * dx + dy * dy + dz * dz;
    double worst = -1;
    size_t at = a;
    for (size_t k = a + 1; k < b; ++k) {
      const double ex = path[k].x - p.x, ey = path[k].y - p.y, ez = path[k].z - p.z;
      const double t = len2 > 0 ? std::clamp((ex * dx + ey * dy + ez * dz) / len2, 0.0, 1.0) : 0.0;
      const double fx = ex - t * dx, fy = ey - t * dy, fz = ez - t * dz;
      const double d2 = fx * fx + fy * fy + fz * fz;
      if (d2 > worst) worst = d2, at = k;
    }
    if (worst > tol2) {
      keep[at] = 1;
      stack.push_back({a, at});
      stack.push_back({at, b});
    }
  }
  std::vector<PathPoint> out;
  for (size_t k = 0; k < path.size(); ++k)
    if (keep[k]) out.push_back(path[k]);
  return out;
}

}  // namespace

ZMap::ZMap(const Grid& grid) : grid_(grid) {
  tiles_.resize(static_cast<size_t>(std::max(0, tilesX())) * static_cast<size_t>(std::max(0, tilesY())));
}

double ZMap::at(int i, int j) const {
  const TilePtr& t = tiles_[static_cast<size_t>(j / kT) * tilesX() + i / kT];
  if (!t) return grid_.topZ;
  if (t->cells.empty()) return t->level;
  return t->cells[static_cast<size_t>(j % kT) * kT + i % kT];
}

std::optional<double> ZMap::heightAt(double x, double y) const {
  const double fi = std::floor((x - grid_.x0) / grid_.cellMm), fj = std::floor((y - grid_.y0) / grid_.cellMm);
  if (!(fi >= 0 && fj >= 0 && fi < grid_.nx && fj < grid_.ny)) return std::nullopt;
  return at(static_cast<int>(fi), static_cast<int>(fj));
}

std::vector<float> ZMap::heights() const {
  std::vector<float> out(static_cast<size_t>(grid_.nx) * grid_.ny);
  for (int j = 0; j < grid_.ny; ++j)
    for (int i = 0; i < grid_.nx; ++i) out[static_cast<size_t>(j) * grid_.nx + i] = static_cast<float>(at(i, j));
  return out;
}

double ZMap::volumeAboveMm3(double floorZ) const {
  double sum = 0;
  const int tx = tilesX();
  for (size_t t = 0; t < tiles_.size(); ++t) {
    const int i0 = static_cast<int>(t % tx) * kT, j0 = static_cast<int>(t / tx) * kT;
    const int ni = std::min(kT, grid_.nx - i0), nj = std::min(kT, grid_.ny - j0);
    const TilePtr& tile = tiles_[t];
    if (!tile || tile->cells.empty()) {
      const double level = tile ? tile->level : grid_.topZ;
      sum += std::max(0.0, level - floorZ) * ni * nj;
      continue;
    }
    for (int j = 0; j < nj; ++j)
      for (int i = 0; i < ni; ++i) sum += std::max(0.0, tile->cells[static_cast<size_t>(j) * kT + i] - floorZ);
  }
  return sum * grid_.cellMm * grid_.cellMm;
}

size_t ZMap::detailedTiles() const {
  return static_cast<size_t>(
      std::count_if(tiles_.begin(), tiles_.end(), [](const TilePtr& t) { return t && !t->cells.empty(); }));
}

void ZMap::cut(const std::vector<std::vector<PathPoint>>& paths, const ToolShape& tool, size_t threads) {
  const double r = tool.radiusMm;
  if (!(r > 0) || grid_.nx <= 0 || grid_.ny <= 0) return;
  std::vector<Segment> segments;
  std::vector<std::vector<uint32_t>> picked(tiles_.size());
  const double h = grid_.cellMm;
  const int tx = tilesX(), ty = tilesY();
  for (const auto& given : paths) {
    const std::vector<PathPoint> path = thinned(given, h / 8);
    // A lone point is the tool standing there (a plunge seen from above).
    const size_t moves = path.size() == 1 ? 1 : path.size() - 1;
    for (size_t k = 0; k < moves && !path.empty(); ++k) {
      const PathPoint& a = path[k];
      const PathPoint& b = path.size() == 1 ? path[k] : path[k + 1];
      Segment s{a.x, a.y, a.z, b.x - a.x, b.y - a.y, b.z - a.z, 0, std::min(a.z, b.z)};
      s.lenXY2 = s.dx * s.dx + s.dy * s.dy;
      s.len = std::sqrt(s.lenXY2);
      if (s.len > 0) s.ux = s.dx / s.len, s.uy = s.dy / s.len;
      const double x0 = std::min(a.x, b.x) - r, x1 = std::max(a.x, b.x) + r;
      const double y0 = std::min(a.y, b.y) - r, y1 = std::max(a.y, b.y) + r;
      const int ti0 = std::max(0, static_cast<int>(std::floor((x0 - grid_.x0) / h)) / kT);
      const int ti1 = std::min(tx - 1, static_cast<int>(std::floor((x1 - grid_.x0) / h)) / kT);
      const int tj0 = std::max(0, static_cast<int>(std::floor((y0 - grid_.y0) / h)) / kT);
      const int tj1 = std::min(ty - 1, static_cast<int>(std::floor((y1 - grid_.y0) / h)) / kT);
      if (x1 < grid_.x0 || y1 < grid_.y0 || ti0 > ti1 || tj0 > tj1) continue;
      const auto index = static_cast<uint32_t>(segments.size());
      segments.push_back(s);
      for (int tj = tj0; tj <= tj1; ++tj)
        for (int ti = ti0; ti <= ti1; ++ti) picked[static_cast<size_t>(tj) * tx + ti].push_back(index);
    }
  }
  std::vector<size_t> work;
  for (size_t t = 0; t < picked.size(); ++t)
    if (!picked[t].empty()) work.push_back(t);
  toolpath::onThreads(work.size(), threads, [&](size_t k) { cutTile(work[k], segments, picked[work[k]], tool); });
}

void ZMap::cutTile(size_t t, const std::vector<Segment>& segments, const std::vector<uint32_t>& picked,
                   const ToolShape& tool) {
  const TilePtr old = tiles_[t];
  const float oldMax = old ? old->maxZ : static_cast<float>(grid_.topZ);
  double lowest = std::numeric_limits<double>::infinity();
  for (uint32_t s : picked) lowest = std::min(lowest, segments[s].lowZ);
  if (!(lowest < oldMax)) return;

  const int tx = tilesX();
  const int i0 = static_cast<int>(t % tx) * kT, j0 = static_cast<int>(t / tx) * kT;
  const int ni = std::min(kT, grid_.nx - i0), nj = std::min(kT, grid_.ny - j0);
  std::vector<float> w;
  if (old && !old->cells.empty())
    w = old->cells;
  else
    w.assign(static_cast<size_t>(kT) * kT, old ? old->level : static_cast<float>(grid_.topZ));

  const double h = grid_.cellMm, r = tool.radiusMm, r2 = r * r;
  // Cells of the tile whose centres lie in [lo, hi] along x.
  auto columns = [&](const Span& s, int& c0, int& c1) {
    c0 = std::max(0, static_cast<int>(std::ceil((s.lo - grid_.x0) / h - 0.5)) - i0);
    c1 = std::min(ni - 1, static_cast<int>(std::floor((s.hi - grid_.x0) / h - 0.5)) - i0);
  };
  auto lower = [&](int i, int j, double z) {
    float& c = w[static_cast<size_t>(j) * kT + i];
    if (z < c) c = static_cast<float>(z);
  };
  // The lowest the tool's edge comes at a cell over the segment.
  auto lowestOver = [&](const Segment& s, double cx, double cy) {
    const double ex = cx - s.ax, ey = cy - s.ay;
    if (s.lenXY2 <= 1e-18) {
      const double d2 = ex * ex + ey * ey;
      if (d2 > r2) return std::numeric_limits<double>::infinity();
      return s.az + std::min(0.0, s.dz) + tool.heightAt(std::sqrt(d2));
    }
    // The part of the move over which the cell lies under the tool: |e - t d| <= r.
    const double b = ex * s.dx + ey * s.dy, c = ex * ex + ey * ey - r2;
    const double disc = b * b - s.lenXY2 * c;
    if (disc < 0) return std::numeric_limits<double>::infinity();
    const double root = std::sqrt(disc);
    const double t1 = std::max(0.0, (b - root) / s.lenXY2), t2 = std::min(1.0, (b + root) / s.lenXY2);
    if (t1 > t2) return std::numeric_limits<double>::infinity();
    auto height = [&](double tt) {
      const double fx = ex - tt * s.dx, fy = ey - tt * s.dy;
      return s.az + tt * s.dz + tool.heightAt(std::min(r, std::sqrt(fx * fx + fy * fy)));
    };
    if (tool.flat()) return s.az + (s.dz >= 0 ? t1 : t2) * s.dz;
    const double nearest = std::clamp(b / s.lenXY2, t1, t2);
    if (s.horizontal()) return height(nearest);
    // The edge's height along the move is convex in t: its lowest lies between the point nearest the cell and
    // the move's lower end.
    double lo = std::min(nearest, s.dz < 0 ? t2 : t1), hi = std::max(nearest, s.dz < 0 ? t2 : t1);
    const double length = std::sqrt(s.lenXY2 + s.dz * s.dz);
    constexpr double kGolden = 0.6180339887498949;
    double m1 = hi - kGolden * (hi - lo), m2 = lo + kGolden * (hi - lo);
    double f1 = height(m1), f2 = height(m2);
    for (int k = 0; k < 60 && (hi - lo) * length > 1e-5; ++k) {
      if (f1 <= f2) {
        hi = m2, m2 = m1, f2 = f1;
        m1 = hi - kGolden * (hi - lo);
        f1 = height(m1);
      } else {
        lo = m1, m1 = m2, f1 = f2;
        m2 = lo + kGolden * (hi - lo);
        f2 = height(m2);
      }
    }
    return std::min({height(lo), height(hi), f1, f2});
  };

  // The tile's rows a move's capsule reaches.
  auto rows = [&](const Segment& g, int& r0, int& r1) {
    r0 = std::max(0, static_cast<int>(std::ceil((g.yMin() - r - grid_.y0) / h - 0.5)) - j0);
    r1 = std::min(nj - 1, static_cast<int>(std::floor((g.yMax() + r - grid_.y0) / h - 0.5)) - j0);
  };
  auto span = [&](const Segment& g, double y) { return capsuleRow(g.ax, g.ay, g.dx, g.dy, g.len, g.ux, g.uy, r, y); };
  std::vector<std::vector<Span>> spans(static_cast<size_t>(nj));
  for (size_t k = 0; k < picked.size();) {
    const Segment& s = segments[picked[k]];
    if (s.lowZ >= oldMax) {
      ++k;
      continue;
    }
    // A flat tool along level moves at one height clears the union of their capsules to that height: each row's
    // spans merged once, not every move's disc filled again.
    if (tool.flat() && s.horizontal()) {
      size_t end = k + 1;
      while (end < picked.size() && segments[picked[end]].horizontal() && segments[picked[end]].az == s.az) ++end;
      for (size_t q = k; q < end; ++q) {
        const Segment& g = segments[picked[q]];
        int r0, r1;
        rows(g, r0, r1);
        for (int j = r0; j <= r1; ++j) {
          const Span sp = span(g, grid_.y(j0 + j));
          if (!sp.empty()) spans[static_cast<size_t>(j)].push_back(sp);
        }
      }
      for (int j = 0; j < nj; ++j) {
        auto& row = spans[static_cast<size_t>(j)];
        if (row.empty()) continue;
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.lo < b.lo; });
        for (size_t q = 0; q < row.size();) {
          Span m = row[q++];
          while (q < row.size() && row[q].lo <= m.hi) m.hi = std::max(m.hi, row[q++].hi);
          int c0, c1;
          columns(m, c0, c1);
          for (int i = c0; i <= c1; ++i) lower(i, j, s.az);
        }
        row.clear();
      }
      k = end;
      continue;
    }
    int r0, r1;
    rows(s, r0, r1);
    for (int j = r0; j <= r1; ++j) {
      const double y = grid_.y(j0 + j);
      const Span sp = span(s, y);
      if (sp.empty()) continue;
      int c0, c1;
      columns(sp, c0, c1);
      for (int i = c0; i <= c1; ++i) {
        const double z = lowestOver(s, grid_.x(i0 + i), y);
        if (z < std::numeric_limits<double>::infinity()) lower(i, j, z);
      }
    }
    ++k;
  }

  auto tile = std::make_shared<Tile>();
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  for (int j = 0; j < nj; ++j)
    for (int i = 0; i < ni; ++i) {
      const float c = w[static_cast<size_t>(j) * kT + i];
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
  tile->maxZ = hi;
  if (lo == hi)
    tile->level = hi;
  else
    tile->cells = std::move(w);
  tiles_[t] = std::move(tile);
}

}  // namespace sim::stock
