// How the blind-pocket agent finds its setup: the first active one, its transforms, and a fresh scan per call.
#include <gtest/gtest.h>

#include "tests/unit/pockets/shop_fixture.h"

using namespace kelvane;

namespace {

using pockets_test::Shop;
using support::PartBuilder;

// Checks which setup the blind-pocket agent works on and how it maps the model into that setup.
// The tests share this part, whose single closed pocket has its floor at 20 mm in a 30 mm block.
// One test reads the context directly, and the others run the agent and look at the operations
// left in each setup.
support::Part one_pocket() {
  return PartBuilder().box(100, 100, 30).pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10}).build();
}

TEST(PocketContext, TransformsTakeTheSetupOriginAndAxis) {
  sim::SetupOptions o;
  o.flipped = true;
  Shop shop(one_pocket(), o);
  auto ctx = core::pockets::_pocket_get_cam_context(host::Application::get());
  ASSERT_TRUE(ctx);
  host::Point3D origin;
  host::Vector3D x, y, z;
  ctx->setup->workCoordinateSystem().getAsCoordinateSystem(origin, x, y, z);
  // The setup's own origin must land on zero in setup coordinates.
  origin.transformBy(ctx->modelToWcsTransform);
  EXPECT_NEAR(origin.distanceTo({0, 0, 0}), 0.0, 1e-12);
  host::Vector3D zz = ctx->setup_z_axis;
  // In the flipped setup Z points down in the model; the vector transform must turn it back to +Z.
  EXPECT_NEAR(zz.z, -1.0, 1e-12);
  zz.transformBy(ctx->vectorTransform);
  EXPECT_TRUE(zz.isEqualTo({0, 0, 1}, 1e-12));
  // The translation column is zero, so directions are turned but never shifted.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(ctx->vectorTransform.getCell(r, 3), 0.0);
}

TEST(PocketContext, OnlyTheActiveSetupIsMachined) {
  Shop shop(one_pocket());
  sim::SetupOptions second;
  second.name = "Second";
  auto other = sim::addSetup(shop.cam(), {shop.part().body}, second);
  // Adding the second setup makes it the active one and deactivates the first; the counts below
  // rest on this.
  ASSERT_TRUE(other->isActive());
  ASSERT_FALSE(shop.setup()->isActive());
  core::pockets::run_pocket_agent(shop.core(), "rough");
  EXPECT_EQ(shop.setup()->allOperations()->count(), 0u);
  EXPECT_EQ(other->allOperations()->count(), 1u);
}

// The finish call finds the pocket again after roughing and appends its floor and wall operations
// without repeating the rough.
TEST(PocketContext, TheFinishCallScansAgain) {
  Shop shop(one_pocket());
  core::pockets::run_pocket_agent(shop.core(), "rough");
  core::pockets::run_pocket_agent(shop.core(), "finish");
  EXPECT_EQ(shop.op_names(), (std::vector<std::string>{"Closed Pocket Rough", "Closed Pocket Floor Finish",
                                                       "Closed Pocket Wall Finish"}));
}

}  // namespace
