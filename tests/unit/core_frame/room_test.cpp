// The room a tool has in a selection, as the host measures it: the largest circle inside the region the faces
// cover seen from the setup's Z, islands standing in it taken out, holes in it passed over.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/shared/room.h"
#include "core/shared/setup_context.h"
#include "tests/support/part_builder.h"

using namespace kelvane;

namespace {

core::Ring polygon(std::initializer_list<std::pair<double, double>> points) {
  core::Ring ring;
  for (auto [x, y] : points) ring.push_back({x, y});
  return ring;
}

TEST(InscribedCircle, OfRegionsWithAndWithoutIslands) {
  struct Case {
    const char* what;
    core::Region region;
    double radius, x, y;  // cm; x and y only where the centre is unique
  };
  const Case cases[] = {
      {"a 2 x 1 rectangle: half its width", {{polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}})}}, 0.5, NAN, 0.5},
      {"a 3-4-5 triangle: its incircle", {{polygon({{0, 0}, {4, 0}, {0, 3}})}}, 1.0, 1.0, 1.0},
      // Between a 6 x 6 square and a 2 x 2 island at its centre the largest circle sits in a corner.
      {"a square ring",
       {{polygon({{0, 0}, {6, 0}, {6, 6}, {0, 6}}), polygon({{2, 2}, {4, 2}, {4, 4}, {2, 4}})}},
       3 - (3 + std::sqrt(2.0)) / (std::sqrt(2.0) + 1),
       NAN,
       NAN},
      {"a ring that is no region", {{polygon({{0, 0}, {1, 0}, {2, 0}})}}, 0.0, NAN, NAN},
      {"nothing", {}, 0.0, NAN, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto circle = core::largest_inscribed_circle(c.region);
    EXPECT_NEAR(circle.radius, c.radius, 1e-4);
    if (!std::isnan(c.x)) {
      EXPECT_NEAR(circle.x, c.x, 1e-3);
    }
    if (!std::isnan(c.y)) {
      EXPECT_NEAR(circle.y, c.y, 1e-3);
    }
  }
}

// The agents ask for the same selection's room many times; an answer given again must be the one for those very
// numbers: a region that differs in one coordinate, or a coarser precision, is measured anew.
TEST(InscribedCircle, AnAnswerGivenAgainIsForTheSameNumbersOnly) {
  const core::Region wide{{polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}})}};
  const core::Region narrow{{polygon({{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}})}};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_NEAR(core::largest_inscribed_circle(wide).radius, 0.5, 1e-4);
    EXPECT_NEAR(core::largest_inscribed_circle(narrow).radius, 0.25, 1e-4);
    EXPECT_NEAR(core::largest_inscribed_circle(wide, 0.3).radius, 0.5, 0.3);
  }
  core::Region moved = wide;
  moved.rings[0][2].y = 1.5;
  moved.rings[0][3].y = 1.5;
  EXPECT_NEAR(core::largest_inscribed_circle(moved).radius, 0.75, 1e-4);
  EXPECT_NEAR(core::largest_inscribed_circle(wide).radius, 0.5, 1e-4);
}

// A tool fits when its diameter and the stock on both sides stay within the circle less the host's tolerance: a
// mill exactly as wide as a slot does not.
TEST(InscribedCircle, ATightFitLeavesTheHostsTolerance) {
  EXPECT_TRUE(core::fits_room(0.5, 0.02, 0.2705));
  EXPECT_FALSE(core::fits_room(0.5, 0.02, 0.2704));
  EXPECT_FALSE(core::fits_room(0.572, 0.0, 0.286));
}

host::Matrix3D setup_of(const support::Part& part) { return core::model_to_setup_transform(part.setup()); }

TEST(FaceRoom, AsTheHostSeesTheFaceFromTheSetupsZ) {
  struct Case {
    const char* what;
    support::PartBuilder part;
    double x, y, z;  // mm: a point of the floor
    double room_mm;  // radius
  };
  const Case cases[] = {
      {"a 12 mm slot",
       support::PartBuilder().box(100, 60, 20).pocket({.x = 50, .y = 30, .width = 40, .length = 12, .depth = 5}), 50,
       30, 15, 6.0},
      // The box in the model's X and Y says 40 mm; the room is still half the slot's width.
      {"the slot turned 45 degrees",
       support::PartBuilder().box(100, 60, 20).pocket({.x = 50, .y = 30, .width = 40, .length = 5.72, .depth = 5}), 50,
       30, 15, 2.86},
      // A tool passes over the hole: the floor's room is that of the whole pocket.
      {"a floor with a hole",
       support::PartBuilder()
           .box(100, 60, 20)
           .pocket({.x = 50, .y = 30, .width = 30, .length = 30, .depth = 5})
           .hole({.x = 50, .y = 30, .diameter = 8}),
       40, 30, 15, 15.0},
      // An island standing on the floor takes its room: a corner between it and the walls holds the circle.
      {"a floor with an island",
       support::PartBuilder()
           .box(100, 60, 20)
           .pocket({.x = 50, .y = 30, .width = 30, .length = 30, .depth = 10})
           .block(50, 30, 10, 10, 10, 15),
       40, 20, 10, 15 - (15 + 5 * std::sqrt(2.0)) / (std::sqrt(2.0) + 1)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    support::PartBuilder b = c.part;
    if (i == 1) b.rotate('z', 45);
    const auto part = b.build();
    host::Point3D p{c.x / 10, c.y / 10, c.z / 10};
    if (i == 1) {
      // The point turned with the part.
      const double r = std::hypot(p.x, p.y), a = std::atan2(p.y, p.x) + std::numbers::pi / 4;
      p = {r * std::cos(a), r * std::sin(a), p.z};
    }
    const auto floor = part.faceAt(p.x * 10, p.y * 10, p.z * 10);
    ASSERT_TRUE(floor);
    const auto room = core::face_room(floor, setup_of(part));
    ASSERT_TRUE(room);
    EXPECT_NEAR(*room * 10, c.room_mm, 0.01);
  }
}

}  // namespace
