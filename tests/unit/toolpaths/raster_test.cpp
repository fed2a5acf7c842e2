// The fields the host plans toolpaths on: distances to a set of cells are exact, a region fills the cells whose
// centres it holds, the lowest value within a disc spreads as far as the disc, and iso-lines of a distance field
// are the circles and half circles worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "host/sim/toolpaths/toolpath_raster.h"

namespace {

using namespace sim::toolpath;
using namespace sim::toolpath::raster;

constexpr double kPi = 3.14159265358979323846;

// 0.5 mm cells whose centres lie on the multiples of 0.5 from -30 to 30.
Window window() { return {.x0 = -30.25, .y0 = -30.25, .h = 0.5, .nx = 121, .ny = 121}; }

TEST(Raster, DistancesToCellsAreExact) {
  const Window w = window();
  Mask at(w.size(), 0);
  at[w.at(60, 60)] = 1;   // (0, 0)
  at[w.at(100, 20)] = 1;  // (20, -20)
  const Field d = distanceTo(w, at);
  struct Case {
    int i, j;
    double expected;
  };
  for (const Case c : {Case{60, 60, 0}, Case{63, 64, 2.5}, Case{0, 0, std::hypot(30, 30)}, Case{100, 30, 5},
                       Case{120, 0, std::hypot(10, 10)}})
    EXPECT_NEAR(d[w.at(c.i, c.j)], c.expected, 1e-5) << c.i << ", " << c.j;
  EXPECT_EQ(distanceTo(w, Mask(w.size(), 0))[w.at(5, 5)], kFar);
}

// The distance to the nearest cell of a mask, cell by cell over every cell of it: the same float the field holds.
Field bruteDistances(const Window& w, const Mask& of) {
  Field out(w.size(), kFar);
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      int64_t best = -1;
      for (int b = 0; b < w.ny; ++b)
        for (int a = 0; a < w.nx; ++a)
          if (of[w.at(a, b)]) {
            const int64_t d = int64_t(a - i) * (a - i) + int64_t(b - j) * (b - j);
            if (best < 0 || d < best) best = d;
          }
      if (best >= 0) out[w.at(i, j)] = std::sqrt(static_cast<float>(best)) * static_cast<float>(w.h);
    }
  return out;
}

// Masks that meet the fields' edge cases: single cells, rows and columns alone, empty rows, full masks, noise.
struct MaskCase {
  std::string what;
  Window w;
  Mask mask;
};
std::vector<MaskCase> maskCases() {
  std::mt19937 random(5);
  std::bernoulli_distribution sparse(0.02), dense(0.6);
  struct Shape {
    const char* what;
    int nx, ny;
    std::function<bool(int, int)> set;
  };
  const Shape shapes[] = {
      {"one cell in a corner", 37, 23, [](int i, int j) { return i == 0 && j == 0; }},
      {"one row", 41, 1, [](int i, int) { return i == 7 || i == 30; }},
      {"one column", 1, 29, [](int, int j) { return j == 20; }},
      {"a diagonal", 31, 31, [](int i, int j) { return i == j; }},
      {"a ring", 40, 35, [](int i, int j) { return std::abs(std::hypot(i - 20, j - 17) - 12) < 0.7; }},
      {"rows left empty", 33, 27, [](int i, int j) { return j == 13 && i % 5 == 0; }},
      {"no cell", 12, 9, [](int, int) { return false; }},
      {"every cell", 17, 19, [](int, int) { return true; }},
      {"all but one", 17, 19, [](int i, int j) { return i != 8 || j != 9; }},
      {"sparse", 48, 44, [&](int, int) { return sparse(random); }},
      {"dense", 48, 44, [&](int, int) { return dense(random); }},
  };
  std::vector<MaskCase> out;
  for (const Shape& s : shapes) {
    const Window w{.x0 = -3.0, .y0 = 2.0, .h = 0.37, .nx = s.nx, .ny = s.ny};
    Mask m(w.size(), 0);
    for (int j = 0; j < w.ny; ++j)
      for (int i = 0; i < w.nx; ++i) m[w.at(i, j)] = s.set(i, j);
    out.push_back({s.what, w, std::move(m)});
  }
  return out;
}

TEST(Raster, DistancesAreTheNearestCellsToTheLastBit) {
  for (const MaskCase& c : maskCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(distanceTo(c.w, c.mask), bruteDistances(c.w, c.mask));
  }
}

TEST(Raster, TheCellsFartherThanADistanceAreThoseTheFieldPutsFarther) {
  // Distances in cells: below one, at one and at the diagonal exactly (as the field rounds them), between, at two,
  // and wide enough for the whole field; none and below zero.
  const double h = 0.37f;
  const double radii[] = {-0.1, 0, 0.5 * h, h, 1.2 * h, std::sqrt(2.0f) * 0.37f, 1.9 * h, 2 * h, 2.1 * h, 5.5 * h};
  for (const MaskCase& c : maskCases()) {
    SCOPED_TRACE(c.what);
    const Field d = distanceTo(c.w, c.mask);
    for (double r : radii) {
      SCOPED_TRACE(r);
      Mask expected(d.size());
      for (size_t k = 0; k < d.size(); ++k) expected[k] = d[k] > r;
      EXPECT_EQ(fartherThan(c.w, c.mask, r), expected);
    }
  }
}

TEST(Raster, ARegionFillsTheCellsWhoseCentresItHolds) {
  const Window w = window();
  // A 20.2 x 10.2 mm rectangle with a 4.2 x 4.2 hole, its sides between the cells' centres.
  Paths region = {rectangle(-10.1, -5.1, 10.1, 5.1)[0], rectangle(-2.1, -2.1, 2.1, 2.1)[0]};
  ClipperLib::ReversePath(region[1]);
  const Mask m = inside(w, region);
  size_t n = 0;
  for (uint8_t v : m) n += v;
  EXPECT_EQ(n, 41u * 21u - 9u * 9u);
  EXPECT_TRUE(m[w.at(60 + 20, 60 + 10)]);
  EXPECT_FALSE(m[w.at(60, 60)]);
  EXPECT_FALSE(m[w.at(60 + 21, 60)]);
}

TEST(Raster, TheLowestValueWithinADiscReachesAsFarAsTheDisc) {
  const Window w = window();
  Field v(w.size(), 5.0f);
  v[w.at(60, 60)] = -1.0f;
  v[w.at(20, 20)] = -2.0f;
  const Field low = lowestWithin(w, v, 3.0);
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) {
      const double d1 = std::hypot(i - 60, j - 60) * w.h, d2 = std::hypot(i - 20, j - 20) * w.h;
      const float expected = d2 <= 3.0 + 1e-9 ? -2.0f : d1 <= 3.0 + 1e-9 ? -1.0f : 5.0f;
      ASSERT_EQ(low[w.at(i, j)], expected) << i << ", " << j;
    }
}

TEST(Raster, IsoLinesOfADistanceFieldAreItsCircles) {
  const Window w = window();
  Mask centre(w.size(), 0);
  centre[w.at(60, 60)] = 1;
  const Field d = distanceTo(w, centre);
  Field everywhere(w.size(), -1.0f), leftHalf(w.size());
  for (int j = 0; j < w.ny; ++j)
    for (int i = 0; i < w.nx; ++i) leftHalf[w.at(i, j)] = static_cast<float>(w.x(i));
  struct Case {
    const Field* clip;
    double share;  // of each circle kept
  };
  for (const Case c : {Case{&everywhere, 1.0}, Case{&leftHalf, 0.5}}) {
    // Circles of radius 2.2, 5.2 … 26.2 mm, whole in the window; the left half where x < 0. Those further out
    // run into the window's corners.
    const auto lines = isoLines(w, d, 2.2, 3.0, *c.clip, 0.0);
    std::vector<double> length(9, 0.0);
    size_t closed = 0, whole = 0;
    for (const auto& l : lines) {
      if (l.level >= 9) continue;
      ++whole;
      length[static_cast<size_t>(l.level)] += lengthMm(l);
      closed += l.points.front() == l.points.back();
    }
    for (int k = 0; k < 9; ++k) {
      const double expected = c.share * 2 * kPi * (2.2 + 3.0 * k);
      EXPECT_NEAR(length[static_cast<size_t>(k)], expected, 0.01 * expected) << k;
    }
    EXPECT_EQ(closed, c.share == 1.0 ? 9u : 0u);
    EXPECT_EQ(whole, 9u);
  }
}

}  // namespace
