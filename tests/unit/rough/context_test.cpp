// The rough agent's view of the active setup: which setup, its two transforms, the bodies of its models.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include "host/sim/brep/brep_document.h"
#include "tests/support/setup_host.h"
#include "tests/unit/rough/rough_fixture.h"

using namespace kelvane;

namespace {

using core::rough::_rough_get_cam_context;
using rough_test::Shop;

// The rig gains one prerequisite at a time: a document, then a CAM product, then a setup that is
// not active. Each check runs before the next piece is added, so a context that turns up too early
// points at the step that let it through.
TEST(RoughContext, NothingWithoutADocumentACamProductOrAnActiveSetup) {
  support::HostOptions options = support::bare_host_options();
  options.host.userInterface = false;
  support::SetupHost rig(options);
  auto& host = rig.host();
  EXPECT_FALSE(_rough_get_cam_context(host.application()));
  rig.make_active(rough_test::pocket_with_island().build());
  EXPECT_FALSE(_rough_get_cam_context(host.application()));  // no CAM product yet
  // After camOf the document has its CAM product, so the piece still missing is a setup.
  auto cam = sim::camOf(rig.part().document);
  EXPECT_FALSE(_rough_get_cam_context(host.application()));  // no setup
  sim::SetupOptions inactive;
  inactive.activate = false;
  sim::addSetup(cam, {rig.part().body}, inactive);
  EXPECT_FALSE(_rough_get_cam_context(host.application()));
  EXPECT_FALSE(_rough_get_cam_context(nullptr));
}

TEST(RoughContext, TheFirstActiveSetupAndItsTransforms) {
  Shop shop(rough_test::pocket_with_island().build());
  // A second setup turned about Z with its origin away from the model's, made active as well.
  host::Matrix3D turned;
  // The setup's X runs along the model's Y and its Y along the model's minus X, so a swapped,
  // inverted or shifted transform changes the numbers checked below.
  turned.setWithCoordinateSystem({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  sim::SetupOptions second;
  second.workCoordinateSystem = turned;
  auto other = sim::addSetup(shop.cam(), {shop.part().body}, second);
  // With every setup active, their order in the list is what decides between them.
  for (size_t i = 0; i < shop.cam()->setups()->count(); ++i)
    std::dynamic_pointer_cast<sim::SimSetup>(shop.cam()->setups()->item(i))->setActive(true);

  auto ctx = _rough_get_cam_context(host::Application::get());
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->setup, shop.setup());
  EXPECT_EQ(ctx->cam_product, shop.cam());

  std::dynamic_pointer_cast<sim::SimSetup>(shop.setup())->setActive(false);
  ctx = _rough_get_cam_context(host::Application::get());
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->setup, other);
  host::Point3D p{1, 3, 3};  // one unit along the setup's X from its origin
  p.transformBy(ctx->modelToWcsTransform);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
  EXPECT_NEAR(p.z, 0, 1e-12);
  // Taking off the origin as for a point would end at (0, 1, -3); turning alone gives (2, 0, 0).
  host::Vector3D v{0, 2, 0};  // a direction only turns
  v.transformBy(ctx->vectorTransform);
  EXPECT_NEAR(v.x, 2, 1e-12);
  EXPECT_NEAR(v.y, 0, 1e-12);
  EXPECT_NEAR(ctx->setup_z_axis.z, 1, 1e-12);
}

TEST(RoughContext, BodiesOfTheModelsInOrder) {
  auto design = sim::SimDesign::create();
  auto box = [](double x) { return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 1, 1, 1).Shape(); };
  auto direct = design->addBody(box(0), "B");
  auto three = design->addComponent("C");
  // These bodies belong to the component, not the root, so they are reached through the occurrence
  // added to the models below.
  for (int i = 1; i <= 3; ++i) design->addBody(box(2 * i), "C" + std::to_string(i), three);
  auto models = host::ObjectCollection::create();
  models->add(direct);
  models->add(design->addOccurrence(three, gp_Trsf()));
  std::vector<std::string> names;
  for (const auto& b : core::rough::_rough_get_all_bodies(models)) names.push_back(b->name());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C1", "C2", "C3"}));
}

}  // namespace
