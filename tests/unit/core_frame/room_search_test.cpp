// The room search measures a region through a tree of its segments and gives the kept answer for a region asked
// again. Both are shortcuts: the distances, the circles and the kept answers must be the bits of the plain search
// that measures every segment at every point, kept here as it was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <queue>
#include <random>
#include <string>

#include "core/shared/room_search.h"

using namespace kelvane;
using core::PlanarPoint;
using core::Region;
using core::Ring;

namespace {

// ---- The plain search -----------------------------------------------------------------------------------------

namespace plain {

double segment_distance_sq(const PlanarPoint& p, const PlanarPoint& a, const PlanarPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len_sq = dx * dx + dy * dy;
  double t = len_sq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len_sq : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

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
  double half = 0;
  double distance = 0;
  double bound = 0;
  Cell(const Region& region, PlanarPoint c, double h)
      : centre(c), half(h), distance(signed_distance(region, c)), bound(distance + h * std::sqrt(2.0)) {}
  bool operator<(const Cell& o) const { return bound < o.bound; }
};

core::InscribedCircle search(const Region& region, double precision) {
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
  std::priority_queue<Cell> cells;
  const double h = side / 2;
  for (double x = min_x; x < max_x; x += side)
    for (double y = min_y; y < max_y; y += side) cells.emplace(usable, PlanarPoint{x + h, y + h}, h);
  Cell best(usable, PlanarPoint{(min_x + max_x) / 2, (min_y + max_y) / 2}, 0);
  while (!cells.empty()) {
    const Cell cell = cells.top();
    cells.pop();
    if (cell.distance > best.distance) best = cell;
    if (cell.bound - best.distance <= precision || cell.bound <= 0.001) break;
    const double q = cell.half / 2;
    for (double dx : {-q, q})
      for (double dy : {-q, q}) cells.emplace(usable, PlanarPoint{cell.centre.x + dx, cell.centre.y + dy}, q);
  }
  if (best.distance <= 0) return {};
  return {best.centre.x, best.centre.y, best.distance};
}

}  // namespace plain

// ---- Regions ----------------------------------------------------------------------------------------------------

uint64_t bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

Ring rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A circle as chords, from `from` to `to` radians (a whole one without repeating its first point).
Ring arc(double cx, double cy, double r, double from, double to, int chords, bool closed = false) {
  Ring ring;
  for (int i = 0; i < chords + (closed ? 0 : 1); ++i) {
    const double a = from + (to - from) * i / chords;
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

Ring reversed(Ring ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

// A slot with round ends as the host's edges give it: each edge's strokes end where the next one's begin, so every
// join is a segment of no length.
Ring rounded_slot(double x0, double x1, double y, double r, int chords) {
  Ring ring;
  ring.push_back({x0, y - r});
  ring.push_back({x1, y - r});
  for (const auto& p : arc(x1, y, r, -std::numbers::pi / 2, std::numbers::pi / 2, chords)) ring.push_back(p);
  ring.push_back({x0, y + r});
  for (const auto& p : arc(x0, y, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2, chords)) ring.push_back(p);
  return ring;
}

// A polygon round a centre with random radii: simple, and as jagged as a pocket gets.
Ring random_star(std::mt19937_64& random, int corners, double radius) {
  std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi), reach(0.3 * radius, radius);
  std::vector<double> angles(corners);
  for (auto& a : angles) a = turn(random);
  std::sort(angles.begin(), angles.end());
  Ring ring;
  for (double a : angles) {
    const double r = reach(random);
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return ring;
}

// Random points joined in any order: a ring that crosses itself, where only the parity says what is inside.
Ring random_tangle(std::mt19937_64& random, int corners, double size) {
  std::uniform_real_distribution<double> at(-size, size);
  Ring ring;
  for (int i = 0; i < corners; ++i) ring.push_back({at(random), at(random)});
  return ring;
}

Region moved(Region region, double dx, double dy) {
  for (auto& ring : region.rings)
    for (auto& p : ring) p = {p.x + dx, p.y + dy};
  return region;
}

struct Case {
  std::string what;
  Region region;
};

std::vector<Case> regions() {
  std::mt19937_64 random(20261227);
  std::vector<Case> cases;
  for (int corners : {5, 17, 60, 250})
    cases.push_back({"a random star of " + std::to_string(corners), {{random_star(random, corners, 3)}}});
  cases.push_back({"a ring that crosses itself", {{random_tangle(random, 40, 2)}}});
  cases.push_back({"a square with two holes",
                   {{rectangle(0, 0, 6, 6), reversed(rectangle(1, 1, 2.5, 5)),
                     arc(4.2, 3, 1, 0, 2 * std::numbers::pi, 48, true)}}});
  cases.push_back({"a sliver", {{rectangle(0, 0, 5, 2e-4)}}});
  cases.push_back({"a circle of 4000 chords", {{arc(1, -2, 1.5, 0, 2 * std::numbers::pi, 4000, true)}}});
  cases.push_back({"an annulus of 2 x 2000 chords",
                   {{arc(0, 0, 3, 0, 2 * std::numbers::pi, 2000, true),
                     reversed(arc(0.4, 0, 1, 0, 2 * std::numbers::pi, 2000, true))}}});
  cases.push_back({"a rounded slot", {{rounded_slot(-6.5, -4.5, 3.5, 2, 18)}}});
  // Every cell along the ridge of a slot ties with its neighbours: the order the queue gives ties decides the centre.
  {
    Ring doubled;
    for (const auto& p : rectangle(9.1, -8.5, 10.9, -2)) doubled.insert(doubled.end(), {p, p});
    cases.push_back({"a rectangle with its corners doubled", {{doubled}}});
  }
  cases.push_back({"a triangle with a segment of no length", {{{{0, 0}, {4, 0}, {4, 0}, {0, 3}}}}});
  cases.push_back({"the slot far from the origin", moved({{rounded_slot(-6.5, -4.5, 3.5, 2, 18)}}, 1e5, -3e4)});
  return cases;
}

// Points that find the faults of a measure: the rings' corners, points on their edges (where the distance is 0 and
// a ray runs along or through an end), points around and inside, and points far away.
std::vector<PlanarPoint> probes(const Region& region, std::mt19937_64& random) {
  std::vector<PlanarPoint> points;
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
  for (const auto& ring : region.rings) {
    const size_t step = std::max<size_t>(1, ring.size() / 200);
    for (size_t i = 0; i < ring.size(); ++i) {
      const PlanarPoint& a = ring[i];
      const PlanarPoint& b = ring[(i + 1) % ring.size()];
      min_x = std::min(min_x, a.x), max_x = std::max(max_x, a.x);
      min_y = std::min(min_y, a.y), max_y = std::max(max_y, a.y);
      if (i % step != 0) continue;
      points.push_back(a);
      points.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
      points.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
      points.push_back({a.x + 1e-9, a.y});  // just beside a corner, on the ray's side of it
    }
  }
  const double wx = max_x - min_x, wy = max_y - min_y;
  std::uniform_real_distribution<double> x(min_x - 0.2 * wx, max_x + 0.2 * wx), y(min_y - 0.2 * wy, max_y + 0.2 * wy);
  for (int i = 0; i < 400; ++i) points.push_back({x(random), y(random)});
  // Rows at the corners' heights, where the ray meets the ends of segments.
  for (const auto& ring : region.rings)
    for (size_t i = 0; i < std::min<size_t>(ring.size(), 50); ++i) points.push_back({x(random), ring[i].y});
  const double far = 1e4 * std::max({wx, wy, 1.0});
  for (double fx : {-far, 0.0, far})
    for (double fy : {-far, far}) points.push_back({min_x + fx, min_y + fy});
  return points;
}

// ---- Distances ----------------------------------------------------------------------------------------------------

TEST(RegionSegments, MeasureEveryPointAsThePlainSearchDoes) {
  std::mt19937_64 random(7);
  std::vector<Case> cases = regions();
  // Rings the search leaves out still have a distance: a lone point and a pair are measured as segments.
  cases.push_back({"a point, a pair and a triangle", {{{{5, 5}}, {{-1, 0}, {-1, 2}}, {{0, 0}, {1, 0}, {0, 1}}}}});
  cases.push_back({"nothing", {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const core::room_search::RegionSegments segments(c.region);
    int wrong = 0;
    for (const auto& p : probes(c.region, random)) {
      const double expected = plain::signed_distance(c.region, p);
      const double got = segments.signed_distance(p);
      if (bits(got) != bits(expected) && ++wrong <= 5) {
        ADD_FAILURE() << "at (" << p.x << ", " << p.y << "): " << got << " against " << expected;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The search measures a split cell's four quarters in one walk of the tree; each must be what it is alone.
TEST(RegionSegments, MeasureFourQuartersOfACellAsFourPoints) {
  std::mt19937_64 random(11);
  for (const auto& c : regions()) {
    SCOPED_TRACE(c.what);
    const core::room_search::RegionSegments segments(c.region);
    const auto points = probes(c.region, random);
    std::uniform_real_distribution<double> size(-12, 1);
    int wrong = 0;
    for (size_t i = 0; i < points.size(); i += 3) {
      const double q = std::pow(10.0, size(random));
      std::array<PlanarPoint, 4> quarters;
      size_t k = 0;
      for (double dx : {-q, q})
        for (double dy : {-q, q}) quarters[k++] = {points[i].x + dx, points[i].y + dy};
      const auto got = segments.signed_distances(quarters);
      for (k = 0; k < 4; ++k)
        if (bits(got[k]) != bits(plain::signed_distance(c.region, quarters[k])) && ++wrong <= 5) {
          ADD_FAILURE() << "quarter " << k << " of (" << points[i].x << ", " << points[i].y << ") by " << q;
        }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Coordinates the tree's bounds are not made for, NaN and infinite ones among them, are measured plainly.
TEST(RegionSegments, MeasureWhatIsNotFiniteAsThePlainSearchDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Region regions[] = {
      {{{{0, 0}, {4, 0}, {nan, 1}, {0, 3}}}},
      {{{{0, 0}, {inf, 0}, {0, 3}}}},
      {{rectangle(0, 0, 1e200, 1e200)}},
      {{rectangle(0, 0, 2, 1)}},
  };
  const PlanarPoint points[] = {{1, 1}, {nan, 1}, {1, nan}, {inf, 1}, {-inf, 0.5}, {3e200, 1}, {1e150, 1e150}};
  for (size_t r = 0; r < std::size(regions); ++r)
    for (const auto& p : points) {
      SCOPED_TRACE(testing::Message() << "region " << r << " at (" << p.x << ", " << p.y << ")");
      EXPECT_EQ(bits(core::room_search::RegionSegments(regions[r]).signed_distance(p)),
                bits(plain::signed_distance(regions[r], p)));
    }
}

// ---- Circles ------------------------------------------------------------------------------------------------------

TEST(InscribedCircleSearch, FindsThePlainSearchsCircleBitForBit) {
  for (const auto& c : regions())
    for (double precision : {1e-5, 1e-3}) {
      SCOPED_TRACE(testing::Message() << c.what << " to " << precision);
      const auto expected = plain::search(c.region, precision);
      const auto got = core::room_search::search_inscribed_circle(c.region, precision);
      EXPECT_EQ(bits(got.x), bits(expected.x));
      EXPECT_EQ(bits(got.y), bits(expected.y));
      EXPECT_EQ(bits(got.radius), bits(expected.radius)) << got.radius << " against " << expected.radius;
    }
}

// ---- Kept answers -------------------------------------------------------------------------------------------------

// The key only finds candidates: with every region on one key, each still gets its own answer.
TEST(KeptCircles, RegionsOnOneKeyKeepTheirOwnAnswers) {
  core::room_search::KeptCircles kept([](const Region&, double) -> uint64_t { return 42; });
  const Region wide{{rectangle(0, 0, 2, 1)}};
  const Region narrow{{rectangle(0, 0, 2, 0.5)}};
  Region nudged = wide;
  nudged.rings[0][2].y = std::nextafter(1.0, 2.0);
  const Region two_rings{{rectangle(0, 0, 2, 1), reversed(rectangle(0.5, 0.25, 1.5, 0.75))}};
  // Whose circle found coarsely is another than found finely.
  const Region triangle{{{{0, 0}, {3, 0}, {1, 2.3}}}};
  ASSERT_NE(bits(core::room_search::search_inscribed_circle(triangle, 1e-5).radius),
            bits(core::room_search::search_inscribed_circle(triangle, 0.1).radius));
  const std::pair<const Region*, double> asked[] = {{&wide, 1e-5},   {&narrow, 1e-5},    {&nudged, 1e-5},
                                                    {&wide, 0.3},    {&two_rings, 1e-5}, {&triangle, 1e-5},
                                                    {&triangle, 0.1}};
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < std::size(asked); ++i) {
      const auto& [region, precision] = asked[i];
      SCOPED_TRACE(testing::Message() << "pass " << pass << ", question " << i);
      const auto expected = core::room_search::search_inscribed_circle(*region, precision);
      const auto got = kept.find(*region, precision);
      EXPECT_EQ(bits(got.x), bits(expected.x));
      EXPECT_EQ(bits(got.y), bits(expected.y));
      EXPECT_EQ(bits(got.radius), bits(expected.radius));
    }
}

}  // namespace
