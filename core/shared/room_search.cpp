#include "core/shared/room_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kelvane::core::room_search {

namespace {

// No tool is this narrow (cm of radius).
constexpr double kNoRoom = 0.001;
// Segments per leaf of the tree: below this, measuring them all costs less than looking at more boxes.
constexpr uint32_t kLeafSegments = 4;
// Coordinates beyond this (or not finite) are measured plainly: the bounds below assume that no square overflows.
constexpr double kLargest = 1e100;
// The rounding of segment_distance_sq's projection moves the projected point off its segment by a few units in
// the last place of the largest coordinate involved (under 1e-15 of it); this allows a hundred times more.
constexpr double kSlack = 1e-13;
// And the rounding of the squares and sums, under 1e-15 of them, allowed ten times over.
constexpr double kRoundingOfSquares = 1e-14;
// Absolute room for squares that are subnormal, whose relative rounding is larger.
constexpr double kTiniest = 1e-300;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Inlined into the loops over a leaf's points (the compiler would keep it a call): the same operations in the same
// order, so the same double.
[[gnu::always_inline]] inline double segment_distance_sq(const PlanarPoint& p, const PlanarPoint& a,
                                                         const PlanarPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len_sq = dx * dx + dy * dy;
  double t = len_sq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// Whether a ray from p towards +X crosses the segment: the ray parity's test, in one place for both ways of
// measuring.
bool crosses_ray(const PlanarPoint& p, const PlanarPoint& a, const PlanarPoint& b) {
  return (a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x;
}

// Distance from the point to the region's boundary, positive inside and negative outside, measured against every
// segment of every ring: what the tree must give bit for bit, and what it gives where it would not be exact.
double plain_signed_distance(const Region& region, const PlanarPoint& p) {
  bool inside = false;
  double best = kInfinity;
  for (const auto& ring : region.rings) {
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const PlanarPoint& a = ring[i];
      const PlanarPoint& b = ring[j];
      if (crosses_ray(p, a, b)) inside = !inside;
      best = std::min(best, segment_distance_sq(p, a, b));
    }
  }
  const double d = std::sqrt(best);
  return inside ? d : -d;
}

}  // namespace

RegionSegments::RegionSegments(const Region& region) : region_(&region) {
  double largest = 0;
  bool finite = true;
  for (const auto& ring : region.rings) {
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      segments_.push_back({ring[i], ring[j]});
      finite = finite && std::isfinite(ring[i].x) && std::isfinite(ring[i].y);
      largest = std::max({largest, std::fabs(ring[i].x), std::fabs(ring[i].y)});
    }
  }
  if (!finite || largest > kLargest || segments_.size() >= std::numeric_limits<uint32_t>::max()) {
    segments_.clear();
    return;
  }
  slack_ = kSlack * largest;
  if (!segments_.empty()) {
    nodes_.reserve(2 * (segments_.size() / kLeafSegments + 1));
    build(0, static_cast<uint32_t>(segments_.size()));
  }
}

uint32_t RegionSegments::build(uint32_t begin, uint32_t end) {
  const auto at = static_cast<uint32_t>(nodes_.size());
  Node node{{kInfinity, kInfinity, -kInfinity, -kInfinity}, begin, end, 0, 0};
  Box& box = node.box;
  for (uint32_t s = begin; s < end; ++s)
    for (const PlanarPoint& q : {segments_[s].a, segments_[s].b}) {
      box.min_x = std::min(box.min_x, q.x), box.max_x = std::max(box.max_x, q.x);
      box.min_y = std::min(box.min_y, q.y), box.max_y = std::max(box.max_y, q.y);
    }
  nodes_.push_back(node);
  if (end - begin <= kLeafSegments) return at;
  // Halves by the segments' middles along the box's longer side. Which segment goes where changes no answer: the
  // nearest distance is a minimum and the parity a count, neither of which depends on the order.
  const bool along_x = box.max_x - box.min_x >= box.max_y - box.min_y;
  const uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(segments_.begin() + begin, segments_.begin() + middle, segments_.begin() + end,
                   [along_x](const Segment& s, const Segment& t) {
                     return along_x ? s.a.x + s.b.x < t.a.x + t.b.x : s.a.y + s.b.y < t.a.y + t.b.y;
                   });
  const uint32_t left = build(begin, middle);
  const uint32_t right = build(middle, end);
  nodes_[at].left = left;
  nodes_[at].right = right;
  return at;
}

// segment_distance_sq projects p onto the segment at some t in [0, 1]; the exact point of that t lies within the
// segment's box and so within the node's, and the rounded one strays from it by less than slack_ in each axis.
// The gap between the points' box and the node's (rounded by less than `slack`), less both slacks, is thus never
// more than |ex| (or |ey|) before their rounding for any of the points, and the factor and the absolute term take
// up the rounding of the squares and of their sum on both sides.
[[gnu::always_inline]] inline double RegionSegments::lower_bound_sq(const Node& node, const Box& points,
                                                                    double slack) const {
  const Box& box = node.box;
  const double gx = std::max(std::max(box.min_x - points.max_x, points.min_x - box.max_x) - slack, 0.0);
  const double gy = std::max(std::max(box.min_y - points.max_y, points.min_y - box.max_y) - slack, 0.0);
  return (gx * gx + gy * gy) * (1 - kRoundingOfSquares) - kTiniest;
}

template <size_t N>
std::array<double, N> RegionSegments::signed_distances(const std::array<PlanarPoint, N>& points) const {
  std::array<double, N> distances;
  Box around{kInfinity, kInfinity, -kInfinity, -kInfinity};
  double largest = 0;
  bool finite = true;
  for (const PlanarPoint& p : points) {
    around.min_x = std::min(around.min_x, p.x), around.max_x = std::max(around.max_x, p.x);
    around.min_y = std::min(around.min_y, p.y), around.max_y = std::max(around.max_y, p.y);
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
  }
  if (segments_.empty() || !finite || largest > kLargest) {
    for (size_t i = 0; i < N; ++i) distances[i] = plain_signed_distance(*region_, points[i]);
    return distances;
  }
  const double slack = slack_ + kSlack * 2 * largest;
  std::array<bool, N> inside{};
  std::array<double, N> best;
  best.fill(kInfinity);
  // Depth-first, the nearer child on top. A node is opened while it may hold a segment nearer to one of the points
  // than the nearest found for it so far, or one whose ray test may pass for one of them. Every segment of an
  // opened leaf is measured and tested for every point, each once: measuring more segments than needed leaves a
  // minimum as it is, and a test that cannot pass leaves the parity as it is.
  //
  // The ray test of a segment a-b passes only when exactly one of a.y and b.y is above p.y, that is when
  // min(a.y, b.y) <= p.y < max(a.y, b.y) (the region and p are finite here). Every end of a node's segments lies
  // within its box, so when p.y < min_y both ends of each are above p.y, and when p.y >= max_y neither is.
  //
  // Nor can it pass when p.x >= max_x + slack_. For a segment whose heights let the test go on, p.y - a.y has the
  // sign of b.y - a.y (which is not 0) and no larger a size, and rounding keeps both. The crossing computed,
  // a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y), thus adds to a.x the rounded b.x - a.x times a factor in
  // [0, 1], give or take three roundings: it is a.x or less when b.x < a.x, and otherwise b.x plus at most a few
  // units in the last place of the largest coordinate, under 1e-15 of it. It is never beyond max_x + slack_, and p,
  // not left of it, fails the test.
  //
  // A node that no point can pass a test in holds no segment that could flip a parity.
  struct Open {
    uint32_t node;
    double bound;
  };
  std::array<Open, 64> stack;  // the tree halves its segments at each level: it is never 32 levels deep
  size_t top = 0;
  stack[top++] = {0, lower_bound_sq(nodes_[0], around, slack)};
  while (top > 0) {
    const Open open = stack[--top];
    const Node& node = nodes_[open.node];
    const bool near = open.bound <= *std::max_element(best.begin(), best.end());
    bool across = false;
    for (size_t i = 0; i < N && !across; ++i)
      across = points[i].y >= node.box.min_y && points[i].y < node.box.max_y && points[i].x < node.box.max_x + slack_;
    if (!near && !across) continue;
    if (node.left == 0) {
      for (uint32_t s = node.begin; s < node.end; ++s) {
        const Segment& seg = segments_[s];
        if (across)
          for (size_t i = 0; i < N; ++i)
            if (crosses_ray(points[i], seg.a, seg.b)) inside[i] = !inside[i];
        if (near)
          for (size_t i = 0; i < N; ++i) {
            // As std::min(best, d) keeps it: a NaN never replaces the nearest.
            const double d = segment_distance_sq(points[i], seg.a, seg.b);
            if (d < best[i]) best[i] = d;
          }
      }
      continue;
    }
    Open first{node.left, lower_bound_sq(nodes_[node.left], around, slack)};
    Open second{node.right, lower_bound_sq(nodes_[node.right], around, slack)};
    if (second.bound < first.bound) std::swap(first, second);
    stack[top++] = second;
    stack[top++] = first;
  }
  for (size_t i = 0; i < N; ++i) {
    const double d = std::sqrt(best[i]);
    distances[i] = inside[i] ? d : -d;
  }
  return distances;
}

template std::array<double, 1> RegionSegments::signed_distances(const std::array<PlanarPoint, 1>&) const;
template std::array<double, 4> RegionSegments::signed_distances(const std::array<PlanarPoint, 4>&) const;

namespace {

struct Cell {
  PlanarPoint centre;
  double half = 0;      // half the cell's side
  double distance = 0;  // at the centre
  double bound = 0;     // the most any point of the cell can have
  uint32_t level = 0;   // how many times the cells were split down to this one
  Cell(PlanarPoint c, double h, double d, uint32_t l = 0)
      : centre(c), half(h), distance(d), bound(distance + h * std::sqrt(2.0)), level(l) {}
};

// The cells waiting to be split, the highest bound first. This is std::priority_queue's heap over the cells, which
// compares their bounds alone, run on the bounds and where each cell is kept, so that a step of the heap moves 16
// bytes: the same comparisons leave the entries in the same order, ties included. The cells of a level share
// their size, kept once: each half of the one above, as the search has always halved it.
//
// Most cells are pushed already past splitting: their bound is within the precision of the best distance found
// (or no tool fits them), which can only grow, so the search ends on the first of them that comes to the top.
// Their entries stay in the heap, where they take part in its order, but only their parent's centre is kept: the
// one that ends the search is placed and measured again, by the same sums, to the same bits.
class CellQueue {
 public:
  CellQueue(const RegionSegments& segments, double top_half) : segments_(segments), halves_{top_half} {}
  bool empty() const { return heap_.empty(); }
  // Half the side of the cells split `level` times.
  double half(uint32_t level) {
    while (halves_.size() <= level) halves_.push_back(halves_.back() / 2);
    return halves_[level];
  }
  void push(const Cell& cell) {
    uint32_t slot = 0;
    if (free_.empty()) {
      if (cells_.size() >= std::numeric_limits<uint32_t>::max()) throw std::length_error("too many cells");
      slot = static_cast<uint32_t>(cells_.size());
      cells_.push_back({cell.centre, cell.distance});
    } else {
      slot = free_.back();
      free_.pop_back();
      cells_[slot] = {cell.centre, cell.distance};
    }
    push_entry({cell.bound, slot, cell.level});
  }
  // The four quarters of a cell at `centre`, in the order quarter_at gives them; those that are `last` will never be
  // split.
  void push_quarters(PlanarPoint centre, const std::array<Cell, 4>& quarters, const std::array<bool, 4>& last) {
    uint32_t group = 0;
    if (std::find(last.begin(), last.end(), true) != last.end()) {
      if (parents_.size() >= kMostParents) throw std::length_error("too many cells");
      group = static_cast<uint32_t>(parents_.size());
      parents_.push_back(centre);
    }
    for (uint32_t k = 0; k < 4; ++k) {
      if (last[k])
        push_entry({quarters[k].bound, 4 * group + k, quarters[k].level | kLast});
      else
        push(quarters[k]);
    }
  }
  Cell pop() {
    std::pop_heap(heap_.begin(), heap_.end(), Lower{});
    const Entry entry = heap_.back();
    heap_.pop_back();
    if (entry.level & kLast) {
      const uint32_t level = entry.level & ~kLast;
      const PlanarPoint centre = quarter_at(parents_[entry.slot / 4], halves_[level], entry.slot % 4);
      return Cell(centre, halves_[level], segments_.signed_distance(centre), level);
    }
    free_.push_back(entry.slot);
    const Kept& kept = cells_[entry.slot];
    return Cell(kept.centre, halves_[entry.level], kept.distance, entry.level);
  }
  // The centre of quarter k of the cell at `centre` whose quarters are `q` across by half.
  static PlanarPoint quarter_at(PlanarPoint centre, double q, uint32_t k) {
    return {centre.x + (k < 2 ? -q : q), centre.y + (k % 2 == 0 ? -q : q)};
  }

 private:
  static constexpr uint32_t kLast = 1u << 31;  // in an entry's level: a cell that will never be split
  static constexpr size_t kMostParents = std::numeric_limits<uint32_t>::max() / 4;
  struct Entry {
    double bound;
    uint32_t slot;   // in cells_, or for the last ones 4 times their place in parents_ plus the quarter
    uint32_t level;  // and kLast
  };
  struct Lower {
    bool operator()(const Entry& a, const Entry& b) const { return a.bound < b.bound; }
  };
  struct Kept {
    PlanarPoint centre;
    double distance;
  };
  void push_entry(const Entry& entry) {
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), Lower{});
  }

  const RegionSegments& segments_;
  std::vector<double> halves_;
  std::vector<Entry> heap_;
  std::vector<Kept> cells_;
  std::vector<uint32_t> free_;
  std::vector<PlanarPoint> parents_;
};

}  // namespace

InscribedCircle search_inscribed_circle(const Region& region, double precision) {
  double min_x = kInfinity, min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  size_t points = 0;
  for (const auto& ring : region.rings) {
    if (ring.size() < 3) continue;
    for (const auto& p : ring) {
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
      ++points;
    }
  }
  const double side = std::min(max_x - min_x, max_y - min_y);
  if (points < 3 || !(side > 0)) return {};
  Region usable;
  for (const auto& ring : region.rings)
    if (ring.size() >= 3) usable.rings.push_back(ring);
  const RegionSegments segments(usable);
  const auto cell_at = [&](PlanarPoint c, double h) { return Cell(c, h, segments.signed_distance(c)); };

  // The pole of inaccessibility: cells split while they may still hold a point deeper than the best found.
  const double h = side / 2;
  CellQueue cells(segments, h);
  for (double x = min_x; x < max_x; x += side)
    for (double y = min_y; y < max_y; y += side) cells.push(cell_at(PlanarPoint{x + h, y + h}, h));
  Cell best = cell_at(PlanarPoint{(min_x + max_x) / 2, (min_y + max_y) / 2}, 0);
  // Whether a cell's bound leaves no point of it deeper than the best by more than the precision: the search ends
  // on it. The best found only grows, and so does what it takes away from a bound.
  const auto past_splitting = [&](const Cell& cell) {
    // Rooms too small for any tool are not told apart: a sliver's cells would otherwise divide without end.
    return cell.bound - best.distance <= precision || cell.bound <= kNoRoom;
  };
  while (!cells.empty()) {
    const Cell cell = cells.pop();
    if (cell.distance > best.distance) best = cell;
    if (past_splitting(cell)) break;
    const uint32_t level = cell.level + 1;
    const double q = cells.half(level);
    std::array<PlanarPoint, 4> centres;
    for (uint32_t k = 0; k < 4; ++k) centres[k] = CellQueue::quarter_at(cell.centre, q, k);
    const std::array<double, 4> distances = segments.signed_distances(centres);
    const std::array<Cell, 4> quarters{
        Cell(centres[0], q, distances[0], level), Cell(centres[1], q, distances[1], level),
        Cell(centres[2], q, distances[2], level), Cell(centres[3], q, distances[3], level)};
    std::array<bool, 4> last;
    for (uint32_t k = 0; k < 4; ++k) last[k] = past_splitting(quarters[k]);
    cells.push_quarters(cell.centre, quarters, last);
  }
  if (best.distance <= 0) return {};
  return {best.centre.x, best.centre.y, best.distance};
}

InscribedCircle KeptCircles::find(const Region& region, double precision) {
  const uint64_t key = key_(region, precision);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [first, last] = kept_.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (it->second.precision == precision && same(it->second.region, region)) return it->second.circle;
  }
  const InscribedCircle circle = search_inscribed_circle(region, precision);
  std::lock_guard<std::mutex> lock(mutex_);
  // A run measures a few hundred selections; past the bound the oldest answers are not worth their memory.
  if (kept_.size() >= kMostKept) kept_.clear();
  kept_.emplace(key, Kept{region, precision, circle});
  return circle;
}

namespace {

uint64_t mix(uint64_t h, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

}  // namespace

uint64_t KeptCircles::key_of(const Region& region, double precision) {
  uint64_t h = mix(region.rings.size(), precision);
  for (const auto& ring : region.rings) {
    h = mix(h, static_cast<double>(ring.size()));
    for (const auto& p : ring) h = mix(mix(h, p.x), p.y);
  }
  return h;
}

bool KeptCircles::same(const Region& a, const Region& b) {
  if (a.rings.size() != b.rings.size()) return false;
  for (size_t r = 0; r < a.rings.size(); ++r) {
    const Ring& ra = a.rings[r];
    const Ring& rb = b.rings[r];
    if (ra.size() != rb.size()) return false;
    if (!ra.empty() && std::memcmp(ra.data(), rb.data(), ra.size() * sizeof(PlanarPoint)) != 0) return false;
  }
  return true;
}

}  // namespace kelvane::core::room_search
