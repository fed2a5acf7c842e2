// Which faces the special-pocket survey is offered as pocket floors.
#include "tests/unit/rough/rough_fixture.h"
#include "tests/unit/run/run_fixture.h"

using namespace kelvane;

namespace {

using run_test::json;

using run_test::RunHost;

struct FloorCase {
  const char* name;
  support::PartBuilder part;
  bool flipped;
  std::vector<double> floor_heights_mm;  // setup Z of the faces offered, in order of height
};

std::ostream& operator<<(std::ostream& os, const FloorCase& c) { return os << c.name; }

class FloorFaces : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorFaces, OfferUpwardPlanesBelowTheTopThatAreNoHoleBottoms) {
  const auto& c = GetParam();
  RunHost h;
  sim::SetupOptions options;
  options.flipped = c.flipped;
  h.set_up(c.part.build(), options);
  auto ctx = *core::rough::_rough_get_cam_context(host::Application::get());
  const auto floors =
      core::_pocket_get_floor_faces_for_apocket(ctx.setup, ctx.vectorTransform, ctx.modelToWcsTransform);
  std::vector<double> heights;
  for (const auto& f : floors) {
    auto p = f->pointOnFace();
    p.transformBy(ctx.modelToWcsTransform);
    heights.push_back(std::round(p.z * 100.0) / 10.0);  // mm, one decimal
  }
  std::sort(heights.begin(), heights.end());
  EXPECT_EQ(heights, c.floor_heights_mm);
}

// Setup Z is measured from the setup's origin at the top of the stock.
INSTANTIATE_TEST_SUITE_P(
    Parts, FloorFaces,
    testing::Values(
        FloorCase{"a plain box offers nothing", support::PartBuilder().box(40, 30, 20), false, {}},
        FloorCase{
            "a pocket floor",
            support::PartBuilder().box(40, 30, 20).pocket({.x = 20, .y = 15, .width = 20, .length = 10, .depth = 5}),
            false,
            {-5.0}},
        FloorCase{"0.6 mm below the top is offered, 0.4 mm is not",
                  support::PartBuilder()
                      .box(60, 30, 20)
                      .pocket({.x = 15, .y = 15, .width = 10, .length = 10, .depth = 0.6})
                      .pocket({.x = 45, .y = 15, .width = 10, .length = 10, .depth = 0.4}),
                  false,
                  {-0.6}},
        FloorCase{"the flat bottom of a blind hole is a hole bottom",
                  support::PartBuilder().box(40, 30, 20).hole({.x = 20, .y = 15, .diameter = 10, .depth = 8}),
                  false,
                  {}},
        FloorCase{"a pocket floor with many holes through it is no hole bottom",
                  support::PartBuilder()
                      .box(60, 40, 20)
                      .pocket({.x = 30, .y = 20, .width = 40, .length = 20, .depth = 5})
                      .hole({.x = 15, .y = 20, .diameter = 4})
                      .hole({.x = 22, .y = 20, .diameter = 4})
                      .hole({.x = 30, .y = 20, .diameter = 4})
                      .hole({.x = 38, .y = 20, .diameter = 4})
                      .hole({.x = 45, .y = 20, .diameter = 4}),
                  false,
                  {-5.0}},
        FloorCase{
            "a counterbore's step is a hole's",
            support::PartBuilder().box(40, 30, 20).counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 11}),
            false,
            {}},
        FloorCase{"the lower wall of a tunnel lies under the part", rough_test::tunnel_along_x(), false, {}},
        FloorCase{"a tunnel seen from below: its up-facing wall is under the part too",
                  rough_test::tunnel_along_x().flip(),
                  true,
                  {}},
        FloorCase{"an island top below the part top",
                  support::PartBuilder()
                      .box(60, 60, 30)
                      .pocket({.x = 30, .y = 30, .width = 40, .length = 40, .depth = 10})
                      .block(30, 30, 10, 10, 20, 25),
                  false,
                  {-10.0, -5.0}},
        FloorCase{"the same pocket machined from below",
                  support::PartBuilder()
                      .box(40, 30, 20)
                      .pocket({.x = 20, .y = 15, .width = 20, .length = 10, .depth = 5})
                      .flip(),
                  true,
                  {-5.0}}));

TEST(FloorFacesTransforms, WithoutTransformsHeightsAreTakenInModelSpace) {
  RunHost h;
  h.set_up(
      support::PartBuilder().box(40, 30, 20).pocket({.x = 20, .y = 15, .width = 20, .length = 10, .depth = 5}).build());
  const auto floors = core::_pocket_get_floor_faces_for_apocket(h.setup(), std::nullopt, std::nullopt);
  ASSERT_EQ(floors.size(), 1u);
  EXPECT_NEAR(floors[0]->pointOnFace().z, 1.5, 1e-9);
}

}  // namespace

namespace {

// A setup whose Z leans `degrees` about the model's X axis, its origin at the model's origin.
host::Matrix3D leaning_about_x(double degrees) {
  const double a = degrees * M_PI / 180.0;
  host::Matrix3D wcs;
  wcs.setWithCoordinateSystem({0, 0, 0}, {1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)});
  return wcs;
}

// Leaning 11 degrees, the box's highest point is a corner that is neither its minimum nor its maximum: measured
// from those two alone the top would lie 19 mm too low, level with this pocket floor 20 mm below the top.
TEST(FloorFacesTransforms, ATiltedSetupMeasuresTheTopAtTheHighestCorner) {
  RunHost h;
  sim::SetupOptions options;
  options.workCoordinateSystem = leaning_about_x(11.0);
  h.set_up(support::PartBuilder()
               .box(150, 150, 30)
               .pocket({.x = 75, .y = 47, .width = 10, .length = 10, .depth = 20})
               .build(),
           options);
  auto ctx = *core::rough::_rough_get_cam_context(host::Application::get());
  const auto floors =
      core::_pocket_get_floor_faces_for_apocket(ctx.setup, ctx.vectorTransform, ctx.modelToWcsTransform);
  std::vector<double> model_heights_mm;
  for (const auto& f : floors) model_heights_mm.push_back(std::round(f->pointOnFace().z * 100.0) / 10.0);
  std::sort(model_heights_mm.begin(), model_heights_mm.end());
  // The part's top leans too, so it is offered as well, as every face below the top is.
  EXPECT_EQ(model_heights_mm, (std::vector<double>{10.0, 30.0}));
}

}  // namespace
