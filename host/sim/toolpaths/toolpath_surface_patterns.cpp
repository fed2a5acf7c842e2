// The 3D finishing patterns seen from above: parallel lines at the pass direction clipped to the region; and,
// over the surface sampled on a grid, constant-Z contours of the cutter's resting height (each crossing found by
// dropping the cutter), scallop passes as lines of equal distance along the surface from the machined area's
// edge, and blend passes as lines of equal share of the way between the drive surfaces' two rails.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>
#include <unordered_map>

#include "host/sim/toolpaths/toolpath_surface.h"

namespace sim::toolpath {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Nodes of a sampled surface at most: a region too large for its spacing is sampled more coarsely.
constexpr double kMostNodes = 4e6;
// Passes of one operation at most: a stepover of a micrometre must not hang the host.
constexpr int kMostPasses = 20000;
// Below this slope the surface is shallow: contour passes are far apart there.
constexpr double kSteepDeg = 30;
// A contour level on a flat (a wall's foot) would cross it everywhere and nowhere: the cutter resting within this
// of a level counts as below it.
constexpr double kAtLevelMm = 1e-6;

XY lerp(const XY& a, const XY& b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// Which levels (of level0 + k · step, k = 0 … count - 1) a cell's corner values span.
std::pair<int, int> levelsSpanned(double lo, double hi, double level0, double step, int count) {
  const int first = std::max(0, static_cast<int>(std::ceil((lo - level0) / step - 1e-9)));
  const int last = std::min(count - 1, static_cast<int>(std::floor((hi - level0) / step + 1e-9)));
  return {first, last};
}

// Marching squares over a list of cells at one level; crossings found once per grid edge.
std::vector<Line2> traceLevel(const SurfaceGrid& grid, const std::vector<double>& f, double level,
                              const std::vector<size_t>& cells,
                              const std::function<XY(size_t a, size_t b, double t)>& cross) {
  // Segments between two crossed grid edges; edge ids: 2·node for the edge to the node's +X neighbour, 2·node + 1
  // for the one to its +Y neighbour.
  std::vector<std::pair<size_t, size_t>> segments;
  for (size_t cell : cells) {
    const int i = static_cast<int>(cell % static_cast<size_t>(grid.nx)),
              j = static_cast<int>(cell / static_cast<size_t>(grid.nx));
    const size_t a = grid.at(i, j), b = grid.at(i + 1, j), c = grid.at(i + 1, j + 1), d = grid.at(i, j + 1);
    const double fa = f[a], fb = f[b], fc = f[c], fd = f[d];
    const int bits = (fa >= level ? 1 : 0) | (fb >= level ? 2 : 0) | (fc >= level ? 4 : 0) | (fd >= level ? 8 : 0);
    const size_t e0 = 2 * a, e1 = 2 * b + 1, e2 = 2 * d, e3 = 2 * a + 1;
    const bool joined = 0.25 * (fa + fb + fc + fd) >= level;  // a saddle's centre: its high corners meet there
    switch (bits) {
      case 0:
      case 15:
        break;
      case 1:
      case 14:
        segments.push_back({e3, e0});
        break;
      case 2:
      case 13:
        segments.push_back({e0, e1});
        break;
      case 3:
      case 12:
        segments.push_back({e3, e1});
        break;
      case 4:
      case 11:
        segments.push_back({e1, e2});
        break;
      case 6:
      case 9:
        segments.push_back({e0, e2});
        break;
      case 7:
      case 8:
        segments.push_back({e3, e2});
        break;
      case 5:
        if (joined)
          segments.push_back({e0, e1}), segments.push_back({e2, e3});
        else
          segments.push_back({e3, e0}), segments.push_back({e1, e2});
        break;
      case 10:
        if (joined)
          segments.push_back({e3, e0}), segments.push_back({e1, e2});
        else
          segments.push_back({e0, e1}), segments.push_back({e2, e3});
        break;
    }
  }
  std::unordered_map<size_t, XY> at;
  std::unordered_map<size_t, std::pair<int, int>> ends;  // edge → up to two segments
  at.reserve(segments.size() * 2);
  ends.reserve(segments.size() * 2);
  auto point = [&](size_t e) {
    auto it = at.find(e);
    if (it != at.end()) return it->second;
    const size_t n = e / 2;
    const size_t m = (e % 2 == 0) ? n + 1 : n + static_cast<size_t>(grid.nx);
    const double t = std::clamp((level - f[n]) / (f[m] - f[n]), 0.0, 1.0);
    const XY p = cross(n, m, t);
    at.emplace(e, p);
    return p;
  };
  for (size_t s = 0; s < segments.size(); ++s)
    for (size_t e : {segments[s].first, segments[s].second}) {
      auto [it, fresh] = ends.try_emplace(e, std::make_pair(static_cast<int>(s), -1));
      if (!fresh) it->second.second = static_cast<int>(s);
    }
  std::vector<char> used(segments.size(), 0);
  std::vector<Line2> lines;
  auto other = [&](size_t e, int s) {
    const auto& pr = ends.at(e);
    return pr.first == s ? pr.second : pr.first;
  };
  for (size_t s0 = 0; s0 < segments.size(); ++s0) {
    if (used[s0]) continue;
    used[s0] = 1;
    // Walk on from the segment's second edge, then back from its first.
    std::vector<size_t> forward{segments[s0].first, segments[s0].second};
    bool closed = false;
    for (int s = static_cast<int>(s0);;) {
      const size_t e = forward.back();
      const int next = other(e, s);
      if (next < 0) break;
      if (used[static_cast<size_t>(next)]) {
        closed = next == static_cast<int>(s0);
        break;
      }
      used[static_cast<size_t>(next)] = 1;
      const auto& seg = segments[static_cast<size_t>(next)];
      forward.push_back(seg.first == e ? seg.second : seg.first);
      s = next;
    }
    if (!closed) {
      std::vector<size_t> backward;
      for (int s = static_cast<int>(s0);;) {
        const size_t e = backward.empty() ? forward.front() : backward.back();
        const int next = other(e, s);
        if (next < 0 || used[static_cast<size_t>(next)]) break;
        used[static_cast<size_t>(next)] = 1;
        const auto& seg = segments[static_cast<size_t>(next)];
        backward.push_back(seg.first == e ? seg.second : seg.first);
        s = next;
      }
      forward.insert(forward.begin(), backward.rbegin(), backward.rend());
    } else {
      forward.pop_back();  // the walk came back to its first edge
    }
    Line2 line;
    line.closed = closed;
    for (size_t e : forward) line.points.push_back(point(e));
    line.edges = std::move(forward);
    if (line.points.size() >= 2) lines.push_back(std::move(line));
  }
  return lines;
}

// Lines of a field at levels level0 + k · step (k below count), each level's cells found once for all of them.
std::vector<std::vector<Line2>> traceLevels(const SurfaceGrid& grid, const std::vector<double>& f, double level0,
                                            double step, int count, size_t threads,
                                            const std::function<XY(size_t a, size_t b, double t, int level)>& cross) {
  std::vector<std::vector<size_t>> cellsAt(static_cast<size_t>(std::max(count, 0)));
  for (int j = 0; j + 1 < grid.ny; ++j)
    for (int i = 0; i + 1 < grid.nx; ++i) {
      const double v[4] = {f[grid.at(i, j)], f[grid.at(i + 1, j)], f[grid.at(i + 1, j + 1)], f[grid.at(i, j + 1)]};
      if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]) || std::isnan(v[3])) continue;
      const auto [first, last] =
          levelsSpanned(*std::min_element(v, v + 4), *std::max_element(v, v + 4), level0, step, count);
      for (int k = first; k <= last; ++k) cellsAt[static_cast<size_t>(k)].push_back(grid.at(i, j));
    }
  std::vector<std::vector<Line2>> out(cellsAt.size());
  onThreads(out.size(), threads, [&](size_t k) {
    const double level = level0 + static_cast<double>(k) * step;
    out[k] = traceLevel(grid, f, level, cellsAt[k],
                        [&](size_t a, size_t b, double t) { return cross(a, b, t, static_cast<int>(k)); });
  });
  return out;
}

// A field over the machining nodes carried one node beyond them, straight on from the two nodes inside (a lone
// node inside: by a step of `perNode`), so that a line of it near the machined area's edge is traced to its end.
std::vector<double> extended(const SurfaceGrid& grid, const std::vector<double>& f, double perNode) {
  std::vector<double> out = f;
  for (int j = 0; j < grid.ny; ++j)
    for (int i = 0; i < grid.nx; ++i) {
      const size_t n = grid.at(i, j);
      if (!std::isnan(f[n])) continue;
      double sum = 0;
      int count = 0;
      for (const auto& d : {std::make_pair(1, 0), std::make_pair(-1, 0), std::make_pair(0, 1), std::make_pair(0, -1)}) {
        const int mi = i + d.first, mj = j + d.second;
        if (mi < 0 || mj < 0 || mi >= grid.nx || mj >= grid.ny) continue;
        const double fm = f[grid.at(mi, mj)];
        if (std::isnan(fm)) continue;
        const int ki = mi + d.first, kj = mj + d.second;
        const bool twoInside = ki >= 0 && kj >= 0 && ki < grid.nx && kj < grid.ny && !std::isnan(f[grid.at(ki, kj)]);
        sum += twoInside ? 2 * fm - f[grid.at(ki, kj)] : fm - perNode;
        ++count;
      }
      if (count > 0) out[n] = sum / count;
    }
  return out;
}

XY interpolated(const SurfaceGrid& grid, size_t a, size_t b, double t) {
  const auto nx = static_cast<size_t>(grid.nx);
  const XY pa = grid.point(static_cast<int>(a % nx), static_cast<int>(a / nx));
  const XY pb = grid.point(static_cast<int>(b % nx), static_cast<int>(b / nx));
  return lerp(pa, pb, t);
}

// Passes in order with every other one turned, so that each starts where the one before ended (both ways).
void alternate(std::vector<Line2>& lines) {
  for (size_t i = 1; i < lines.size(); i += 2)
    if (!lines[i].closed) std::reverse(lines[i].points.begin(), lines[i].points.end());
}

// ---- blend rails

double chainLength(const std::vector<XY>& pts) {
  double sum = 0;
  for (size_t i = 1; i < pts.size(); ++i) sum += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  return sum;
}

// A loop's two rails: its chains between corners, the longest and the longest not beside it (with fewer than four
// chains the next longest); a loop without two corners split where it is farthest across.
std::pair<std::vector<XY>, std::vector<XY>> splitLoop(const std::vector<XY>& loop) {
  const size_t n = loop.size();
  constexpr double kCornerDeg = 30;
  std::vector<size_t> corners;
  for (size_t i = 0; i < n; ++i) {
    const XY& p = loop[(i + n - 1) % n];
    const XY& q = loop[i];
    const XY& r = loop[(i + 1) % n];
    const double a1 = std::atan2(q.y - p.y, q.x - p.x), a2 = std::atan2(r.y - q.y, r.x - q.x);
    double turn = std::abs(a2 - a1);
    if (turn > std::numbers::pi) turn = 2 * std::numbers::pi - turn;
    if (turn * 180 / std::numbers::pi > kCornerDeg) corners.push_back(i);
  }
  auto chain = [&](size_t from, size_t to) {
    std::vector<XY> out;
    for (size_t i = from;; i = (i + 1) % n) {
      out.push_back(loop[i]);
      if (i == to) break;
    }
    return out;
  };
  if (corners.size() < 2) {
    auto farthest = [&](size_t from) {
      size_t best = from;
      double d = -1;
      for (size_t i = 0; i < n; ++i) {
        const double e = std::hypot(loop[i].x - loop[from].x, loop[i].y - loop[from].y);
        if (e > d) d = e, best = i;
      }
      return best;
    };
    const size_t a = farthest(0), b = farthest(a);
    return {chain(a, b), chain(b, a)};
  }
  std::vector<std::vector<XY>> chains;
  for (size_t k = 0; k < corners.size(); ++k) chains.push_back(chain(corners[k], corners[(k + 1) % corners.size()]));
  size_t first = 0;
  for (size_t k = 1; k < chains.size(); ++k)
    if (chainLength(chains[k]) > chainLength(chains[first])) first = k;
  const size_t m = chains.size();
  std::optional<size_t> second;
  for (size_t k = 0; k < m; ++k) {
    if (k == first) continue;
    const bool beside = (k + 1) % m == first || (first + 1) % m == k;
    if (m >= 4 && beside) continue;
    if (!second || chainLength(chains[k]) > chainLength(chains[*second])) second = k;
  }
  return {chains[first], chains[second.value_or((first + 1) % m)]};
}

std::vector<XY> loopPoints(const Path& path) {
  std::vector<XY> out;
  for (const auto& p : path) {
    const XY q{p.X / kUnitsPerMm, p.Y / kUnitsPerMm};
    if (out.empty() || std::hypot(q.x - out.back().x, q.y - out.back().y) > 1e-6) out.push_back(q);
  }
  return out;
}

// The drive area's rails: of each part of it, its outer loop and its holes when it has holes, else the two sides
// of its one loop.
std::pair<std::vector<std::vector<XY>>, std::vector<std::vector<XY>>> railsOf(const Paths& area) {
  ClipperLib::Clipper c;
  c.AddPaths(area, ClipperLib::ptSubject, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  std::vector<std::vector<XY>> a, b;
  std::vector<const ClipperLib::PolyNode*> outers;
  for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext())
    if (!node->IsHole()) outers.push_back(node);
  for (const auto* outer : outers) {
    std::vector<XY> loop = loopPoints(outer->Contour);
    if (loop.size() < 3) continue;
    if (outer->ChildCount() > 0) {
      loop.push_back(loop.front());
      a.push_back(std::move(loop));
      for (const auto* hole : outer->Childs) {
        std::vector<XY> h = loopPoints(hole->Contour);
        if (h.size() < 3) continue;
        h.push_back(h.front());
        b.push_back(std::move(h));
      }
    } else {
      auto [one, two] = splitLoop(loop);
      a.push_back(std::move(one));
      b.push_back(std::move(two));
    }
  }
  return {a, b};
}

// Nodes of the grid near a set of polylines, each with the polylines' point nearest it (at the node's height).
std::vector<SourcePoint> nodesNear(const SurfaceGrid& grid, const std::vector<std::vector<XY>>& rails) {
  const double reach = 1.5 * grid.g;
  std::unordered_map<size_t, std::pair<double, XY>> near;
  for (const auto& rail : rails)
    for (size_t s = 0; s + 1 < rail.size(); ++s) {
      const XY& p = rail[s];
      const XY& q = rail[s + 1];
      const int i0 = std::max(0, static_cast<int>(std::floor((std::min(p.x, q.x) - reach - grid.x0) / grid.g)));
      const int i1 =
          std::min(grid.nx - 1, static_cast<int>(std::ceil((std::max(p.x, q.x) + reach - grid.x0) / grid.g)));
      const int j0 = std::max(0, static_cast<int>(std::floor((std::min(p.y, q.y) - reach - grid.y0) / grid.g)));
      const int j1 =
          std::min(grid.ny - 1, static_cast<int>(std::ceil((std::max(p.y, q.y) + reach - grid.y0) / grid.g)));
      const double dx = q.x - p.x, dy = q.y - p.y, l2 = dx * dx + dy * dy;
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
          const size_t n = grid.at(i, j);
          if (!grid.machining[n]) continue;
          const XY v = grid.point(i, j);
          const double t = l2 > 0 ? std::clamp(((v.x - p.x) * dx + (v.y - p.y) * dy) / l2, 0.0, 1.0) : 0.0;
          const XY on{p.x + t * dx, p.y + t * dy};
          const double d = std::hypot(v.x - on.x, v.y - on.y);
          if (d > reach) continue;
          auto [it, fresh] = near.try_emplace(n, std::make_pair(d, on));
          if (!fresh && d < it->second.first) it->second = {d, on};
        }
    }
  std::vector<SourcePoint> out;
  for (const auto& [n, found] : near) out.push_back({n, {found.second.x, found.second.y, grid.z[n]}});
  std::sort(out.begin(), out.end(), [](const SourcePoint& a, const SourcePoint& b) { return a.node < b.node; });
  return out;
}

}  // namespace

// ---- the sampled surface

SurfaceGrid sampleSurface(const SurfaceModel& s, const AreaTest& area, size_t threads) {
  SurfaceGrid grid;
  if (area.empty()) return grid;
  const double w = area.x1 - area.x0, h = area.y1 - area.y0;
  grid.g = std::max(s.gridMm, std::sqrt(std::max(w * h, 0.0) / kMostNodes));
  grid.x0 = area.x0 - grid.g;
  grid.y0 = area.y0 - grid.g;
  grid.nx = static_cast<int>(std::ceil(w / grid.g)) + 3;
  grid.ny = static_cast<int>(std::ceil(h / grid.g)) + 3;
  const size_t nodes = static_cast<size_t>(grid.nx) * static_cast<size_t>(grid.ny);
  grid.z.assign(nodes, kNaN);
  grid.machining.assign(nodes, 0);
  grid.triangle.assign(nodes, -1);
  // The nodes in the area, then those just beyond it (a wall's foot lies where the area ends): these are dropped
  // on too, never machining (the cutter's centre stays in the area).
  std::vector<uint8_t>& inside = grid.inside;
  inside.assign(nodes, 0);
  onThreads(static_cast<size_t>(grid.ny), threads, [&](size_t row) {
    const int j = static_cast<int>(row);
    for (int i = 0; i < grid.nx; ++i) {
      const XY p = grid.point(i, j);
      if (!area.contains(p.x, p.y)) continue;
      const SurfaceModel::Rest r = s.rest(p.x, p.y);
      const size_t n = grid.at(i, j);
      inside[n] = 1;
      grid.z[n] = r.z;
      grid.machining[n] = r.machining ? 1 : 0;
      grid.triangle[n] = r.triangle;
    }
  });
  onThreads(static_cast<size_t>(grid.ny), threads, [&](size_t row) {
    const int j = static_cast<int>(row);
    for (int i = 0; i < grid.nx; ++i) {
      const size_t n = grid.at(i, j);
      if (inside[n]) continue;
      bool beside = false;
      for (int dj = -1; dj <= 1 && !beside; ++dj)
        for (int di = -1; di <= 1 && !beside; ++di) {
          const int ni = i + di, nj = j + dj;
          beside = ni >= 0 && nj >= 0 && ni < grid.nx && nj < grid.ny && inside[grid.at(ni, nj)];
        }
      if (!beside) continue;
      const XY p = grid.point(i, j);
      const SurfaceModel::Rest r = s.rest(p.x, p.y);
      grid.z[n] = r.z;
      grid.triangle[n] = r.triangle;
    }
  });
  return grid;
}

std::vector<Line2> isoLines(const SurfaceGrid& grid, const std::vector<double>& field, double level,
                            const std::function<XY(size_t a, size_t b, double t)>& cross) {
  std::vector<size_t> cells;
  for (int j = 0; j + 1 < grid.ny; ++j)
    for (int i = 0; i + 1 < grid.nx; ++i) cells.push_back(grid.at(i, j));
  std::vector<size_t> valid;
  for (size_t c : cells) {
    const int i = static_cast<int>(c % static_cast<size_t>(grid.nx)),
              j = static_cast<int>(c / static_cast<size_t>(grid.nx));
    if (!std::isnan(field[grid.at(i, j)]) && !std::isnan(field[grid.at(i + 1, j)]) &&
        !std::isnan(field[grid.at(i + 1, j + 1)]) && !std::isnan(field[grid.at(i, j + 1)]))
      valid.push_back(c);
  }
  return traceLevel(grid, field, level, valid, cross);
}

std::vector<double> surfaceDistances(const SurfaceGrid& grid, const std::vector<SourcePoint>& from) {
  std::vector<double> dist(grid.z.size(), kInf);
  std::vector<cutter::Point> nearest(grid.z.size());
  auto lengthTo = [&](size_t n, const cutter::Point& src) {
    const XY p = grid.point(static_cast<int>(n % static_cast<size_t>(grid.nx)),
                            static_cast<int>(n / static_cast<size_t>(grid.nx)));
    const double dx = p.x - src.x, dy = p.y - src.y, dz = grid.z[n] - src.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  using Item = std::pair<double, size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (const auto& f : from) {
    if (!grid.machining[f.node]) continue;
    const double d = lengthTo(f.node, f.at);
    if (d < dist[f.node]) {
      dist[f.node] = d;
      nearest[f.node] = f.at;
      queue.push({d, f.node});
    }
  }
  static const int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  while (!queue.empty()) {
    const auto [d, n] = queue.top();
    queue.pop();
    if (d > dist[n]) continue;
    const int i = static_cast<int>(n % static_cast<size_t>(grid.nx)),
              j = static_cast<int>(n / static_cast<size_t>(grid.nx));
    for (const auto& step : kSteps) {
      const int ni = i + step[0], nj = j + step[1];
      if (ni < 0 || nj < 0 || ni >= grid.nx || nj >= grid.ny) continue;
      const size_t m = grid.at(ni, nj);
      if (!grid.machining[m]) continue;
      // The neighbour takes this node's nearest point when it is nearer it than what it holds.
      const double next = lengthTo(m, nearest[n]);
      if (next < dist[m]) {
        dist[m] = next;
        nearest[m] = nearest[n];
        queue.push({next, m});
      }
    }
  }
  return dist;
}

// ---- parallel

std::vector<Line2> parallelLines(const SurfaceModel& s) {
  const SurfaceJob& job = s.job;
  const double step = job.stepoverMm;
  if (!(step > 0) || job.region.empty()) return {};
  const double angle = job.passDirectionDeg * std::numbers::pi / 180.0;
  const double ux = std::cos(angle), uy = std::sin(angle);
  // Along the pass (u) and across it (v), mm.
  double umin = kInf, umax = -kInf, vmin = kInf, vmax = -kInf;
  for (const auto& path : job.region)
    for (const auto& p : path) {
      const double x = p.X / kUnitsPerMm, y = p.Y / kUnitsPerMm;
      const double u = x * ux + y * uy, v = -x * uy + y * ux;
      umin = std::min(umin, u), umax = std::max(umax, u), vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
  const double width = vmax - vmin;
  const int count = std::min(kMostPasses, static_cast<int>(std::floor(width / step)) + 1);
  // The lines spread evenly over the region, as far from its two sides.
  const double first = vmin + 0.5 * (width - (count - 1) * step);
  auto units = [](double v) { return static_cast<ClipperLib::cInt>(std::llround(v * kUnitsPerMm)); };
  Paths lines;
  for (int k = 0; k < count; ++k) {
    const double v = first + k * step;
    const double u0 = umin - 1, u1 = umax + 1;
    lines.push_back(
        {{units(u0 * ux - v * uy), units(u0 * uy + v * ux)}, {units(u1 * ux - v * uy), units(u1 * uy + v * ux)}});
  }
  ClipperLib::Clipper c;
  c.AddPaths(lines, ClipperLib::ptSubject, false);
  c.AddPaths(job.region, ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  Paths pieces;
  ClipperLib::OpenPathsFromPolyTree(tree, pieces);
  struct Piece {
    int line;
    double from;
    std::vector<XY> points;
  };
  std::vector<Piece> sorted;
  for (const auto& path : pieces) {
    if (path.size() < 2) continue;
    std::vector<XY> pts;
    for (const auto& p : path) pts.push_back({p.X / kUnitsPerMm, p.Y / kUnitsPerMm});
    auto along = [&](const XY& p) { return p.x * ux + p.y * uy; };
    if (along(pts.front()) > along(pts.back())) std::reverse(pts.begin(), pts.end());
    const double v = -pts.front().x * uy + pts.front().y * ux;
    sorted.push_back({static_cast<int>(std::lround((v - first) / step)), along(pts.front()), std::move(pts)});
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Piece& a, const Piece& b) { return a.line != b.line ? a.line < b.line : a.from < b.from; });
  std::vector<Line2> out;
  int row = -1, lastLine = std::numeric_limits<int>::min();
  size_t rowStart = 0;
  auto closeRow = [&] {
    // Both ways: every other row runs back, its pieces in the other order.
    if (job.bothWays && row % 2 == 1) {
      std::reverse(out.begin() + static_cast<std::ptrdiff_t>(rowStart), out.end());
      for (size_t i = rowStart; i < out.size(); ++i) std::reverse(out[i].points.begin(), out[i].points.end());
    }
  };
  for (auto& p : sorted) {
    if (p.line != lastLine) {
      if (row >= 0) closeRow();
      ++row;
      lastLine = p.line;
      rowStart = out.size();
    }
    Line2 l;
    l.points = std::move(p.points);
    out.push_back(std::move(l));
  }
  if (row >= 0) closeRow();
  return out;
}

// ---- scallop

std::vector<Line2> scallopLines(const SurfaceModel& s, const SurfaceGrid& grid) {
  const double step = s.job.stepoverMm;
  if (!(step > 0) || grid.z.empty()) return {};
  // The machined area's edge: where the region ends, its own edge; where the cutter leaves the machined faces,
  // half-way to the node beyond.
  std::vector<SourcePoint> edge;
  for (int j = 0; j < grid.ny; ++j)
    for (int i = 0; i < grid.nx; ++i) {
      const size_t n = grid.at(i, j);
      if (!grid.machining[n]) continue;
      const XY p = grid.point(i, j);
      for (const auto& d : {std::make_pair(1, 0), std::make_pair(-1, 0), std::make_pair(0, 1), std::make_pair(0, -1)}) {
        const int ni = i + d.first, nj = j + d.second;
        const bool outside = ni < 0 || nj < 0 || ni >= grid.nx || nj >= grid.ny || !grid.inside[grid.at(ni, nj)];
        if (outside) {
          const XY on = nearestOnEdge(s.region(), p.x, p.y, 2 * grid.g);
          edge.push_back({n, {on.x, on.y, grid.z[n]}});
        } else if (!grid.machining[grid.at(ni, nj)]) {
          edge.push_back({n, {p.x + 0.5 * d.first * grid.g, p.y + 0.5 * d.second * grid.g, grid.z[n]}});
        }
      }
    }
  const std::vector<double> dist = surfaceDistances(grid, edge);
  std::vector<double> field(dist.size(), kNaN);
  double farthest = 0;
  for (size_t n = 0; n < dist.size(); ++n)
    if (std::isfinite(dist[n])) field[n] = dist[n], farthest = std::max(farthest, dist[n]);
  // From half a stepover in from the edge, outside in.
  const int count = std::min(kMostPasses, static_cast<int>(std::ceil(farthest / step - 0.5)));
  field = extended(grid, extended(grid, field, grid.g), grid.g);
  std::vector<Line2> out;
  for (auto& level : traceLevels(grid, field, 0.5 * step, step, count, 1,
                                 [&](size_t a, size_t b, double t, int) { return interpolated(grid, a, b, t); }))
    for (auto& l : level) out.push_back(std::move(l));
  return out;
}

// ---- blend

std::vector<Line2> blendLines(const SurfaceModel& s, const SurfaceGrid& grid) {
  const double step = s.job.stepoverMm;
  if (!(step > 0) || grid.z.empty()) return {};
  const auto [railA, railB] = railsOf(s.job.driveArea);
  if (railA.empty() || railB.empty()) return {};
  const std::vector<double> da = surfaceDistances(grid, nodesNear(grid, railA));
  const std::vector<double> db = surfaceDistances(grid, nodesNear(grid, railB));
  std::vector<double> share(grid.z.size(), kNaN);
  double widest = 0;
  for (size_t n = 0; n < share.size(); ++n) {
    if (!std::isfinite(da[n]) || !std::isfinite(db[n]) || da[n] + db[n] <= 0) continue;
    share[n] = da[n] / (da[n] + db[n]);
    widest = std::max(widest, da[n] + db[n]);
  }
  // Passes no farther apart than the stepover where the rails lie farthest apart.
  const int count = std::clamp(static_cast<int>(std::ceil(widest / step)), 1, kMostPasses);
  share = extended(grid, extended(grid, share, widest > 0 ? grid.g / widest : 0.0), widest > 0 ? grid.g / widest : 0.0);
  std::vector<Line2> out;
  for (auto& level : traceLevels(grid, share, 0.5 / count, 1.0 / count, count, 1,
                                 [&](size_t a, size_t b, double t, int) { return interpolated(grid, a, b, t); }))
    for (auto& l : level) out.push_back(std::move(l));
  if (s.job.bothWays) alternate(out);
  return out;
}

// ---- contour

namespace {

// A point of a contour at its level: where the cutter at that height touches the surface from the side, and what
// holds it just beyond (whether that machines, and its slope).
struct ContourPoint {
  XY at;
  bool machining = false;
  double slopeDeg = 0;
};

// Between a point where the cutter rests at or below `level` and one where it rests above, the last point below,
// and what holds the cutter just beyond it.
ContourPoint crossing(const SurfaceModel& s, XY low, XY high, double level, SurfaceModel::Rest above) {
  // Where the rest's height crosses the level, found by false position, which a smooth rest meets in a few drops;
  // once one side is kept twice running (a step, as at a wall's foot, where false position crawls) by halving.
  level += kAtLevelMm;
  double fLow = s.rest(low.x, low.y).z - level, fHigh = above.z - level;
  int kept = 0;  // > 0: the low side moved that many times running; < 0: the high side
  for (int i = 0; i < 60 && std::hypot(high.x - low.x, high.y - low.y) > s.pathTol; ++i) {
    double t = 0.5;
    if (std::abs(kept) < 2 && fHigh - fLow > 0) t = std::clamp(-fLow / (fHigh - fLow), 0.05, 0.95);
    const XY at = lerp(low, high, t);
    const SurfaceModel::Rest r = s.rest(at.x, at.y);
    if (r.z <= level) {
      low = at;
      fLow = r.z - level;
      kept = kept > 0 ? kept + 1 : 1;
    } else {
      high = at;
      above = r;
      fHigh = r.z - level;
      kept = kept < 0 ? kept - 1 : -1;
    }
  }
  return {low, above.machining, s.slopeDeg(above)};
}

// The contour's points with each straight move between two of them kept off the surface: where the cutter at the
// move's middle would rest above the level, a crossing found across the move is put in.
void keepOff(const SurfaceModel& s, double level, const ContourPoint& a, const ContourPoint& b, int depth,
             std::vector<ContourPoint>& out) {
  if (depth >= 6) return;
  const XY mid = lerp(a.at, b.at, 0.5);
  const SurfaceModel::Rest r = s.rest(mid.x, mid.y);
  if (r.z <= level + s.pathTol) return;
  const double dx = b.at.x - a.at.x, dy = b.at.y - a.at.y, l = std::hypot(dx, dy);
  if (l <= 1e-9) return;
  const XY across{-dy / l, dx / l};
  for (double reach = s.gridMm / 8; reach <= 2 * s.gridMm; reach *= 2)
    for (double side : {1.0, -1.0}) {
      const XY probe{mid.x + side * reach * across.x, mid.y + side * reach * across.y};
      if (s.rest(probe.x, probe.y).z > level + kAtLevelMm) continue;
      const ContourPoint m = crossing(s, probe, mid, level, r);
      keepOff(s, level, a, m, depth + 1, out);
      out.push_back(m);
      keepOff(s, level, m, b, depth + 1, out);
      return;
    }
}

}  // namespace

ContourPasses contourPasses(const SurfaceModel& s, const SurfaceGrid& grid, size_t threads) {
  const SurfaceJob& job = s.job;
  ContourPasses out;
  if (!(job.stepdownMm > 0) || grid.z.empty()) return out;
  // From the top of the machined faces (or of where the cutter rests on them, whichever is higher) down to their
  // lowest point: a wall's levels run down its height although the cutter's rest steps from its top to its foot.
  double highest = -kInf, lowest = kInf;
  for (size_t n = 0; n < grid.z.size(); ++n)
    if (grid.machining[n]) highest = std::max(highest, grid.z[n]);
  for (int f = 0; f < s.roles.mesh->faceCount(); ++f)
    if (s.roles.roleOfFace[static_cast<size_t>(f)] == 0)
      for (uint32_t t : s.roles.mesh->trianglesOf(f))
        for (const auto& p : s.roles.mesh->triangles()[t].p)
          highest = std::max(highest, p.z), lowest = std::min(lowest, p.z);
  if (!(highest > lowest)) return out;
  const double from = std::min(job.top, highest);
  const double to = std::max(lowest, job.bottom);
  // Shallow areas take passes between the levels, as many as their slope needs for the shallow stepover.
  const int perLevel = job.machineShallow && job.shallowStepdownMm > 0
                           ? std::max(1, static_cast<int>(std::lround(job.stepdownMm / job.shallowStepdownMm)))
                           : 1;
  const double fine = job.stepdownMm / perLevel;
  const int count = std::min(kMostPasses, static_cast<int>(std::floor((from - to) / fine + 1e-9)));
  if (count <= 0) return out;
  // Levels from the top down: level k at from - (k + 1) · fine; traced as a field rising with k, the surface
  // turned upside down.
  std::vector<double> depth(grid.z.size(), kNaN);
  for (size_t n = 0; n < depth.size(); ++n)
    if (!std::isnan(grid.z[n])) depth[n] = from - grid.z[n];
  auto levelAt = [&](int k) { return from - (k + 1) * fine; };
  const auto nx = static_cast<size_t>(grid.nx);
  // What each level's crossings found, by grid edge (each level on one thread).
  std::vector<std::unordered_map<size_t, ContourPoint>> found(static_cast<size_t>(count));
  const auto lines =
      traceLevels(grid, depth, fine - kAtLevelMm, fine, count, threads, [&](size_t a, size_t b, double, int k) {
        const double level = levelAt(k);
        const XY pa = grid.point(static_cast<int>(a % nx), static_cast<int>(a / nx));
        const XY pb = grid.point(static_cast<int>(b % nx), static_cast<int>(b / nx));
        const bool aLow = grid.z[a] <= level + kAtLevelMm;
        const size_t high = aLow ? b : a;
        const SurfaceModel::Rest above{grid.z[high], grid.machining[high] != 0, grid.triangle[high]};
        const ContourPoint p = crossing(s, aLow ? pa : pb, aLow ? pb : pa, level, above);
        found[static_cast<size_t>(k)].emplace(b == a + 1 ? 2 * a : 2 * a + 1, p);
        return p.at;
      });

  auto kept = [&](const ContourPoint& p, int k) {
    if (!p.machining) return false;
    if (job.slopeConfined && (p.slopeDeg < job.slopeFromDeg - 1e-9 || p.slopeDeg > job.slopeToDeg + 1e-9)) return false;
    if ((k + 1) % perLevel == 0) return true;  // a level of its own
    if (p.slopeDeg >= kSteepDeg) return false;
    // Between the levels, shallow ground gets a pass as often as its slope needs for the shallow stepover.
    const double wanted =
        std::clamp(job.stepoverMm * std::tan(p.slopeDeg * std::numbers::pi / 180.0), fine, job.stepdownMm);
    const int every = std::max(1, static_cast<int>(std::lround(wanted / fine)));
    return (k + 1) % every == 0;
  };
  std::vector<std::vector<std::vector<PathPoint>>> passesAt(lines.size());
  onThreads(lines.size(), threads, [&](size_t k) {
    const double level = levelAt(static_cast<int>(k));
    for (const Line2& line : lines[k]) {
      // The line's points with what holds the cutter there, as their crossings found it.
      std::vector<ContourPoint> points;
      for (size_t e : line.edges) points.push_back(found[k].at(e));
      std::vector<ContourPoint> dense{points.front()};
      const size_t moves = line.closed ? points.size() : points.size() - 1;
      for (size_t i = 0; i < moves; ++i) {
        const ContourPoint& b = points[(i + 1) % points.size()];
        keepOff(s, level, dense.back(), b, 0, dense);
        dense.push_back(b);
      }
      std::vector<PathPoint> run;
      auto flush = [&] {
        if (run.size() > 1) passesAt[k].push_back(std::move(run));
        run.clear();
      };
      for (const auto& p : dense) {
        if (kept(p, static_cast<int>(k)))
          run.push_back({p.at.x, p.at.y, level});
        else
          flush();
      }
      flush();
    }
  });
  for (size_t k = 0; k < passesAt.size(); ++k) {
    if (!passesAt[k].empty() && (static_cast<int>(k) + 1) % perLevel == 0) ++out.levels;
    for (auto& p : passesAt[k]) out.passes.push_back(std::move(p));
  }
  return out;
}

}  // namespace sim::toolpath
