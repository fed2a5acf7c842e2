// A vertical tool reaches only what nothing of the part covers: features inside a tunnel get no operation of any
// family, and the same features open to the tool are still machined.
#include <BRepPrimAPI_MakeBox.hxx>

#include "tests/support/reach_check.h"
#include "tests/unit/run/run_fixture.h"

namespace run_test {
namespace {

// A 120 x 80 x 40 mm block with a 40 mm wide passage along X from 5 mm up to 25 mm, under a 15 mm roof (or, with
// `roof` false, open to the top). On the passage's floor: a 10 mm boss 8 mm tall, through holes of 8 mm (drilled)
// and 16 mm (bored), a 16 x 10 through pocket and a 12 x 12 blind pocket 3 mm deep.
support::Part passage_part(bool roof) {
  support::PartBuilder b;
  b.box(120, 80, 40);
  const double top = roof ? 2.5 : 4.1;  // cm: the roof's underside, or past the block's top
  b.cut(BRepPrimAPI_MakeBox(gp_Pnt(-0.1, 2.0, 0.5), gp_Pnt(12.1, 6.0, top)).Shape());
  b.cylinder(20, 40, 5, 10, 8);
  b.hole({.x = 45, .y = 40, .diameter = 8, .from = 5});
  b.pocket({.x = 70, .y = 40, .width = 16, .length = 10, .through = true, .from = 5});
  b.pocket({.x = 95, .y = 40, .width = 12, .length = 12, .depth = 3, .from = 5});
  b.hole({.x = 110, .y = 40, .diameter = 16, .from = 5});
  return b.build();
}

TEST(Reach, NothingInsideATunnelIsMachinedAndTheSameFeaturesInTheOpenAre) {
  for (bool roof : {true, false}) {
    SCOPED_TRACE(roof ? "under the roof" : "open to the tool");
    RunHost h;
    h.set_up(passage_part(roof));
    h.run();
    h.finish_generation();
    const auto unreachable = support::unreachable_selections(h.setup());
    EXPECT_TRUE(unreachable.empty()) << testing::PrintToString(unreachable);
    if (roof) {
      // The outside of the block is all there is to machine.
      EXPECT_GT(h.named("Profile"), 0u);
      EXPECT_EQ(h.named("Profile"), h.names().size()) << testing::PrintToString(h.names());
      continue;
    }
    for (const char* family : {"Island Rough", "Through Pocket", "Through Pocket Finish", "Center Drill", "Drill",
                               "Bore Rough", "Island Finish", "Floor Finish", "Closed Pocket"})
      EXPECT_GT(h.named(family), 0u) << family << " in " << testing::PrintToString(h.names());
  }
}

}  // namespace
}  // namespace run_test
