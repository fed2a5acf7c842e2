// The rough agent's driver in the simulated host: what it claims and drops, the order of its operations, the
// hole-only skip, open pockets alone, the special-pocket step and failures.
#include <gtest/gtest.h>

#include "tests/unit/rough/rough_fixture.h"

namespace {

using core::rough::_run_rough_agent_logic;
using rough_test::Shop;
using Names = std::vector<std::string>;

TEST(RoughDriver, AutomaticRunOnAPocketWithAnIsland) {
  Shop shop(rough_test::pocket_with_island().build());
  _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, true);
  EXPECT_EQ(shop.op_names(), (Names{"Profile Rough", "Island Rough", "Over Island Rough"}));
  EXPECT_TRUE(shop.invalid_after_generation().empty());
  EXPECT_EQ(shop.core().island_claims().get_global_registry().count(), 1u);
}

}  // namespace
