// The host's 2.5D and hole toolpaths on built parts: a tool that does not fit gives no toolpath, corners it
// cannot reach are reported, rings run around islands, contours sit on their side, drill cycles at the hole
// centres, step-downs counted, and the cycle time of a path worked out by hand.
#include <cmath>

#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 100 x 80 x 30 mm block with one pocket at its centre; the setup's origin is the centre of its top.
PartBuilder plateWithPocket(double width, double length, double cornerRadius, double depth = 10) {
  PartBuilder b;
  b.box(100, 80, 30)
      .pocket({.x = 50, .y = 40, .width = width, .length = length, .depth = depth, .cornerRadius = cornerRadius});
  return b;
}

TEST_F(Toolpaths, APocketToolpathExistsOnlyWhenTheToolFits) {
  struct Case {
    double toolMm;
    bool valid;
  };
  // A 16 mm wide slot: a smaller mill, one of the slot's width, a wider one.
  for (const Case c : {Case{10, true}, Case{16, true}, Case{20, false}}) {
    SCOPED_TRACE(c.toolMm);
    use(plateWithPocket(16, 40, 0));
    auto in = input("pocket2d", mill(c.toolMm));
    selectPocket(in, faceAt(50, 40, 20));
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), c.valid) << op->generationMessage();
    auto item = treeItem(0);
    if (c.valid) {
      EXPECT_GT(path(op).cuttingMm, 0);
      EXPECT_GT(item["result"]["feedLengthMm"].get<double>(), 0) << item.dump();
      EXPECT_GT(item["result"]["cycleTimeS"].get<double>(), 0) << item.dump();
    } else {
      EXPECT_EQ(op->generationMessage(), "tool does not fit the selection");
      EXPECT_EQ(item["toolpath"], "invalid");
      EXPECT_EQ(item["message"], "tool does not fit the selection");
      EXPECT_FALSE(item.contains("result"));
    }
  }
}

TEST_F(Toolpaths, CornersTighterThanTheToolLeaveTheirAreaReportedAndThePathStaysValid) {
  struct Case {
    double cornerRadius, toolMm;
  };
  for (const Case c : {Case{0, 10}, Case{3, 10}, Case{6, 10}, Case{2, 6}}) {
    SCOPED_TRACE(testing::Message() << "R" << c.cornerRadius << " D" << c.toolMm);
    use(plateWithPocket(30, 40, c.cornerRadius));
    auto in = input("pocket2d", mill(c.toolMm));
    selectPocket(in, faceAt(50, 40, 20));
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    const double r = c.toolMm / 2;
    // Between a corner of radius R and the tool's arc, both touching the two walls: (r² - R²)(1 - π/4) each.
    const double expected = c.cornerRadius >= r ? 0.0 : 4 * (r * r - c.cornerRadius * c.cornerRadius) * (1 - kPi / 4);
    ASSERT_TRUE(path(op).restAreaMm2);
    EXPECT_NEAR(*path(op).restAreaMm2, expected, 0.03 * expected + 0.05);
    EXPECT_EQ(path(op).warning.empty(), expected == 0.0) << path(op).warning;
    EXPECT_EQ(treeItem(0)["result"].contains("warning"), expected > 0);
  }
}

TEST_F(Toolpaths, RingsOfAPocketRunAroundItsIsland) {
  PartBuilder b = plateWithPocket(60, 40, 0);
  b.block(50, 40, 20, 14, 20, 30);
  use(b);
  auto in = input("pocket2d", mill(6));
  selectPocket(in, faceAt(28, 40, 20));
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  // In setup coordinates the island spans x -10..10, y -7..7; the tool's centre stays 3 mm off it.
  bool around = false;
  for (const auto& ring : path(op).cuts) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : ring) {
      const double dx = std::max(std::abs(p.x) - 10, 0.0), dy = std::max(std::abs(p.y) - 7, 0.0);
      EXPECT_GE(std::hypot(dx, dy), 3 - 0.02) << p.x << ", " << p.y;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    around = around || (x0 < -13 + 0.02 && x1 > 13 - 0.02 && y0 < -10 + 0.02 && y1 > 10 - 0.02 && x1 - x0 < 27);
  }
  EXPECT_TRUE(around) << "no ring hugs the island";
}

TEST_F(Toolpaths, AContourRunsOnTheSideItsSelectionNames) {
  struct Case {
    const char* what;
    host::SideTypes side;
    double expectedMm;
  };
  const double r = 5;
  for (const Case c :
       {Case{"outside a 20 x 14 boss", host::SideTypes::StartOutsideSideType, 2 * (20 + 14) + 2 * kPi * r},
        Case{"inside a 40 x 20 pocket", host::SideTypes::AlwaysInsideSideType, 2 * (30 + 10)}}) {
    SCOPED_TRACE(c.what);
    const bool boss = c.side == host::SideTypes::StartOutsideSideType;
    PartBuilder b;
    b.box(100, 80, 30);
    if (boss)
      b.block(50, 40, 20, 14, 30, 40);
    else
      b.pocket({.x = 50, .y = 40, .width = 40, .length = 20, .depth = 10});
    use(b);
    auto in = input("contour2d", mill(2 * r));
    selectContour(in, faceAt(50, 40, boss ? 40 : 20), c.side);
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    EXPECT_NEAR(path(op).cuttingMm, c.expectedMm, 0.002 * c.expectedMm);
    EXPECT_EQ(path(op).passes, 1);
  }
}

TEST_F(Toolpaths, AnInsideContourNarrowerThanTheToolGivesNoToolpath) {
  use(plateWithPocket(12, 40, 0));
  auto in = input("contour2d", mill(14));
  selectContour(in, faceAt(50, 40, 20), host::SideTypes::AlwaysInsideSideType);
  auto op = generate(in);
  EXPECT_FALSE(op->isToolpathValid());
  EXPECT_EQ(op->generationMessage(), "tool does not fit the selection");
}

TEST_F(Toolpaths, StepDownsAreCountedFromTheTopToTheBottom) {
  struct Case {
    const char* stepdown;
    int levels;
  };
  double cutPerLevel = 0;
  for (const Case c : {Case{"10 mm", 1}, Case{"5 mm", 2}, Case{"4 mm", 3}, Case{"3 mm", 4}}) {
    SCOPED_TRACE(c.stepdown);
    use(plateWithPocket(30, 40, 6));
    auto in = input("pocket2d", mill(10));
    selectPocket(in, faceAt(50, 40, 20));
    set(in, "doMultipleDepths", "true");
    set(in, "maximumStepdown", c.stepdown);
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    EXPECT_EQ(path(op).stepdowns, c.levels);
    EXPECT_EQ(path(op).passes, c.levels);
    EXPECT_EQ(treeItem(0)["result"]["passes"], c.levels);
    // Every level cuts the same rings.
    if (cutPerLevel == 0) cutPerLevel = path(op).cuttingMm;
    EXPECT_NEAR(path(op).cuttingMm / c.levels, cutPerLevel, 1e-6 * cutPerLevel);
  }
}

TEST_F(Toolpaths, TheCycleTimeOfAKnownPathIsItsLengthsOverTheFeeds) {
  use(plateWithPocket(40, 20, 0));
  auto in = input("contour2d", mill(10));
  selectContour(in, faceAt(50, 40, 20), host::SideTypes::AlwaysInsideSideType);
  set(in, "tool_feedCutting", "1000 mm/min");
  set(in, "tool_feedPlunge", "300 mm/min");
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  // By hand, in setup Z: floor -10, top 0, feed and retract heights 5 above the top and the stock top, clearance
  // 10 above the retract height. One ring of 2 x (30 + 10) mm at the cutting feed; 15 mm plunge from the feed
  // height; rapids 15 mm up to the retract height and 2 x 10 mm between it and the clearance height.
  const double minutes = 80.0 / 1000 + 15.0 / 300 + 35.0 / sim::kRapidFeedMmPerMin;
  EXPECT_NEAR(path(op).cycleTimeS, minutes * 60, 0.01 * minutes * 60);
  EXPECT_NEAR(path(op).plungeMm, 15, 1e-6);
  EXPECT_NEAR(path(op).rapidMm, 35, 1e-6);
}

TEST_F(Toolpaths, DrillCyclesStandAtTheHoleCentres) {
  PartBuilder b;
  b.box(100, 80, 20)
      .hole({.x = 20, .y = 20, .diameter = 8, .depth = 10})
      .hole({.x = 70, .y = 50, .diameter = 8, .depth = 10});
  use(b);
  auto in = input("drill", tool("drill", 8));
  const auto walls = part_.facesOfType(host::SurfaceTypes::CylinderSurfaceType);
  selectFaces(in, "holeFaces", host::Entities(walls.begin(), walls.end()));
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  ASSERT_EQ(path(op).holes.size(), 2u);
  // Setup coordinates: the origin is the centre of the 100 x 80 top.
  const double expected[2][2] = {{-30, -20}, {20, 10}};
  for (const auto& e : expected) {
    bool found = false;
    for (const auto& h : path(op).holes)
      found = found || (std::abs(h.x - e[0]) < 0.01 && std::abs(h.y - e[1]) < 0.01 && std::abs(h.z) < 0.01);
    EXPECT_TRUE(found) << e[0] << ", " << e[1];
  }
  EXPECT_EQ(path(op).passes, 2);
  // Each hole: 10 mm deep from 5 mm above its top at the drilling feed.
  EXPECT_NEAR(path(op).plungeMm, 2 * 15, 1e-6);
}

TEST_F(Toolpaths, ABoreIsMilledByARingPerPassWhenTheToolFits) {
  struct Case {
    double holeMm, toolMm;
    int stepovers;
    bool valid;
  };
  for (const Case c : {Case{24, 16, 1, true}, Case{24, 12, 2, true}, Case{12, 16, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "hole " << c.holeMm << " tool " << c.toolMm);
    PartBuilder b;
    b.box(100, 80, 20).hole({.x = 50, .y = 40, .diameter = c.holeMm});
    use(b);
    auto in = input("bore", mill(c.toolMm));
    selectFaces(in, "circularFaces",
                host::Entities{part_.facesOfType(host::SurfaceTypes::CylinderSurfaceType).front()});
    if (c.stepovers > 1) {
      set(in, "doMultiplePasses", "true");
      set(in, "numberOfStepovers", std::to_string(c.stepovers));
      set(in, "stepover", "1 mm");
    }
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), c.valid) << op->generationMessage();
    if (!c.valid) {
      EXPECT_EQ(op->generationMessage(), "tool does not fit the selection");
      continue;
    }
    EXPECT_EQ(path(op).passes, c.stepovers);
    ASSERT_EQ(path(op).cuts.size(), static_cast<size_t>(c.stepovers));
    // The last ring runs the tool's centre on the hole's diameter less the tool's.
    const auto& p = path(op).cuts.back().front();
    EXPECT_NEAR(std::hypot(p.x, p.y), (c.holeMm - c.toolMm) / 2, 0.01);
  }
}

}  // namespace
}  // namespace toolpath_test
