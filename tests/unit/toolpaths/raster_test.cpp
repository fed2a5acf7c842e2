// The fields the host plans toolpaths on: distances to a set of cells are exact, a region fills the cells whose
// centres it holds, the lowest value within a disc spreads as far as the disc, and iso-lines of a distance field
// are the circles and half circles worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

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
