// What the rough agent recognises on built parts: island floors with their critical gap, open pockets with
// their wall height and corner radius, island tops below their body's top; seen from above and from below.
#include <gtest/gtest.h>

#include "core/shared/island_floors.h"
#include "tests/unit/rough/rough_fixture.h"

using namespace kelvane;

namespace {

using rough_test::Shop;
using support::PartBuilder;
using support::Side;

// The plate's top is at z 30 mm. Part dimensions are in mm, while the levels the scans return are
// in cm below the stock top, so a face at z 20 mm is expected at -1.0.
PartBuilder plate() { return PartBuilder().box(100, 100, 30); }
// Spans 20 to 80 mm in X and Y with its floor at z 20 mm; the gaps expected below are measured
// from these walls.
const support::Pocket kPocket{.x = 50, .y = 50, .width = 60, .length = 60, .depth = 10};

// When floors is 0 the two values after it are placeholders and are not compared.
struct IslandCase {
  const char* label;
  support::Part part;
  size_t floors;
  double z_level;       // cm, setup coordinates (origin at the stock top, bosses included)
  double critical_gap;  // cm
};

TEST(IslandFloorScan, FloorsLevelsAndGaps) {
  // The gap is the smallest clear distance around the islands, to a wall or to each other. An
  // island centred at x = 35 and 20 mm wide starts at 25, 5 mm from the wall at 20, hence 0.5. The
  // one at y = 74 ends at 79, leaving 1 mm. Among the eight, the close pair ends at y = 53 and
  // starts at 56.5, leaving 3.5 mm. An island 0.05 mm high is ignored and one 0.2 mm high counts.
  // With a boss there is no wall to measure to, so the gap keeps its large start value.
  const IslandCase cases[] = {
      {"pocket without island", plate().pocket(kPocket).build(), 0, 0, 0},
      {"hole in the pocket floor",
       plate().pocket(kPocket).hole({.x = 50, .y = 50, .diameter = 10, .depth = 15}).build(), 0, 0, 0},
      {"centred island: 20 mm to every wall", rough_test::pocket_with_island().build(), 1, -1.0, 2.0},
      {"island 5 mm from one wall", plate().pocket(kPocket).block(35, 50, 20, 20, 20, 25).build(), 1, -1.0, 0.5},
      {"three islands, the narrowest gap to the wall measured last",
       plate()
           .pocket(kPocket)
           .block(30, 50, 10, 10, 20, 25)
           .block(70, 50, 10, 10, 20, 25)
           .block(50, 74, 10, 10, 20, 25)
           .build(),
       1, -1.0, 0.1},
      {"eight islands, one close pair among far ones",
       plate()
           .pocket(kPocket)
           .block(30, 30, 6, 6, 20, 25)
           .block(50, 30, 6, 6, 20, 25)
           .block(70, 30, 6, 6, 20, 25)
           .block(30, 50, 6, 6, 20, 25)
           .block(50, 50, 6, 6, 20, 25)
           .block(30, 70, 6, 6, 20, 25)
           .block(70, 50, 6, 6, 20, 25)
           .block(70, 59.5, 6, 6, 20, 25)
           .build(),
       1, -1.0, 0.35},
      {"island barely above the floor", plate().pocket(kPocket).block(50, 50, 20, 20, 20, 20.05).build(), 0, 0, 0},
      {"island 0.2 mm high", plate().pocket(kPocket).block(50, 50, 20, 20, 20, 20.2).build(), 1, -1.0, 2.0},
      {"boss on the top face: no rising outer wall",
       plate().boss({.x = 50, .y = 50, .diameter = 10, .height = 5}).build(), 1, -0.5, 99999.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(c.part);
    const auto floors = rough_test::island_floors(shop);
    ASSERT_EQ(floors.size(), c.floors);
    // Without a floor there is no floors[0] to read; the size assertion above protects the cases
    // that do go on.
    if (c.floors == 0) continue;
    EXPECT_NEAR(floors[0].z_level, c.z_level, 1e-9);
    EXPECT_NEAR(floors[0].depth, -c.z_level, 1e-9);
    EXPECT_NEAR(floors[0].critical_gap, c.critical_gap, 1e-6);
  }
}

TEST(IslandFloorScan, TwoIslandsOnOneFloorGiveOneRecordAndTheirGap) {
  Shop shop(plate().pocket(kPocket).block(35, 50, 10, 10, 20, 25).block(55, 50, 10, 10, 20, 25).build());
  const auto floors = rough_test::island_floors(shop);
  // Records are kept per floor face, not per island, so two islands on one face must not produce
  // two operations.
  ASSERT_EQ(floors.size(), 1u);
  EXPECT_NEAR(floors[0].critical_gap, 1.0, 1e-6);  // 10 mm between the islands, 10 mm to the wall
}

TEST(IslandFloorScan, UpsideDownPartSeenFromBelow) {
  sim::SetupOptions below;
  below.flipped = true;
  // Turning both the part and the setup over cancels out, so the values must equal those of the
  // upright pocket.
  Shop shop(rough_test::pocket_with_island().flip().build(), below);
  const auto floors = rough_test::island_floors(shop);
  ASSERT_EQ(floors.size(), 1u);
  EXPECT_NEAR(floors[0].z_level, -1.0, 1e-9);
  EXPECT_NEAR(floors[0].critical_gap, 2.0, 1e-6);
}

// A floor as the host gives it, except that no loop of it can tell its box: what a kernel failure on a
// degenerate loop looks like to the gap search.
class LoopBoxesFail : public host::BRepLoop {
 public:
  explicit LoopBoxesFail(host::Ptr<host::BRepLoop> loop) : loop_(std::move(loop)) {}
  bool isOuter() const override { return loop_->isOuter(); }
  const std::vector<host::Ptr<host::BRepCoEdge>>& coEdges() const override { return loop_->coEdges(); }
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override { return loop_->edges(); }
  // This leads back to the real face, whose loops do have boxes; the failure is seen just by code
  // that holds the wrapped loop.
  host::Ptr<host::BRepFace> face() const override { return loop_->face(); }
  host::Ptr<host::BRepBody> body() const override { return loop_->body(); }
  // The one departure from the wrapped loop: it throws, as opposed to returning an empty box, so
  // the caller has to catch it.
  host::Ptr<host::BoundingBox3D> boundingBox() const override { throw host::HostError("no box for this loop"); }

 private:
  // Held for the wrapper's whole life, since coEdges() and edges() hand out references into the
  // wrapped loop.
  host::Ptr<host::BRepLoop> loop_;
};

// Stands in for a floor face and forwards everything except loops(), which hands out the failing
// wrappers. Any other difference from the real face would spoil the comparison of the two gaps.
class FloorWithUnboxedLoops : public host::BRepFace {
 public:
  explicit FloorWithUnboxedLoops(host::Ptr<host::BRepFace> face) : face_(std::move(face)) {
    // The wrappers are built once and stored because loops() returns a reference, which must stay
    // valid after the call.
    for (const auto& loop : face_->loops()) loops_.push_back(std::make_shared<LoopBoxesFail>(loop));
  }
  host::Ptr<host::Surface> geometry() const override { return face_->geometry(); }
  host::Ptr<host::SurfaceEvaluator> evaluator() const override { return face_->evaluator(); }
  bool isParamReversed() const override { return face_->isParamReversed(); }
  double area() const override { return face_->area(); }
  host::Point3D centroid() const override { return face_->centroid(); }
  host::Point3D pointOnFace() const override { return face_->pointOnFace(); }
  bool isPointOnFace(const host::Point3D& p) const override { return face_->isPointOnFace(p); }
  host::Ptr<host::BoundingBox3D> boundingBox() const override { return face_->boundingBox(); }
  const std::vector<host::Ptr<host::BRepLoop>>& loops() const override { return loops_; }
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override { return face_->edges(); }
  const std::vector<host::Ptr<host::BRepVertex>>& vertices() const override { return face_->vertices(); }
  std::vector<host::Ptr<host::BRepFace>> tangentiallyConnectedFaces() const override {
    return face_->tangentiallyConnectedFaces();
  }
  host::Ptr<host::BRepBody> body() const override { return face_->body(); }
  std::string entityToken() const override { return face_->entityToken(); }
  int tempId() const override { return face_->tempId(); }
  host::Ptr<host::BRepFace> nativeObject() const override { return face_->nativeObject(); }
  host::Ptr<host::Occurrence> assemblyContext() const override { return face_->assemblyContext(); }

 private:
  host::Ptr<host::BRepFace> face_;
  std::vector<host::Ptr<host::BRepLoop>> loops_;
};

TEST(IslandFloorScan, LoopsWithoutABoxAreMeasuredAllTheSame) {
  Shop shop(plate().pocket(kPocket).block(35, 50, 10, 10, 20, 25).block(55, 50, 10, 10, 20, 25).build());
  // The point lies on the pocket floor between the wall at x = 20 and the first island, which
  // starts at 30.
  const auto floor = shop.part().faceAt(25, 50, 20);
  ASSERT_TRUE(floor);
  const auto to_setup = rough_test::context_of(shop).modelToWcsTransform;
  const double gap = core::_shared_get_floor_critical_gap(nullptr, floor, to_setup);
  EXPECT_NEAR(gap, 1.0, 1e-6);
  // The start value 0 differs from the real gap, so a call that throws before assigning fails the
  // last comparison as well.
  double unboxed = 0;
  EXPECT_NO_THROW(unboxed = core::_shared_get_floor_critical_gap(
                      nullptr, std::make_shared<FloorWithUnboxedLoops>(floor), to_setup));
  // The real floor's gap is the yardstick: losing the boxes may cost time but must not change the
  // result.
  EXPECT_NEAR(unboxed, gap, 1e-9);
}

// Units differ within a case: z_level and depth are in cm, min_r_mm is in mm. A radius of 0 means
// sharp corners.
struct OpenCase {
  const char* label;
  support::Part part;
  size_t pockets;
  double z_level, depth, min_r_mm;
};

TEST(OpenPocketScan, OpenFloorsTheirWallsAndCorners) {
  // An open floor needs at least one wall, at least one open side and nothing above it. The shelf
  // at z 20 mm beside a block up to 30 gives level -1.0 and wall height 1.0. The tunnel's lower
  // wall faces up too, but solid material covers it. In the last case the 6 mm hole has a radius
  // of 3 mm, smaller than the 5 mm corners, so it sets the minimum.
  const OpenCase cases[] = {
      {"closed pocket belongs to the pocket agents", plate().pocket(kPocket).build(), 0, 0, 0, 0},
      {"plain plate", plate().build(), 0, 0, 0, 0},
      {"a shelf walled on one side only", PartBuilder().box(100, 100, 20).boxAt(0, 0, 20, 50, 100, 10).build(), 1, -1.0,
       1.0, 0.0},
      {"pocket open to +X",
       plate().pocket({.x = 80, .y = 50, .width = 40, .length = 30, .depth = 5, .openSide = Side::XMax}).build(), 1,
       -0.5, 0.5, 0.0},
      {"rounded corners",
       plate()
           .pocket({.x = 80, .y = 50, .width = 40, .length = 30, .depth = 8, .cornerRadius = 5, .openSide = Side::XMax})
           .build(),
       1, -0.8, 0.8, 5.0},
      {"the lower wall of a tunnel lies under the part", rough_test::tunnel_along_x().build(), 0, 0, 0, 0},
      {"a hole in the floor counts for the radius",
       plate()
           .pocket({.x = 80, .y = 50, .width = 40, .length = 30, .depth = 5, .cornerRadius = 5, .openSide = Side::XMax})
           .hole({.x = 80, .y = 50, .diameter = 6})
           .build(),
       1, -0.5, 0.5, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(c.part);
    const auto found = rough_test::open_pockets(shop);
    ASSERT_EQ(found.size(), c.pockets);
    if (c.pockets == 0) continue;
    EXPECT_NEAR(found[0].z_level, c.z_level, 1e-9);
    EXPECT_NEAR(found[0].depth, c.depth, 1e-6);
    EXPECT_NEAR(found[0].min_r, c.min_r_mm, 1e-6);
  }
}

TEST(OpenPocketScan, UpsideDownPartSeenFromBelow) {
  sim::SetupOptions below;
  below.flipped = true;
  Shop shop(
      plate().pocket({.x = 80, .y = 50, .width = 40, .length = 30, .depth = 5, .openSide = Side::XMax}).flip().build(),
      below);
  // Both turns cancel here too, so the 5 mm pocket must read as it does from above.
  const auto found = rough_test::open_pockets(shop);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].z_level, -0.5, 1e-9);
  EXPECT_NEAR(found[0].depth, 0.5, 1e-6);
}

// The island stands on the floor at 20 mm, so the tops tried lie below, level with and above the
// plate.
struct OverCase {
  const char* label;
  double island_top;  // mm; the plate's top is 30
  size_t candidates;
};

TEST(OverIslandScan, IslandTopsBelowTheirBodysTop) {
  const OverCase cases[] = {
      {"top 5 mm below the plate", 25, 1},
      {"top level with the plate", 30, 0},
      {"top above the plate: the island is the body's top", 35, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Shop shop(rough_test::pocket_with_island(c.island_top).build());
    const auto found = rough_test::over_islands(shop);
    ASSERT_EQ(found.size(), c.candidates);
    if (c.candidates == 0) continue;
    // The top at 25 mm is 5 mm under the body's highest point, which is 0 in setup coordinates.
    // top_z is in cm and the overhead depth in mm: (0 - (-0.5)) * 10 = 5.
    EXPECT_NEAR(found[0].top_z, -0.5, 1e-9);
    EXPECT_NEAR(found[0].overhead_depth_mm, 5.0, 1e-6);
    EXPECT_NEAR(found[0].body_max_z, 0.0, 1e-9);
    // Only the island's flat top is machined over, never its walls.
    EXPECT_EQ(found[0].top_face->geometry()->surfaceType(), host::SurfaceTypes::PlaneSurfaceType);
  }
}

// A boss as high as the island, standing on the plate's top: the island in the pocket keeps its own top.
TEST(OverIslandScan, AnIslandAsHighAsABossOnAHigherFloorKeepsItsTop) {
  // Island and boss both rise 5 mm from their own floors, 20 to 25 and 30 to 35, so height above
  // the floor cannot tell them apart. The boss is the body's highest point and gives no candidate,
  // leaving the island with 35 - 25 = 10 mm above it.
  Shop shop(rough_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 5}).build());
  const auto found = rough_test::over_islands(shop);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].top_z, -1.0, 1e-9);  // 25 mm; the boss's top at 35 mm is the stock top
  EXPECT_NEAR(found[0].overhead_depth_mm, 10.0, 1e-6);
}

TEST(OverIslandScan, UpsideDownPartSeenFromBelow) {
  sim::SetupOptions below;
  below.flipped = true;
  Shop shop(rough_test::pocket_with_island().flip().build(), below);
  const auto found = rough_test::over_islands(shop);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].top_z, -0.5, 1e-9);
}

TEST(FloorObstacles, WallsOfTheOuterLoopAndTheIsland) {
  Shop shop(rough_test::pocket_with_island().build());
  const auto floors = rough_test::island_floors(shop);
  ASSERT_EQ(floors.size(), 1u);
  // The result has one group per loop of the floor: the outer loop with the pocket's four walls
  // and the inner loop with the island's four.
  auto groups = core::rough::_shared_get_floor_obstacle_wall_edges(floors[0].face,
                                                                   rough_test::context_of(shop).modelToWcsTransform);
  ASSERT_EQ(groups.size(), 2u);
  size_t outer = 0;
  for (const auto& g : groups) {
    EXPECT_EQ(g.wall_edges.size(), 4u);
    // Counting outer loops avoids relying on which group comes first.
    outer += g.loop->isOuter() ? 1 : 0;
  }
  EXPECT_EQ(outer, 1u);
}

}  // namespace
