#include <gtest/gtest.h>

#include "core/shared/setup_context.h"
#include "tests/support/part_builder.h"

using namespace kelvane;

namespace {

// Model to setup points for a setup with this origin (cm) and these axes.
host::Matrix3D to_setup(host::Point3D origin, host::Vector3D x, host::Vector3D y, host::Vector3D z) {
  host::Matrix3D m;
  m.setWithCoordinateSystem(origin, x, y, z);
  m.invert();
  return m;
}

TEST(BodyTopInSetup, TheHighestOfAllEightCornersInSetupCoordinates) {
  // The body spans 1 to 3 cm in model Z and 0 to 10 cm in model X.
  auto part = support::PartBuilder().boxAt(0, 0, 10, 100, 80, 20).build();
  struct Case {
    const char* label;
    host::Matrix3D pt_transform;
    double top_cm;
  };
  const Case cases[] = {
      {"setup at the model origin", to_setup({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 3.0},
      {"setup origin on the top", to_setup({0, 0, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 0.0},
      // Upside down the body lies wholly below the origin: its highest point is its model bottom.
      {"flipped setup", to_setup({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}), -1.0},
      {"setup Z along model X", to_setup({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}), 10.0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(core::_get_body_bbox_max_z_wcs(part.body, c.pt_transform), c.top_cm, 1e-9) << c.label;
}

TEST(SetupTransforms, VectorsIgnoreTheSetupOrigin) {
  const auto points = to_setup({5, 6, 7}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  const auto vectors = core::vector_transform_of(points);
  auto origin = host::Point3D::create(5, 6, 7);
  origin.transformBy(points);
  EXPECT_TRUE(origin.isEqualTo({0, 0, 0}));
  auto x = host::Vector3D::create(0, 1, 0);
  x.transformBy(vectors);
  EXPECT_TRUE(x.isEqualTo({1, 0, 0}));
  auto p = host::Point3D::create(1, 2, 3);
  p.transformBy(vectors);
  EXPECT_TRUE(p.isEqualTo({2, -1, 3}));
}

}  // namespace
