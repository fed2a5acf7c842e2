// How deep the host lets a tool cut: the length below its holder under the stock top, and its flutes where its
// shank is wider than the opening it runs in.
#include "host/sim/toolpaths/tool_reach.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

TEST_F(Toolpaths, AToolsLengthsAreItsLibraryEntrysInMillimetres) {
  use(PartBuilder().box(20, 20, 10));
  const sim::ToolLengths ten = sim::toolLengths(mill(10));
  EXPECT_DOUBLE_EQ(ten.diameterMm, 10);
  EXPECT_DOUBLE_EQ(ten.fluteMm.value_or(0), 22);
  EXPECT_DOUBLE_EQ(ten.belowHolderMm.value_or(0), 28.4);
  EXPECT_DOUBLE_EQ(ten.shankMm.value_or(0), 10);
  // The small mills stand on a 3 mm shank.
  EXPECT_DOUBLE_EQ(sim::toolLengths(mill(1)).shankMm.value_or(0), 3);
  EXPECT_FALSE(sim::toolLengths(nullptr).belowHolderMm);
}

TEST(ToolReach, TheHolderStaysAboveTheStockAndTheShankOutOfOpeningsNarrowerThanIt) {
  const sim::ToolLengths tenMill{10, 22, 28.4, 10};
  const sim::ToolLengths oneMill{1, 2.5, 17.1, 3};
  const sim::ToolLengths unknown{6, std::nullopt, std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    sim::ToolLengths tool;
    sim::DepthDemand demand;
    bool reaches;
  };
  const Case cases[] = {
      {"within the length below the holder", tenMill, {28.4, 10.4, 28.4}, true},
      {"deeper than the length below the holder", tenMill, {28.5, 10.4, 20}, false},
      {"a shank as wide as the cut follows the flutes", tenMill, {25, 10, 25}, true},
      {"a wide shank beside a wall, within the flutes", oneMill, {10, 1, 2.5}, true},
      {"a wide shank beside a wall, below the flutes", oneMill, {10, 1, 2.6}, false},
      {"a wide shank in a hole wider than it", oneMill, {15, 4, 15}, true},
      {"lengths the library does not give", unknown, {500, 6, 500}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::toolReaches(c.tool, c.demand), c.reaches) << c.what;
}

}  // namespace
}  // namespace toolpath_test

namespace toolpath_test {
namespace {

// The host refuses a toolpath that takes its tool deeper than it reaches: its holder into the stock, or its shank
// into a cut narrower than the shank; the same cut a little shallower is fine.
TEST_F(Toolpaths, AToolpathDeeperThanItsToolReachesIsInvalid) {
  struct Case {
    const char* what;
    const char* strategy;
    double block, depth;  // mm: the part's height, the pocket's depth (0: a through hole)
    double holeMm;        // the hole's diameter, for hole strategies
    const char* toolType;
    double toolMm;
    bool valid;
  };
  const Case cases[] = {
      // The 10 mm mill stands 28.4 mm below its holder.
      {"a pocket floor 28 mm under the stock top", "pocket2d", 40, 28, 0, "flat end mill", 10, true},
      {"a pocket floor 30 mm under the stock top", "pocket2d", 40, 30, 0, "flat end mill", 10, false},
      // The 1 mm mill's 2.5 mm of flutes stand on a 3 mm shank: along a wall it goes no deeper.
      {"a 2 mm wall along the 1 mm mill", "contour2d", 20, 2, 0, "flat end mill", 1, true},
      {"a 5 mm wall along the 1 mm mill", "contour2d", 20, 5, 0, "flat end mill", 1, false},
      // The 6.6 mm drill stands 41 mm below its holder; its shank is as wide as itself.
      {"a 6.6 mm hole 40 mm deep", "drill", 40, 0, 6.6, "drill", 6.6, true},
      {"a 6.6 mm hole 45 mm deep", "drill", 45, 0, 6.6, "drill", 6.6, false},
      // The 16 mm mill stands 45 mm below its holder.
      {"a 24 mm bore 40 mm deep", "bore", 40, 0, 24, "flat end mill", 16, true},
      {"a 24 mm bore 50 mm deep", "bore", 50, 0, 24, "flat end mill", 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string strategy = c.strategy;
    PartBuilder b;
    b.box(100, 80, c.block);
    if (c.holeMm > 0)
      b.hole({.x = 50, .y = 40, .diameter = c.holeMm});
    else
      b.pocket({.x = 50, .y = 40, .width = 40, .length = 30, .depth = c.depth});
    use(b);
    auto in = input(strategy, tool(c.toolType, c.toolMm));
    if (strategy == "pocket2d") {
      selectPocket(in, faceAt(50, 40, c.block - c.depth));
    } else if (strategy == "contour2d") {
      selectContour(in, faceAt(50, 40, c.block - c.depth), host::SideTypes::AlwaysInsideSideType);
    } else {
      const auto walls = part_.facesOfType(host::SurfaceTypes::CylinderSurfaceType);
      selectFaces(in, strategy == "bore" ? "circularFaces" : "holeFaces", host::Entities(walls.begin(), walls.end()));
    }
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), c.valid) << op->generationMessage();
    if (!c.valid) {
      EXPECT_EQ(op->generationMessage(), sim::kToolTooShort);
    }
  }
}

}  // namespace
}  // namespace toolpath_test
