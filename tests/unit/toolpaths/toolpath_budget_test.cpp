// The budget of one toolpath: past it the host stops the work and finds the toolpath invalid, "toolpath too
// large", whatever the strategy and however many threads offset the rings; within it nothing changes.
#include <cstdint>
#include <string>
#include <vector>

#include "host/sim/toolpaths/toolpath.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

using namespace sim::toolpath;

// Restores the host's budget when the test ends.
struct BudgetAsBefore {
  const size_t was = sim::toolpathPointBudget();
  ~BudgetAsBefore() { sim::setToolpathPointBudget(was); }
};

size_t pointsOf(const std::vector<Paths>& rings) {
  size_t n = 0;
  for (const auto& ring : rings)
    for (const auto& p : ring) n += p.size();
  return n;
}

// The rings count up to the first empty offset: threads that offset past it count nothing against the budget.
TEST(RingOffsets, RingsPastTheBudgetThrowAlikeOnAnyThreads) {
  const Paths area = offset(rectangle(0, 0, 60, 40), 15.0);  // round corners: hundreds of vertices per ring
  const auto deltaMm = [](int k) { return -0.5 * k; };
  const auto plain = offsetsUntilEmpty(area, deltaMm, 1, 5000, 1);
  ASSERT_GT(plain.size(), 20u);
  const size_t all = pointsOf(plain);
  const size_t firstThree = pointsOf({plain.begin(), plain.begin() + 3});
  for (size_t threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(offsetsUntilEmpty(area, deltaMm, 1, 5000, threads, {}, all), plain);
    EXPECT_THROW(offsetsUntilEmpty(area, deltaMm, 1, 5000, threads, {}, all - 1), sim::ToolpathTooLarge);
    EXPECT_THROW(offsetsUntilEmpty(area, deltaMm, 1, 5000, threads, {}, firstThree), sim::ToolpathTooLarge);
  }
}

TEST_F(Toolpaths, AToolpathPastTheBudgetIsInvalidAsTooLarge) {
  BudgetAsBefore restore;
  PartBuilder b;
  b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 60, .length = 40, .depth = 10, .cornerRadius = 12});
  use(b);
  struct Case {
    const char* strategy;
    bool pocket;
  };
  for (const Case c : {Case{"pocket2d", true}, Case{"contour2d", false}}) {
    SCOPED_TRACE(c.strategy);
    auto make = [&] {
      auto in = input(c.strategy, mill(6));
      if (c.pocket)
        selectPocket(in, faceAt(50, 40, 20));
      else
        selectContour(in, faceAt(50, 40, 20), host::SideTypes::AlwaysInsideSideType);
      return generate(in);
    };
    sim::setToolpathPointBudget(sim::kDefaultToolpathPoints);
    auto within = make();
    ASSERT_TRUE(within->isToolpathValid()) << within->generationMessage();
    const size_t points = sim::toolpathPoints(path(within));
    ASSERT_GT(points, 10u);
    // The same operation again with one point fewer to spend: the work stops, and the host says why.
    sim::setToolpathPointBudget(points - 1);
    auto past = make();
    EXPECT_FALSE(past->isToolpathValid());
    EXPECT_EQ(past->generationMessage(), "toolpath too large");
  }
}

}  // namespace
}  // namespace toolpath_test
