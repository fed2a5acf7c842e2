#include "core/shared/room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <queue>
#include <unordered_map>

#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Faces beside an inner loop that stay this close below its rim (cm) open downward: the host's own margin.
constexpr double kBelowRim = 2 * HOST_CHORD_CM;
// No tool is this narrow (cm of radius).
constexpr double kNoRoom = 0.001;

double segment_distance_sq(const PlanarPoint& p, const PlanarPoint& a, const PlanarPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len_sq = dx * dx + dy * dy;
  double t = len_sq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

// Distance from the point to the region's boundary: positive inside, negative outside.
double signed_distance(const Region& region, const PlanarPoint& p) {
  bool inside = false;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& ring : region.rings) {
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const PlanarPoint& a = ring[i];
      const PlanarPoint& b = ring[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
      best = std::min(best, segment_distance_sq(p, a, b));
    }
  }
  const double d = std::sqrt(best);
  return inside ? d : -d;
}

struct Cell {
  PlanarPoint centre;
  double half = 0;      // half the cell's side
  double distance = 0;  // at the centre
  double bound = 0;     // the most any point of the cell can have
  Cell(const Region& region, PlanarPoint c, double h)
      : centre(c), half(h), distance(signed_distance(region, c)), bound(distance + h * std::sqrt(2.0)) {}
  bool operator<(const Cell& o) const { return bound < o.bound; }
};

host::Point3D in_setup(const host::Point3D& p, const host::Matrix3D& pt_transform) {
  host::Point3D q = p.copy();
  q.transformBy(pt_transform);
  return q;
}

// The loop's ring and the height of its highest point in setup Z.
std::optional<std::pair<Ring, double>> ring_and_top(const host::Ptr<host::BRepLoop>& loop,
                                                    const host::Matrix3D& pt_transform) {
  Ring ring;
  double top = -std::numeric_limits<double>::infinity();
  for (const auto& co : loop->coEdges()) {
    std::vector<host::Point3D> strokes;
    if (!evaluator_of(edge_of(co))->getStrokes(HOST_CHORD_CM, strokes)) return std::nullopt;
    if (co->isOpposedToEdge()) std::reverse(strokes.begin(), strokes.end());
    for (const auto& p : strokes) {
      const host::Point3D q = in_setup(p, pt_transform);
      top = std::max(top, q.z);
      ring.push_back({q.x, q.y});
    }
  }
  return std::make_pair(std::move(ring), top);
}

// The host passes over a hole in a floor: every face across the loop stays below its rim.
bool opens_downward(const host::Ptr<host::BRepLoop>& loop, double rim_z, const host::Matrix3D& pt_transform) {
  bool any = false;
  for (const auto& co : loop->coEdges()) {
    auto beyond = face_across(co);
    if (!beyond) continue;
    if (box_max_z(beyond->boundingBox(), pt_transform) > rim_z + kBelowRim) return false;
    any = true;
  }
  return any;
}

InscribedCircle search_inscribed_circle(const Region& region, double precision);

// The agents ask for the room of one selection many times over (each candidate tool, each agent that looks at the
// same floor), and the search is the costliest step of the fit test. It is a pure function of the rings'
// coordinates, so an answer is kept by them and given again only for the same numbers bit for bit.
class KeptCircles {
 public:
  InscribedCircle find(const Region& region, double precision) {
    const uint64_t key = key_of(region, precision);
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

 private:
  static constexpr size_t kMostKept = 4096;
  struct Kept {
    Region region;
    double precision = 0;
    InscribedCircle circle;
  };

  static uint64_t mix(uint64_t h, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
  static uint64_t key_of(const Region& region, double precision) {
    uint64_t h = mix(region.rings.size(), precision);
    for (const auto& ring : region.rings) {
      h = mix(h, static_cast<double>(ring.size()));
      for (const auto& p : ring) h = mix(mix(h, p.x), p.y);
    }
    return h;
  }
  static bool same(const Region& a, const Region& b) {
    if (a.rings.size() != b.rings.size()) return false;
    for (size_t r = 0; r < a.rings.size(); ++r) {
      const Ring& ra = a.rings[r];
      const Ring& rb = b.rings[r];
      if (ra.size() != rb.size()) return false;
      if (!ra.empty() && std::memcmp(ra.data(), rb.data(), ra.size() * sizeof(PlanarPoint)) != 0) return false;
    }
    return true;
  }

  std::mutex mutex_;
  std::unordered_multimap<uint64_t, Kept> kept_;
};

}  // namespace

InscribedCircle largest_inscribed_circle(const Region& region, double precision) {
  static KeptCircles kept;
  return kept.find(region, precision);
}

namespace {

InscribedCircle search_inscribed_circle(const Region& region, double precision) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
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

  // The pole of inaccessibility: cells split while they may still hold a point deeper than the best found.
  std::priority_queue<Cell> cells;
  const double h = side / 2;
  for (double x = min_x; x < max_x; x += side)
    for (double y = min_y; y < max_y; y += side) cells.emplace(usable, PlanarPoint{x + h, y + h}, h);
  Cell best(usable, PlanarPoint{(min_x + max_x) / 2, (min_y + max_y) / 2}, 0);
  while (!cells.empty()) {
    const Cell cell = cells.top();
    cells.pop();
    if (cell.distance > best.distance) best = cell;
    // Rooms too small for any tool are not told apart: a sliver's cells would otherwise divide without end.
    if (cell.bound - best.distance <= precision || cell.bound <= kNoRoom) break;
    const double q = cell.half / 2;
    for (double dx : {-q, q})
      for (double dy : {-q, q}) cells.emplace(usable, PlanarPoint{cell.centre.x + dx, cell.centre.y + dy}, q);
  }
  if (best.distance <= 0) return {};
  return {best.centre.x, best.centre.y, best.distance};
}

}  // namespace

std::optional<Ring> loop_ring(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  auto read = ring_and_top(loop, pt_transform);
  if (!read) return std::nullopt;
  return std::move(read->first);
}

std::optional<Region> face_region(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  Region region;
  for (const auto& loop : face->loops()) {
    auto read = ring_and_top(loop, pt_transform);
    if (!read) return std::nullopt;
    if (!loop->isOuter() && opens_downward(loop, read->second, pt_transform)) continue;
    region.rings.push_back(std::move(read->first));
  }
  return region;
}

std::optional<double> face_room(const host::Ptr<host::BRepFace>& face, const host::Matrix3D& pt_transform) {
  try {
    auto region = face_region(face, pt_transform);
    if (!region) return std::nullopt;
    return largest_inscribed_circle(*region).radius;
  } catch (const std::exception&) {
    return std::nullopt;  // a face the host cannot read is measured by the agent's own rule alone
  }
}

std::optional<double> loop_room(const host::Ptr<host::BRepLoop>& loop, const host::Matrix3D& pt_transform) {
  try {
    auto ring = loop_ring(loop, pt_transform);
    if (!ring) return std::nullopt;
    return largest_inscribed_circle(Region{{std::move(*ring)}}).radius;
  } catch (const std::exception&) {
    return std::nullopt;  // as face_room
  }
}

bool fits_room(double diameter_cm, double radial_stock_cm, double room_radius_cm) {
  return diameter_cm + 2 * radial_stock_cm <= 2 * room_radius_cm - HOST_CHORD_CM;
}

}  // namespace kelvane::core
