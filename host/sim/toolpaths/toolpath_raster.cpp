// Fields over a window of the stock grid: distance transforms, region fill, disc minimum, iso-lines.
#include "host/sim/toolpaths/toolpath_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim::toolpath::raster {

namespace {

constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

// The lowest of a row within `half` samples either side (van Herk and Gil-Werman: two passes per block).
void rowLowest(const float* a, int n, int half, float* out, std::vector<float>& g, std::vector<float>& h) {
  const int k = 2 * half + 1, m = n + 2 * half;
  // Every block writes all of its own samples.
  g.resize(static_cast<size_t>(m));
  h.resize(static_cast<size_t>(m));
  auto padded = [&](int x) { return x >= half && x < half + n ? a[x - half] : kFar; };
  for (int b = 0; b < m; b += k) {
    const int e = std::min(m, b + k);
    g[static_cast<size_t>(b)] = padded(b);
    for (int x = b + 1; x < e; ++x) g[static_cast<size_t>(x)] = std::min(g[static_cast<size_t>(x) - 1], padded(x));
    h[static_cast<size_t>(e) - 1] = padded(e - 1);
    for (int x = e - 2; x >= b; --x) h[static_cast<size_t>(x)] = std::min(h[static_cast<size_t>(x) + 1], padded(x));
  }
  for (int i = 0; i < n; ++i) {
    const int last = std::min(m - 1, i + k - 1);
    out[i] = std::min(h[static_cast<size_t>(i)], g[static_cast<size_t>(last)]);
  }
}

}  // namespace

Field distanceTo(const Window& w, const Mask& of) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const size_t nx = static_cast<size_t>(w.nx);
  // Kept per thread: the levels of a roughing ask for many fields of one size.
  thread_local std::vector<int32_t> g;
  thread_local std::vector<int> v;
  thread_local std::vector<double> z, fv;
  // Down the columns first, row by row (Meijster's first phase): the distance in cells to the nearest cell of
  // `of` above or below in the same column (kNone stays kNone past the min).
  g.resize(w.size());
  for (int j = 0; j < w.ny; ++j) {
    int32_t* row = &g[w.at(0, j)];
    const uint8_t* m = &of[w.at(0, j)];
    if (j == 0) {
      for (size_t i = 0; i < nx; ++i) row[i] = m[i] ? 0 : kNone;
    } else {
      const int32_t* up = row - nx;
      for (size_t i = 0; i < nx; ++i) row[i] = m[i] ? 0 : std::min(up[i], kNone - 1) + 1;
    }
  }
  for (int j = w.ny - 2; j >= 0; --j) {
    int32_t* row = &g[w.at(0, j)];
    const int32_t* down = row + nx;
    for (size_t i = 0; i < nx; ++i) row[i] = std::min(row[i], std::min(down[i], kNone - 1) + 1);
  }
  // Then along each row: the squared distance (in cells) from each cell to the nearest (p, g[p]) of the cells that
  // have one, the lower envelope of the parabolas (q - p)² + g[p]² (Felzenszwalb and Huttenlocher): v the
  // parabolas on the envelope, fv their g[p]² + p², z where each begins. The result is the exact least integer.
  Field out(w.size());
  v.resize(nx);
  fv.resize(nx);
  z.resize(nx + 1);
  const float h = static_cast<float>(w.h);
  for (int j = 0; j < w.ny; ++j) {
    const int32_t* gr = &g[w.at(0, j)];
    float* o = &out[w.at(0, j)];
    int k = -1;
    for (int q = 0; q < w.nx; ++q) {
      const int32_t gq = gr[q];
      if (gq == kNone) continue;
      const double fq = static_cast<double>(gq) * gq + static_cast<double>(q) * q;
      double s = -kInf;
      while (k >= 0) {
        s = (fq - fv[static_cast<size_t>(k)]) / (2.0 * (q - v[static_cast<size_t>(k)]));
        if (s > z[static_cast<size_t>(k)]) break;
        --k;
      }
      ++k;
      v[static_cast<size_t>(k)] = q;
      fv[static_cast<size_t>(k)] = fq;
      z[static_cast<size_t>(k)] = k == 0 ? -kInf : s;
    }
    if (k < 0) {
      std::fill(o, o + nx, kFar);
      continue;
    }
    z[static_cast<size_t>(k) + 1] = kInf;
    int at = 0;
    for (int q = 0; q < w.nx; ++q) {
      while (z[static_cast<size_t>(at) + 1] < q) ++at;
      const int p = v[static_cast<size_t>(at)];
      o[q] = std::sqrt(static_cast<float>((q - p) * (q - p) + gr[p] * gr[p])) * h;
    }
  }
  return out;
}

Mask fartherThan(const Window& w, const Mask& of, double r) {
  // The distances a field can hold are those of whole squared cells: the greatest of them not farther than r
  // (-1 when every one is, 0 r itself), found with the field's own rounding.
  const float h = static_cast<float>(w.h);
  auto distance = [&](int32_t squared) { return std::sqrt(static_cast<float>(squared)) * h; };
  // A disc of a few cells is looked at cell by cell; a wider one costs less as the whole field.
  constexpr int32_t kFewCells = 4;
  int32_t within = -1;
  while (within <= kFewCells && !(distance(within + 1) > r)) ++within;
  Mask out(w.size(), 1);
  if (within > kFewCells) {
    const Field d = distanceTo(w, of);
    for (size_t c = 0; c < out.size(); ++c) out[c] = d[c] > r;
    return out;
  }
  if (within < 0) return out;
  std::vector<std::pair<int, int>> disc;
  for (int dj = -2; dj <= 2; ++dj)
    for (int di = -2; di <= 2; ++di)
      if (di * di + dj * dj <= within) disc.emplace_back(di, dj);
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i)
      for (const auto& [di, dj] : disc) {
        const int a = i + di, b = j + dj;
        if (a >= 0 && b >= 0 && a < w.nx && b < w.ny && of[w.at(a, b)]) {
          out[w.at(i, j)] = 0;
          break;
        }
      }
  return out;
}

Mask inside(const Window& w, const Paths& region) {
  Mask out(w.size(), 0);
  struct Edge {
    double y0, y1, x0, slope;
  };
  std::vector<Edge> edges;
  for (const auto& path : region)
    for (size_t k = 0; k < path.size(); ++k) {
      const auto& p = path[k];
      const auto& q = path[(k + 1) % path.size()];
      if (p.Y == q.Y) continue;
      const double py = p.Y / kUnitsPerMm, qy = q.Y / kUnitsPerMm, px = p.X / kUnitsPerMm, qx = q.X / kUnitsPerMm;
      const bool up = py < qy;
      edges.push_back({up ? py : qy, up ? qy : py, up ? px : qx, (qx - px) / (qy - py)});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<size_t> active;
  std::vector<double> xs;
  size_t next = 0;
  for (int j = 0; j < w.ny; ++j) {
    const double y = w.y(j);
    while (next < edges.size() && edges[next].y0 <= y) active.push_back(next++);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t e) { return edges[e].y1 <= y; }),
                 active.end());
    xs.clear();
    for (size_t e : active) xs.push_back(edges[e].x0 + (y - edges[e].y0) * edges[e].slope);
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const int i0 = std::max(0, static_cast<int>(std::ceil((xs[k] - w.x0) / w.h - 0.5)));
      const int i1 = std::min(w.nx - 1, static_cast<int>(std::ceil((xs[k + 1] - w.x0) / w.h - 0.5)) - 1);
      for (int i = i0; i <= i1; ++i) out[w.at(i, j)] = 1;
    }
  }
  return out;
}

Field lowestWithin(const Window& w, const Field& v, double r) {
  Field out(w.size(), kFar), row(static_cast<size_t>(w.nx));
  std::vector<float> g, h;
  const double rr = r / w.h;
  const int n = static_cast<int>(std::floor(rr));
  // The disc's rows by their half width, which falls as the row moves off the centre: the rows of one width share
  // each row's lowest values.
  std::vector<std::pair<int, std::vector<int>>> byHalf;
  for (int dy = 0; dy <= n; ++dy) {
    const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, rr * rr - static_cast<double>(dy) * dy))));
    if (byHalf.empty() || byHalf.back().first != half) byHalf.push_back({half, {}});
    byHalf.back().second.push_back(dy);
  }
  for (const auto& [half, dys] : byHalf)
    for (int j = 0; j < w.ny; ++j) {
      rowLowest(&v[w.at(0, j)], w.nx, half, row.data(), g, h);
      for (int dy : dys)
        for (int s : {j - dy, j + dy}) {
          if (s < 0 || s >= w.ny || (dy == 0 && s != j)) continue;
          float* o = &out[w.at(0, s)];
          for (int i = 0; i < w.nx; ++i) o[i] = std::min(o[i], row[static_cast<size_t>(i)]);
          if (dy == 0) break;
        }
    }
  return out;
}

namespace {

struct Crossing {
  uint64_t edge;
  double x, y;
  double g;  // the clipping field there
  bool keep;
};
// A piece of a line through one cell square: the two edges it crosses (edges are named as in isoLines).
struct Piece {
  uint64_t a, b;
};

// The pieces that cross each edge of the cells, up to two: the first, and the last after it (-1 while none). An
// open-addressed table: a level's lines have some thousands of crossings, each looked up a few times.
class EdgePieces {
 public:
  explicit EdgePieces(size_t count) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    mask_ = capacity - 1;
    keys_.assign(capacity, kEmpty);
    pieces_.resize(capacity);
  }
  void add(uint64_t edge, int piece) {
    const size_t s = slot(edge);
    if (keys_[s] == kEmpty) {
      keys_[s] = edge;
      pieces_[s] = {piece, -1};
    } else {
      pieces_[s].second = piece;
    }
  }
  // An edge that was added.
  const std::pair<int, int>& of(uint64_t edge) const { return pieces_[slot(edge)]; }

 private:
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();
  size_t slot(uint64_t edge) const {
    size_t s = static_cast<size_t>((edge * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
    while (keys_[s] != kEmpty && keys_[s] != edge) s = (s + 1) & mask_;
    return s;
  }
  size_t mask_ = 0;
  std::vector<uint64_t> keys_;
  std::vector<std::pair<int, int>> pieces_;
};

}  // namespace

std::vector<Line> isoLines(const Window& w, const Field& f, double first, double step, const Field& clip,
                           double clipBelow) {
  std::vector<std::vector<Piece>> byLevel;
  if (!(step > 0) || w.nx < 2 || w.ny < 2) return {};
  const uint64_t nx = static_cast<uint64_t>(w.nx);
  auto hEdge = [&](int i, int j) { return 2 * (static_cast<uint64_t>(j) * nx + static_cast<uint64_t>(i)); };
  auto vEdge = [&](int i, int j) { return hEdge(i, j) + 1; };
  for (int j = 0; j + 1 < w.ny; ++j) {
    for (int i = 0; i + 1 < w.nx; ++i) {
      const size_t ia = w.at(i, j), ib = w.at(i + 1, j), ic = w.at(i + 1, j + 1), id = w.at(i, j + 1);
      const float fa = f[ia], fb = f[ib], fc = f[ic], fd = f[id];
      const float lo = std::min({fa, fb, fc, fd}), hi = std::max({fa, fb, fc, fd});
      if (hi >= kFar || !(hi > lo)) continue;
      // The levels k >= 0 with lo <= first + k step <= hi: none below the first; a quotient at or above 0 truncates
      // to its floor.
      if (hi < first) continue;
      const int k1 = static_cast<int>((hi - first) / step);
      const double above = (lo - first) / step;
      int k0 = 0;
      if (above > 0) {
        k0 = static_cast<int>(above);
        if (k0 < above) ++k0;
      }
      for (int k = k0; k <= k1; ++k) {
        const double v = first + k * step;
        const int bits = (fa >= v ? 1 : 0) | (fb >= v ? 2 : 0) | (fc >= v ? 4 : 0) | (fd >= v ? 8 : 0);
        if (bits == 0 || bits == 15) continue;
        // 0 bottom (a-b), 1 right (b-c), 2 top (d-c), 3 left (a-d)
        const uint64_t edges[4] = {hEdge(i, j), vEdge(i + 1, j), hEdge(i, j + 1), vEdge(i, j)};
        if (static_cast<size_t>(k) >= byLevel.size()) byLevel.resize(static_cast<size_t>(k) + 1);
        auto& out = byLevel[static_cast<size_t>(k)];
        auto seg = [&](int e1, int e2) { out.push_back({edges[e1], edges[e2]}); };
        const bool centreAbove = (static_cast<double>(fa) + fb + fc + fd) / 4 >= v;
        switch (bits) {
          case 1:
          case 14:
            seg(3, 0);
            break;
          case 2:
          case 13:
            seg(0, 1);
            break;
          case 3:
          case 12:
            seg(3, 1);
            break;
          case 4:
          case 11:
            seg(1, 2);
            break;
          case 6:
          case 9:
            seg(0, 2);
            break;
          case 7:
          case 8:
            seg(3, 2);
            break;
          case 5:
            if (centreAbove)
              seg(0, 1), seg(2, 3);
            else
              seg(3, 0), seg(1, 2);
            break;
          case 10:
            if (centreAbove)
              seg(3, 0), seg(1, 2);
            else
              seg(0, 1), seg(2, 3);
            break;
          default:
            break;
        }
      }
    }
  }

  std::vector<Line> lines;
  for (size_t k = 0; k < byLevel.size(); ++k) {
    const auto& pieces = byLevel[k];
    const double v = first + static_cast<double>(k) * step;
    EdgePieces at(pieces.size() * 2);
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p) {
      at.add(pieces[static_cast<size_t>(p)].a, p);
      at.add(pieces[static_cast<size_t>(p)].b, p);
    }
    // Where the line crosses an edge: the same numbers from either square the edge bounds.
    auto cross = [&](uint64_t e) {
      const int i = static_cast<int>((e / 2) % nx), j = static_cast<int>((e / 2) / nx);
      const bool along = (e & 1) == 0;  // an edge along X, else along Y
      const size_t p = w.at(i, j), q = along ? w.at(i + 1, j) : w.at(i, j + 1);
      const double px = w.x(i), py = w.y(j), qx = along ? w.x(i + 1) : px, qy = along ? py : w.y(j + 1);
      const double t = (v - f[p]) / (static_cast<double>(f[q]) - f[p]);
      const double g = clip[p] + t * (static_cast<double>(clip[q]) - clip[p]);
      return Crossing{e, px + t * (qx - px), py + t * (qy - py), g, clip[p] < kFar && clip[q] < kFar && g < clipBelow};
    };
    std::vector<uint8_t> used(pieces.size(), 0);
    auto other = [&](uint64_t edge, int p) {
      const auto& e = at.of(edge);
      return e.first == p ? e.second : e.first;
    };
    // Open chains from their ends first, then the closed loops.
    auto walk = [&](int start, bool fromA) {
      std::vector<Crossing> chain;
      int p = start;
      uint64_t from = fromA ? pieces[static_cast<size_t>(p)].a : pieces[static_cast<size_t>(p)].b;
      chain.push_back(cross(from));
      bool closed = false;
      while (p >= 0 && !used[static_cast<size_t>(p)]) {
        used[static_cast<size_t>(p)] = 1;
        const Piece& pc = pieces[static_cast<size_t>(p)];
        const uint64_t to = pc.a == from ? pc.b : pc.a;
        chain.push_back(cross(to));
        from = to;
        p = other(to, p);
        if (p == start) closed = true;
      }
      // Kept runs of the chain; a closed chain is read from a point it does not keep, so that no run is cut at
      // its seam.
      size_t n = chain.size(), offset = 0;
      if (closed) {
        n -= 1;  // the last repeats the first
        while (offset < n && chain[offset].keep) ++offset;
        if (offset == n) {
          Line l{static_cast<int>(k), {}};
          for (size_t q = 0; q <= n; ++q) l.points.emplace_back(chain[q % n].x, chain[q % n].y);
          lines.push_back(std::move(l));
          return;
        }
      }
      Line run{static_cast<int>(k), {}};
      const size_t count = closed ? n + 1 : n;
      const Crossing* last = nullptr;
      // Where a run starts or ends between two crossings, it ends where the clipping field reaches its limit.
      auto between = [&](const Crossing& a, const Crossing& b) {
        const double t = std::isfinite(a.g) && std::isfinite(b.g) && a.g != b.g
                             ? std::clamp((clipBelow - a.g) / (b.g - a.g), 0.0, 1.0)
                             : 0.5;
        return std::make_pair(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
      };
      for (size_t q = 0; q < count; ++q) {
        const Crossing& c = chain[(q + offset) % (closed ? n : chain.size())];
        if (c.keep) {
          if (run.points.empty() && last) run.points.push_back(between(*last, c));
          run.points.emplace_back(c.x, c.y);
        } else {
          if (!run.points.empty() && last) run.points.push_back(between(*last, c));
          if (run.points.size() >= 2) lines.push_back(run);
          run.points.clear();
        }
        last = &c;
      }
      if (run.points.size() >= 2) lines.push_back(std::move(run));
    };
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p) {
      if (used[static_cast<size_t>(p)]) continue;
      const Piece& pc = pieces[static_cast<size_t>(p)];
      if (other(pc.a, p) < 0)
        walk(p, true);
      else if (other(pc.b, p) < 0)
        walk(p, false);
    }
    for (int p = 0; p < static_cast<int>(pieces.size()); ++p)
      if (!used[static_cast<size_t>(p)]) walk(p, true);
  }
  return lines;
}

double lengthMm(const Line& l) {
  double sum = 0;
  for (size_t k = 1; k < l.points.size(); ++k)
    sum += std::hypot(l.points[k].first - l.points[k - 1].first, l.points[k].second - l.points[k - 1].second);
  return sum;
}

}  // namespace sim::toolpath::raster
