// The host offsets a large, finely curved region by several distances at once on a few threads; the rings, and
// every figure counted from them, must be exactly those the offsets one after another give (the reference host).
#include "host/sim/fast_paths.h"
#include "host/sim/toolpath.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

// Restores the host's fast-path setting when the test ends.
struct FastPathsAsBefore {
  const bool was = sim::fastPaths();
  ~FastPathsAsBefore() { sim::setFastPaths(was); }
};

void expectSame(const sim::ToolpathResult& a, const sim::ToolpathResult& b) {
  EXPECT_EQ(a.valid, b.valid);
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.warning, b.warning);
  EXPECT_EQ(a.cuttingMm, b.cuttingMm);
  EXPECT_EQ(a.plungeMm, b.plungeMm);
  EXPECT_EQ(a.rapidMm, b.rapidMm);
  EXPECT_EQ(a.cycleTimeS, b.cycleTimeS);
  EXPECT_EQ(a.passes, b.passes);
  EXPECT_EQ(a.stepdowns, b.stepdowns);
  EXPECT_EQ(a.restAreaMm2, b.restAreaMm2);
  ASSERT_EQ(a.cuts.size(), b.cuts.size());
  for (size_t i = 0; i < a.cuts.size(); ++i) {
    ASSERT_EQ(a.cuts[i].size(), b.cuts[i].size()) << "ring " << i;
    for (size_t j = 0; j < a.cuts[i].size(); ++j) {
      EXPECT_EQ(a.cuts[i][j].x, b.cuts[i][j].x) << "ring " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].y, b.cuts[i][j].y) << "ring " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].z, b.cuts[i][j].z) << "ring " << i << " point " << j;
    }
  }
}

TEST_F(Toolpaths, RingsOffsetSideBySideAreTheRingsOffsetOneAfterAnother) {
  struct Case {
    const char* strategy;
    const char* stepParameter;
  };
  for (const Case c : {Case{"pocket2d", "maximumStepover"}, Case{"adaptive2d", "optimalLoad"}}) {
    SCOPED_TRACE(c.strategy);
    // A pocket with wide round corners around two round islands: a few hundred vertices, tens of rings.
    PartBuilder b;
    b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 84, .length = 64, .depth = 10, .cornerRadius = 24});
    b.block(33, 40, 24, 24, 20, 30, 12).block(67, 40, 24, 24, 20, 30, 12);
    use(b);
    auto in = input(c.strategy, mill(6));
    selectPocket(in, faceAt(50, 18, 20));
    set(in, c.stepParameter, "0.7 mm");
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    ASSERT_GT(path(op).cuts.size(), 20u);

    FastPathsAsBefore restore;
    sim::setFastPaths(true);
    const auto sideBySide = sim::computeToolpath(*op);
    sim::setFastPaths(false);
    const auto oneAfterAnother = sim::computeToolpath(*op);
    ASSERT_TRUE(sideBySide && oneAfterAnother);
    expectSame(*sideBySide, *oneAfterAnother);
  }
}

}  // namespace
}  // namespace toolpath_test
