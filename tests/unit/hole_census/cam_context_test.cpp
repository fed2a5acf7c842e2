// The Hole Searcher's setup context: the four sentences that say what the user must do first, the active
// setup, and the transform from model into setup coordinates.
#include <gtest/gtest.h>

#include "tests/unit/hole_census/census_fixture.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

using hole_census::get_cam_context;

// One host is taken forward a step at a time, so each sentence appears only once the earlier
// obstacle is gone. The order of the steps is the order of the checks in get_cam_context.
TEST_F(CensusHost, EachMissingPieceIsNamedInTheOrderTheUserMustFixIt) {
  EXPECT_EQ(get_cam_context(host_->application()).message, "Please open a model file.");

  make_active(support::PartBuilder().box(40, 30, 10).build());
  EXPECT_EQ(get_cam_context(host_->application()).message, "CAM Product not accessible.");

  const auto product = sim::camOf(part().document);
  EXPECT_EQ(get_cam_context(host_->application()).message, "Please activate a CAM Setup.");

  // This setup has a model but is inactive, so the answer stays the same: setups that merely exist
  // do not count.
  sim::addSetup(product, {part().body}, inactive());
  EXPECT_EQ(get_cam_context(host_->application()).message, "Please activate a CAM Setup.");

  sim::addSetup(product, {}, boxed(*part().body->boundingBox()));
  // A failed lookup carries a message and no context; the next test checks the reverse for a
  // successful one.
  auto result = get_cam_context(host_->application());
  EXPECT_FALSE(result.context);
  EXPECT_EQ(result.message, "No models found in the active setup.");
}

// First and Second are inactive, so simply taking the first setup in the list would give the wrong
// name.
TEST_F(CensusHost, TheFirstActiveSetupIsTheOneReported) {
  make_part(support::PartBuilder().box(40, 30, 10), named("First", false));
  sim::addSetup(cam(), {part().body}, named("Second", false));
  sim::addSetup(cam(), {part().body}, named("Third"));
  auto result = get_cam_context(host_->application());
  ASSERT_TRUE(result.context);
  EXPECT_FALSE(result.message);
  EXPECT_EQ(result.context->setup->name(), "Third");
  EXPECT_EQ(result.context->ui, ui);
  EXPECT_EQ(result.context->doc, part().document);
  EXPECT_EQ(result.context->cam, cam());
}

// The origin and axes are the setup's frame in model coordinates, and the two points are one
// position seen from both frames. Each setup coordinate is the dot product of (model_point -
// origin) with that axis. For "upside down", (2, 3, 0) - (0, 0, 1) = (2, 3, -1), which gives 2, -3
// and 1 along x, y and z.
struct FrameCase {
  const char* name;
  host::Point3D origin;
  host::Vector3D x, y, z;
  host::Point3D model_point, setup_point;
};

TEST_F(CensusHost, ModelPointsAreCarriedIntoTheSetupsFrame) {
  const FrameCase cases[] = {
      {"model's own frame", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
      {"moved origin", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {0, 0, 0}},
      {"moved origin, one up", {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 4}, {0, 0, 1}},
      {"quarter turn about Z", {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
      {"upside down", {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {2, 3, 0}, {2, -3, 1}},
  };
  make_active(support::PartBuilder().box(40, 30, 10).build());
  const auto product = sim::camOf(part().document);
  // The setups pile up in one document, so each case relies on the newly added setup being the
  // active one. If an earlier one were still reported, "moved origin" would return (1, 2, 3)
  // instead of the zero point.
  for (const auto& c : cases) {
    auto wcs = host::Matrix3D::create();
    wcs.setWithCoordinateSystem(c.origin, c.x, c.y, c.z);
    sim::addSetup(product, {part().body}, frame(wcs));
    auto result = get_cam_context(host_->application());
    ASSERT_TRUE(result.context) << c.name;
    // transformBy changes the point in place, so it works on a copy of the constant case.
    auto p = c.model_point;
    p.transformBy(result.context->modelToWcsTransform);
    EXPECT_TRUE(p.isEqualTo(c.setup_point, 1e-12)) << c.name << ": " << p.x << ", " << p.y << ", " << p.z;
    EXPECT_TRUE(result.context->setup_z_axis.isEqualTo(c.z)) << c.name;
  }
}

}  // namespace
}  // namespace hole_census_test
