// How deep the host lets a tool cut: the length below its holder under the stock top, and its flutes where its
// shank is wider than the opening it runs in.
#include "host/sim/tool_reach.h"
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
