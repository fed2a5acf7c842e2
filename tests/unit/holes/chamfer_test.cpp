// Hole chamfers: three tiers by the modelled mouth diameter, the smallest spot drill of 1.2 times the tier's
// largest hole, one operation per tier.
#include <gtest/gtest.h>

#include "tests/unit/holes/hole_host.h"

using namespace kelvane;

namespace {

using namespace core::holes;
using holes_test::expr;
using holes_test::facesOf;
using holes_test::HoleHost;
using holes_test::namesIn;
using holes_test::operationsIn;
using holes_test::toolDiameterMm;
using support::PartBuilder;

// Keeps the order given, so a test can list sizes unsorted and show that the choice goes by
// diameter and not by position.
std::vector<holes_test::ToolSpec> spots(std::initializer_list<double> mm) {
  std::vector<holes_test::ToolSpec> out;
  for (double d : mm) out.push_back({.type = "spot drill", .dc_mm = d});
  return out;
}

// The upper bounds of the tiers are inclusive: 4.0 mm stays in the first and 15.0 mm in the
// second, while 4.05 and 15.01 mm move up. The names show whole numbers, so the 4.05 mm hole is
// found under "5-15mm".
TEST(HoleChamfers, TiersByMouthDiameterWithTheSmallestSpotDrillThatCovers) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(200, 40, 20)
              .hole({.x = 10, .y = 20, .diameter = 3.3})
              .hole({.x = 25, .y = 20, .diameter = 4.0})
              .hole({.x = 40, .y = 20, .diameter = 4.05})
              .hole({.x = 55, .y = 20, .diameter = 5.033})  // M6 by its modelled 5.033 mm: tier 2
              .counterbore({.x = 75, .y = 20, .diameter = 6.6, .boreDiameter = 11})  // mouth 11 mm
              .hole({.x = 100, .y = 20, .diameter = 15.0})
              .hole({.x = 130, .y = 20, .diameter = 15.01})
              .hole({.x = 170, .y = 20, .diameter = 20.0})
              .build());
  // The needed sizes, 4.0 * 1.2 = 4.8, 15.0 * 1.2 = 18 and 20.0 * 1.2 = 24 mm, are all here
  // exactly, which checks that an equal size is enough. 4 mm is too small for any tier, and 30 mm
  // must lose to 24.
  h.useTools(spots({30, 4, 6, 4.8, 18, 24}));
  auto folder = h.folder("Chamfer");
  EXPECT_EQ(_drill_create_chamfer_ops(*h.core, h.holes(), h.setup(), folder, h.created), 3);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Chamfer 1-4mm (ø4.0max)", "Chamfer 5-15mm (ø15.0max)",
                                                       "Chamfer 16mm+ (ø20.0max)"}));
  auto ops = operationsIn(folder);
  EXPECT_DOUBLE_EQ(toolDiameterMm(ops[0]), 4.8);   // at least 4.8 mm
  EXPECT_DOUBLE_EQ(toolDiameterMm(ops[1]), 18.0);  // at least 18 mm
  EXPECT_DOUBLE_EQ(toolDiameterMm(ops[2]), 24.0);  // at least 24 mm
  EXPECT_EQ(facesOf(ops[0], "holeFaces").size(), 2u);
  // The second tier holds the 4.05, 5.033 and 15.0 mm holes and the counterbore, which adds one
  // face: its 11 mm mouth and not the 6.6 mm wall below.
  EXPECT_EQ(facesOf(ops[1], "holeFaces").size(), 4u);
  EXPECT_EQ(facesOf(ops[2], "holeFaces").size(), 2u);
  for (const auto& op : ops) {
    EXPECT_EQ(expr(op, "cycleType"), "'counter-boring'");
    EXPECT_EQ(expr(op, "dwellingPeriod"), "2 s");
    EXPECT_EQ(expr(op, "bottomHeight_mode"), "'to chamfer width'");
    EXPECT_EQ(expr(op, "toChamferWidth"), "0.1 mm");
    EXPECT_EQ(expr(op, "topHeight_mode"), "'from hole top'");
  }
}

TEST(HoleChamfers, ATierWithoutASpotDrillLargeEnoughIsSkipped) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(90, 40, 20)
              .hole({.x = 10, .y = 20, .diameter = 2.5})
              .hole({.x = 25, .y = 20, .diameter = 3.3})
              .hole({.x = 45, .y = 20, .diameter = 6.8})
              .hole({.x = 70, .y = 20, .diameter = 20})
              .build());
  // The tiers ask for 3.3 * 1.2 = 3.96, 6.8 * 1.2 = 8.16 and 20 * 1.2 = 24 mm. The 4 and 10 mm
  // spot drills serve the first two; nothing reaches 24, so the third tier gets no operation.
  h.useTools(spots({4, 6, 10}));
  auto folder = h.folder("Chamfer");
  EXPECT_EQ(_drill_create_chamfer_ops(*h.core, h.holes(), h.setup(), folder, h.created), 2);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Chamfer 1-4mm (ø3.3max)", "Chamfer 5-15mm (ø6.8max)"}));
  EXPECT_EQ(h.created->count(), 2u);
}

TEST(HoleChamfers, OnlyOperationsTheHostMadeAreCounted) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(60, 40, 20)
              .hole({.x = 15, .y = 20, .diameter = 3})
              .hole({.x = 40, .y = 20, .diameter = 8})
              .build());
  // Both tiers have a large enough tool, 3.6 mm needed against 6 and 9.6 against 12, so only the
  // refusal can explain a count of one.
  h.useTools(spots({6, 12}));
  h.cam()->setAddRefusal(
      [](const host::OperationInput& in) { return in.displayName().rfind("Chamfer 1-4mm", 0) == 0; });
  auto folder = h.folder("Chamfer");
  EXPECT_EQ(_drill_create_chamfer_ops(*h.core, h.holes(), h.setup(), folder, h.created), 1);
  EXPECT_EQ(h.created->count(), 1u);
  EXPECT_EQ(_drill_create_chamfer_ops(*h.core, {}, h.setup(), folder, h.created), 0);
  // A chamfer parameter the host lacks fails that tier's operation only.
  h.cam()->setAddRefusal(nullptr);
  // Both tiers set this parameter, so with it gone from the strategy neither operation is made and
  // the count is 0.
  h.cam()->removeStrategyParameter("drill", "toChamferWidth");
  EXPECT_EQ(_drill_create_chamfer_ops(*h.core, h.holes(), h.setup(), folder, h.created), 0);
}

}  // namespace
