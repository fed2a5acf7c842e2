// The finish agent end to end: "Floor Finish" per island floor and one "Profile Finish", the user's choices,
// the Thai failure message; the part's extents and the silhouette's tightest corner it sizes its tools by.
#include <gtest/gtest.h>

#include "core/run_inputs_json.h"
#include "tests/support/setup_host.h"
#include "tests/unit/finish/finish_fixture.h"

using namespace kelvane;

namespace {

using finish_test::Names;
using finish_test::PartBuilder;
using finish_test::Shop;
using json = nlohmann::ordered_json;

// The finishing section of a tool overrides map as the dialog writes it.
std::optional<core::FinishToolOverrides> finish_of(const std::optional<json>& section) {
  if (!section) return std::nullopt;
  return core::json_io::tool_overrides_from_json(json{{"finish", *section}}).finish;
}

namespace finish = core::finish;

const char* const kThaiFailure = "ทำงานล้มเหลว:\n";

TEST(FinishAgent, FloorsAroundIslandsThenTheProfile) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10, 12});
  finish::run_finish_agent(shop.core(), std::nullopt, true);
  EXPECT_EQ(shop.messages(), Names{});
  ASSERT_EQ(shop.op_names(), (Names{"Floor Finish", "Profile Finish"}));

  const auto floor = shop.ops()[0];
  EXPECT_EQ(floor.strategy, "pocket2d");
  for (const auto& [param, expr] :
       std::vector<std::pair<std::string, std::string>>{{"tolerance", "0.01 mm"},
                                                        {"maximumStepover", "tool_diameter * 0.7"},
                                                        {"bothWays", "true"},
                                                        {"rampType", "'plunge'"},
                                                        {"useStockToLeave", "true"},
                                                        {"stockToLeave", "0.1 mm"},
                                                        {"verticalStockToLeave", "0 mm"}})
    EXPECT_EQ(floor.expr(param), expr) << param;
  const auto pockets = floor.selections("pockets");
  ASSERT_EQ(pockets.size(), 1u);
  ASSERT_EQ(pockets[0].size(), 1u);
  EXPECT_EQ(host::cast<host::BRepFace>(pockets[0][0])->entityToken(), shop.part().faceAt(30, 30, 20)->entityToken());
  // The island leaves 20 mm around it: below 0.9 x 20 mm and at most 0.2 x 100 mm.
  EXPECT_EQ(floor.tool, "D12.0mm");

  const auto profile = shop.ops()[1];
  EXPECT_EQ(profile.strategy, "contour2d");
  for (const auto& [param, expr] :
       std::vector<std::pair<std::string, std::string>>{{"compensationType", "'wear'"},
                                                        {"cornerMode", "'sharp'"},
                                                        {"tolerance", "0.01 mm"},
                                                        {"doMultipleDepths", "true"},
                                                        {"maximumStepdown", "1.5 * tool_diameter"},
                                                        {"useEvenStepdowns", "true"}})
    EXPECT_EQ(profile.expr(param), expr) << param;
  auto contours =
      host::cast<host::CadContours2dParameterValue>(profile.op->parameters()->itemByName("contours")->value())
          ->getCurveSelections();
  ASSERT_EQ(contours->count(), 1u);
  auto silhouette = host::cast<host::SilhouetteSelection>(contours->item(0));
  ASSERT_TRUE(silhouette);
  EXPECT_TRUE(silhouette->isSetupModelSelected());
  EXPECT_EQ(silhouette->loopType(), host::LoopTypes::OnlyOutsideLoops);
  EXPECT_EQ(silhouette->sideType(), host::SideTypes::StartOutsideSideType);
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
}

struct RunCase {
  const char* what;
  PartBuilder part;
  std::optional<std::vector<core::rough::IslandFloor>> floors;
  std::optional<json> overrides;
  std::vector<std::pair<std::string, std::string>> ops;  // (name, tool)
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class FinishRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(FinishRuns, OperationsAndTools) {
  const RunCase& c = GetParam();
  Shop shop(c.part.build());
  finish_test::use_library(shop, {3, 6, 10, 12});
  finish::run_finish_agent(shop.core(), std::nullopt, false, c.floors, finish_of(c.overrides));
  EXPECT_EQ(shop.messages(), Names{});
  std::vector<std::pair<std::string, std::string>> ops;
  for (const auto& o : shop.ops()) ops.emplace_back(o.name, o.tool);
  EXPECT_EQ(ops, c.ops);
  EXPECT_EQ(shop.invalid_after_generation(), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinishRuns,
    ::testing::Values(RunCase{"floors handed in as none: no floor scan, the profile still",
                              finish_test::pocket_with_island(),
                              std::vector<core::rough::IslandFloor>{},
                              std::nullopt,
                              {{"Profile Finish", "D12.0mm"}}},
                      // 5 mm corners allow up to 10.5 mm; the 60 mm side allows 12 mm.
                      RunCase{"a plate without islands: the profile, sized by its corners",
                              PartBuilder().roundedPlate(100, 60, 10, 5),
                              std::nullopt,
                              std::nullopt,
                              {{"Profile Finish", "D10.0mm"}}},
                      RunCase{"an empty section counts as none",
                              finish_test::pocket_with_island(),
                              std::nullopt,
                              json::object(),
                              {{"Floor Finish", "D12.0mm"}, {"Profile Finish", "D12.0mm"}}},
                      RunCase{"only the profile tool chosen",
                              finish_test::pocket_with_island(),
                              std::nullopt,
                              json::parse(R"({"profile_tool": "D3.0mm"})"),
                              {{"Floor Finish", "D12.0mm"}, {"Profile Finish", "D3.0mm"}}},
                      RunCase{"the floor row's tool",
                              finish_test::pocket_with_island(),
                              std::nullopt,
                              json::parse(R"({"floor_tools": [{"z_mm": 20.0, "tool": "D6.0mm"}], "island_tools": [],
                               "profile_tool": null, "over_island_tools": []})"),
                              {{"Floor Finish", "D6.0mm"}, {"Profile Finish", "D12.0mm"}}}));

TEST(FinishAgent, AFailingFloorBuilderShowsTheThaiMessageOnceAndEndsTheAgent) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6});
  // A floor face of a part that no longer exists: the host refuses it in the pocket selection.
  core::rough::IslandFloor gone;
  gone.face = PartBuilder().box(50, 50, 10).build().faceAt(25, 25, 10);
  ASSERT_TRUE(gone.face);
  finish::run_finish_agent(shop.core(), std::nullopt, false, std::vector<core::rough::IslandFloor>{gone});
  ASSERT_EQ(shop.messages().size(), 1u);
  EXPECT_EQ(shop.messages()[0].rfind(kThaiFailure, 0), 0u) << shop.messages()[0];
  EXPECT_GT(shop.messages()[0].size(), std::string(kThaiFailure).size());
  EXPECT_TRUE(shop.ops().empty());  // no profile finish after the failure
}

TEST(FinishAgent, NothingWithoutAnActiveSetup) {
  sim::SetupOptions options;
  options.activate = false;
  Shop shop(finish_test::pocket_with_island().build(), options);
  finish::run_finish_agent(shop.core());
  EXPECT_EQ(shop.messages(), Names{});
  EXPECT_TRUE(shop.ops().empty());
}

// ---- Extents and the silhouette ------------------------------------------------------------------------------

host::Matrix3D to_setup(const host::Point3D& origin, const host::Vector3D& x, const host::Vector3D& y,
                        const host::Vector3D& z) {
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem(origin, x, y, z);
  wcs.invert();
  return wcs;
}

TEST(ModelExtents, SizeAlongTheSetupAxesAndHeightRange) {
  const support::Part part = PartBuilder().box(100, 60, 30).build();
  auto models = host::ObjectCollection::create();
  models->add(part.body);
  const auto upright = to_setup({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const auto raised = to_setup({0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const auto turned = to_setup({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  auto near = [](std::pair<double, double> got, std::pair<double, double> want) {
    return std::abs(got.first - want.first) < 1e-9 && std::abs(got.second - want.second) < 1e-9;
  };
  EXPECT_TRUE(near(finish::_finish_get_model_bbox_size(models, upright), {100.0, 60.0}));
  EXPECT_TRUE(near(finish::_finish_get_model_bbox_size(models, raised), {100.0, 60.0}));
  EXPECT_TRUE(near(finish::_finish_get_model_bbox_size(models, turned), {60.0, 100.0}));
  EXPECT_TRUE(near(finish::_finish_get_model_z_range_wcs(models, upright), {0.0, 3.0}));
  EXPECT_TRUE(near(finish::_finish_get_model_z_range_wcs(models, raised), {-3.0, 0.0}));

  // A component as the model is measured by its own box, not taken for a missing model.
  const support::Part small = PartBuilder().box(60, 40, 10).build();
  auto components = host::ObjectCollection::create();
  components->add(small.design->rootComponent());
  EXPECT_TRUE(near(finish::_finish_get_model_bbox_size(components, upright), {60.0, 40.0}));

  auto empty = host::ObjectCollection::create();
  EXPECT_EQ(finish::_finish_get_model_bbox_size(empty, upright), (std::pair<double, double>{100.0, 100.0}));
  EXPECT_EQ(finish::_finish_get_model_z_range_wcs(empty, upright), (std::pair<double, double>{0.0, 10.0}));
  // Items that are neither bodies nor occurrences give no body and no box.
  auto odd = host::ObjectCollection::create();
  odd->add(part.body->faces()[0]);
  EXPECT_TRUE(finish::_finish_get_all_bodies(odd).empty());
  EXPECT_EQ(finish::_finish_get_model_bbox_size(odd, upright), (std::pair<double, double>{100.0, 100.0}));
}

struct SilhouetteCase {
  const char* what;
  PartBuilder part;
  double min_r_mm;
};

void PrintTo(const SilhouetteCase& c, std::ostream* os) { *os << c.what; }

class SilhouetteRadius : public ::testing::TestWithParam<SilhouetteCase> {};

TEST_P(SilhouetteRadius, SmallestCornerOfTheWidestFlatOutline) {
  const SilhouetteCase& c = GetParam();
  const support::Part part = c.part.build();
  auto models = host::ObjectCollection::create();
  models->add(part.body);
  EXPECT_NEAR(finish::_finish_scan_silhouette_min_r(models), c.min_r_mm, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SilhouetteRadius,
    ::testing::Values(SilhouetteCase{"sharp corners", PartBuilder().box(100, 60, 20), 0.0},
                      SilhouetteCase{"rounded corners", PartBuilder().roundedPlate(100, 60, 20, 5), 5.0},
                      SilhouetteCase{"a round part", PartBuilder().cylinder(0, 0, 0, 50, 10), 25.0},
                      SilhouetteCase{
                          "a pocket's tighter corners inside do not count",
                          PartBuilder()
                              .roundedPlate(100, 60, 20, 5)
                              .pocket({.x = 50, .y = 30, .width = 30, .length = 20, .depth = 5, .cornerRadius = 2}),
                          5.0},
                      SilhouetteCase{"a rounded boss on a sharp plate: the plate's outline is wider",
                                     PartBuilder().box(100, 60, 20).block(50, 30, 20, 20, 20, 30, 3), 0.0}));

}  // namespace

namespace {

TEST(SetupContext, TheActiveSetupAndItsTransforms) {
  Shop shop(PartBuilder().box(100, 60, 30).build());
  // A second setup, active, with its origin 5 cm up and the model's axes.
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem({0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  sim::SetupOptions options;
  options.workCoordinateSystem = wcs;
  auto second = sim::addSetup(shop.cam(), {shop.part().body}, options);

  auto island = finish::_island_get_cam_context(host::Application::get());
  auto finish_ctx = finish::_finish_get_cam_context(host::Application::get());
  ASSERT_TRUE(island && finish_ctx);
  EXPECT_EQ(island->setup, second);
  EXPECT_EQ(finish_ctx->setup, second);
  EXPECT_EQ(island->cam_product, shop.cam());
  EXPECT_EQ(finish_ctx->cam_product, nullptr);
  EXPECT_NEAR(island->setup_z_axis.z, 1.0, 1e-12);
  host::Point3D p = host::Point3D::create(1, 2, 7);
  p.transformBy(island->modelToWcsTransform);
  EXPECT_NEAR(p.z, 2.0, 1e-12);
  host::Vector3D n = host::Vector3D::create(0, 0, 1);
  n.transformBy(island->vectorTransform);
  EXPECT_NEAR(n.z, 1.0, 1e-12);
  EXPECT_NEAR(n.x * n.x + n.y * n.y, 0.0, 1e-24);
}

TEST(SetupContext, NoneWithoutACamProduct) {
  support::SetupHost rig(support::bare_host_options());
  rig.make_active(PartBuilder().box(10, 10, 10).build());  // a design whose Manufacture workspace was never opened
  EXPECT_FALSE(finish::_island_get_cam_context(host::Application::get()));
  EXPECT_FALSE(finish::_finish_get_cam_context(host::Application::get()));
}

}  // namespace
