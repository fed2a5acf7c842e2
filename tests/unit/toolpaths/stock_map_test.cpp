// The Z-map of a setup's stock swept by tools of every shape along known moves: the heights it is left with are
// worked out by hand from the tool's profile; a copy keeps its heights when the original is cut; the result does
// not depend on the threads.
#include <gtest/gtest.h>

#include <cmath>

#include "host/sim/toolpaths/stock_map.h"

namespace {

using sim::PathPoint;
using sim::stock::Grid;
using sim::stock::ToolShape;
using sim::stock::ZMap;

constexpr double kPi = 3.14159265358979323846;

// Cells of 0.5 mm whose centres lie on the multiples of 0.5 from -40 to 40, the stock's top at 0.
Grid plateGrid() {
  Grid g;
  g.cellMm = 0.5;
  g.x0 = g.y0 = -40.25;
  g.nx = g.ny = 161;
  g.topZ = 0;
  return g;
}

double at(const ZMap& m, double x, double y) { return m.heightAt(x, y).value(); }

ToolShape flat(double d) { return {.radiusMm = d / 2}; }
ToolShape ball(double d) { return {.radiusMm = d / 2, .cornerMm = d / 2}; }
ToolShape bull(double d, double re) { return {.radiusMm = d / 2, .cornerMm = re}; }
ToolShape drill(double d, double pointDeg) { return {.radiusMm = d / 2, .tipHalfAngle = pointDeg / 2 * kPi / 180}; }

TEST(StockMap, ALevelMoveLeavesTheToolsProfileAcrossIt) {
  struct Case {
    const char* what;
    ToolShape tool;
    double dy;        // from the move's line
    double expected;  // height there, the move at -5
  };
  const double r = 5;
  for (const Case& c :
       {Case{"flat under the tool", flat(10), 4.5, -5}, Case{"flat just past its edge", flat(10), 5.5, 0},
        Case{"ball on its axis", ball(10), 0, -5}, Case{"ball 3 mm off", ball(10), 3, -5 + r - std::sqrt(r * r - 9)},
        Case{"ball 4.5 mm off", ball(10), 4.5, -5 + r - std::sqrt(r * r - 4.5 * 4.5)},
        Case{"bull nose on its flat", bull(10, 2), 3, -5},
        Case{"bull nose on its corner", bull(10, 2), 4, -5 + 2 - std::sqrt(4 - 1)},
        Case{"drill point off its axis", drill(10, 118), 2, -5 + 2 / std::tan(59 * kPi / 180)}}) {
    SCOPED_TRACE(c.what);
    ZMap m(plateGrid());
    m.cut({{{-20, 0, -5}, {20, 0, -5}}}, c.tool, 1);
    EXPECT_NEAR(at(m, 0, c.dy), c.expected, 1e-5);
    EXPECT_NEAR(at(m, 0, -c.dy), c.expected, 1e-5);
    // Round the end of the move the tool's profile turns about its last position.
    EXPECT_NEAR(at(m, 20 + c.dy, 0), c.expected, 1e-5);
    EXPECT_EQ(at(m, 0, 8), 0.0);
    EXPECT_EQ(at(m, 26, 0), 0.0);
  }
}

TEST(StockMap, ARampLeavesTheLowestPointOfTheToolOverEachCell) {
  // Down from (0, 0, 0) to (20, 0, -10): the tool's tip falls 0.5 mm per mm along x.
  const std::vector<std::vector<PathPoint>> ramp{{{0, 0, 0}, {20, 0, -10}}};
  {
    // A flat mill over (10, 3) covers x from 6 to 14 of its centre's path: lowest where it leaves, at x = 14.
    ZMap m(plateGrid());
    m.cut(ramp, flat(10), 1);
    EXPECT_NEAR(at(m, 10, 3), -7, 1e-5);
    EXPECT_NEAR(at(m, 10, 0), -7.5, 1e-5);
    // Past the end the tool stands at its lowest.
    EXPECT_NEAR(at(m, 24, 0), -10, 1e-5);
  }
  {
    // A ball swept along a line is a cylinder round it: under the line, its bottom lies r / cos(slope) below
    // the centre's line, which runs r above the tip's.
    const double r = 5, slope = std::atan(0.5);
    ZMap m(plateGrid());
    m.cut(ramp, ball(10), 1);
    EXPECT_NEAR(at(m, 10, 0), -5 + r - r / std::cos(slope), 1e-4);
    EXPECT_NEAR(at(m, 12, 0), -6 + r - r / std::cos(slope), 1e-4);
  }
}

TEST(StockMap, APlungeLeavesTheToolsEndAtTheBottom) {
  ZMap m(plateGrid());
  // A spot drill's 90-degree point down to -3: a cone of slope 1 round the centre.
  m.cut({{{10, 10, 2}, {10, 10, -3}}}, drill(10, 90), 1);
  EXPECT_NEAR(at(m, 10, 10), -3, 1e-5);
  EXPECT_NEAR(at(m, 12, 10), -1, 1e-5);
  EXPECT_NEAR(at(m, 10, 12.5), -0.5, 1e-5);
  EXPECT_EQ(at(m, 16, 10), 0.0);
  // A lone point is a tool standing there.
  m.cut({{{-10, -10, -4}}}, flat(6), 1);
  EXPECT_NEAR(at(m, -10, -7.5), -4, 1e-5);
  EXPECT_EQ(at(m, -10, -6.5), 0.0);
}

TEST(StockMap, CutsOnlyLowerTheStockAndCopiesKeepTheirHeights) {
  ZMap m(plateGrid());
  // Off the cells' centres, so that the slot's sides fall between them.
  m.cut({{{-30.1, 0.1, -4}, {30.1, 0.1, -4}}}, flat(10), 1);
  const ZMap before = m;
  // A pass above what is left removes nothing; a deeper one lowers only where it runs.
  m.cut({{{-30, 0, -2}, {30, 0, -2}}}, flat(20), 1);
  EXPECT_NEAR(at(m, 0, 0), -4, 1e-6);
  EXPECT_NEAR(at(m, 0, 8), -2, 1e-6);
  m.cut({{{0, -30, -6}, {0, 30, -6}}}, flat(4), 1);
  EXPECT_NEAR(at(m, 0, 0), -6, 1e-6);
  EXPECT_NEAR(at(before, 0, 0), -4, 1e-6);
  EXPECT_EQ(at(before, 0, 8), 0.0);
  // The removed material: a 60.2 x 10 mm slot 4 deep with its two round ends.
  const double slot = (60.2 * 10 + kPi * 25) * 4;
  EXPECT_NEAR(-before.volumeAboveMm3(-100) + 100.0 * 80.5 * 80.5, slot, 0.01 * slot);
}

TEST(StockMap, TheThreadsLeaveTheSameHeights) {
  std::vector<std::vector<PathPoint>> paths;
  // Rings and a helix of many short moves, over many tiles.
  for (int k = 0; k < 8; ++k) {
    std::vector<PathPoint> ring;
    for (int i = 0; i <= 360; ++i) {
      const double a = 2 * kPi * i / 360, rr = 3 + 4.0 * k;
      ring.push_back({rr * std::cos(a), rr * std::sin(a), k % 2 ? -3.0 - 0.02 * i : -3.0});
    }
    paths.push_back(std::move(ring));
  }
  for (const ToolShape& tool : {flat(6), ball(6), bull(6, 1), drill(6, 118)}) {
    ZMap one(plateGrid()), many(plateGrid());
    one.cut(paths, tool, 1);
    many.cut(paths, tool, 8);
    EXPECT_EQ(one.heights(), many.heights());
  }
}

}  // namespace
