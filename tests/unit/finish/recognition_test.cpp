// Island recognition on built parts: which inner loops are islands, their height, base lift and gap, how
// islands group, the finish family's simpler scan, floor gaps and the chamfer band around an island's top.
#include <gtest/gtest.h>

#include "common/rounding.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt.hxx>

#include "tests/unit/finish/finish_fixture.h"

using namespace kelvane;

namespace {

using finish_test::PartBuilder;
using finish_test::Shop;
namespace edges = support::edges;
namespace finish = core::finish;

// A frustum standing on z0 (cm): no face of it is vertical.
TopoDS_Shape drafted_boss(double x, double y, double z0) {
  // Radius 6 mm at the base, 4 mm at the top, 5 mm high. The lengths here are centimetres, unlike
  // the millimetres the part builder takes, so a plate 20 mm thick needs z0 = 2.
  return BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(x, y, z0), gp_Dir(0, 0, 1)), 0.6, 0.4, 0.5).Shape();
}

// The expected tuples mix units: height and base lift are in mm, the gap in cm. The floor height,
// third part of a group's key, has no column because the test takes it from the group itself.
struct GroupCase {
  const char* what;
  PartBuilder part;
  // Independent of flip() on the part. With both set, the island faces the setup's Z again and the
  // expected group is that of the upright part; with the part flipped alone, no group is expected.
  bool flipped_setup;
  // (total height mm, base lift mm, faces, gap cm) per group, in scan order
  std::vector<std::tuple<double, double, size_t, double>> groups;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description for a
// failing parameter; without it the struct would be dumped as raw bytes.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class IslandGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(IslandGroups, HeightBaseLiftFacesAndGap) {
  const GroupCase& c = GetParam();
  sim::SetupOptions options;
  options.flipped = c.flipped_setup;
  Shop shop(c.part.build(), options);
  const finish::IslandScan scan = finish_test::island_scan();
  // Fatal on purpose: the loop below indexes the scan's groups by the expected count and would run
  // past the end if fewer were found.
  ASSERT_EQ(scan.groups.size(), c.groups.size());
  for (size_t i = 0; i < c.groups.size(); ++i) {
    const auto& [key, group] = scan.groups[i];
    const auto& [h, lift, faces, gap] = c.groups[i];
    // The key is compared exactly, so the floor has to go through the same rounding: cm to mm,
    // then four decimals. A floor at -1.5 cm gives -15.0. This third part is what keeps islands of
    // equal height and lift on different floors in separate groups.
    EXPECT_EQ(key, (finish::IslandGroupKey{h, lift, kelvane::round_half_even(group.floor_z * 10, 4)})) << "group " << i;
    EXPECT_DOUBLE_EQ(group.total_h_mm, h);
    EXPECT_DOUBLE_EQ(group.base_lift_mm, lift);
    EXPECT_EQ(group.all_faces.size(), faces) << "group " << i;
    // In cm, and with a tolerance because it comes from a distance measurement, unlike the height
    // and lift.
    EXPECT_NEAR(group.gap, gap, 1e-6) << "group " << i;
  }
  // The gap travels in the groups; the face map stays empty.
  EXPECT_TRUE(scan.face_gap_map.empty());
}

// The gap runs from the island's loop on its floor to the nearest other loop. A 20 mm island in a
// 60 mm pocket leaves (60 - 20) / 2 = 20 mm, so 2.0; a 2 mm base fillet widens the loop and leaves
// 1.8. The boss at (10, 10) with radius 4 mm lies 6 mm from the plate's side, so 0.6. Five faces
// are four walls and a top, two are a cylinder and its top. Selecting from y = 41 leaves the wall
// at y = 40 without a fillet, which keeps that lift at 0.
INSTANTIATE_TEST_SUITE_P(
    Parts, IslandGroups,
    ::testing::Values(
        GroupCase{"island on a pocket floor", finish_test::pocket_with_island(), false, {{5.0, 0.0, 5, 2.0}}},
        GroupCase{
            "the same part machined from below", finish_test::pocket_with_island().flip(), true, {{5.0, 0.0, 5, 2.0}}},
        GroupCase{"walls on a base fillet: the fillet is left to the floor",
                  finish_test::pocket_with_island().fillet(2, edges::both(edges::atHeight(20),
                                                                          edges::within({30, 30, 19}, {70, 70, 21}))),
                  false,
                  {{5.0, 2.0, 5, 1.8}}},
        GroupCase{"a slot cut sideways into an island, under its top, is no part of what is machined",
                  finish_test::pocket_with_island().cut(
                      BRepPrimAPI_MakeBox(gp_Pnt(3.8, 4.5, 2.1), gp_Pnt(4.3, 5.5, 2.3)).Shape()),
                  false,
                  {{5.0, 0.0, 5, 2.0}}},
        GroupCase{"one wall reaching the floor keeps the lift at the floor",
                  finish_test::pocket_with_island().fillet(2, edges::both(edges::atHeight(20),
                                                                          edges::within({30, 41, 19}, {70, 70, 21}))),
                  false,
                  {{5.0, 0.0, 5, 1.8}}},
        GroupCase{"a boss on the plate's top",
                  PartBuilder().box(100, 80, 20).boss({.x = 50, .y = 40, .diameter = 10, .height = 5}),
                  false,
                  {{5.0, 0.0, 2, 3.5}}},
        GroupCase{"islands of one height on two floors are two groups",
                  finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 5}),
                  false,
                  {{5.0, 0.0, 2, 0.6}, {5.0, 0.0, 5, 2.0}}},
        GroupCase{"islands of two heights",
                  finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 3}),
                  false,
                  {{3.0, 0.0, 2, 0.6}, {5.0, 0.0, 5, 2.0}}},
        GroupCase{"holes and pockets going down are no islands",
                  PartBuilder()
                      .box(100, 80, 20)
                      .hole({.x = 30, .y = 40, .diameter = 8})
                      .pocket({.x = 70, .y = 40, .width = 20, .length = 20, .depth = 5}),
                  false,
                  {}},
        GroupCase{"a drafted boss has no vertical wall",
                  PartBuilder().box(100, 80, 20).fuse(drafted_boss(5, 4, 2)),
                  false,
                  {}},
        GroupCase{"an upside-down part seen from above", finish_test::pocket_with_island().flip(), false, {}}));

// Islands of one height on two floors: each group keeps its own floor and its own top.
TEST(IslandScan, IslandsOfOneHeightOnTwoFloorsKeepTheirOwnFloorAndTop) {
  // The boss on the 30 mm plate raises the stock top to 35 mm. The island's floor at 20 mm and top
  // at 25 mm thus become -1.5 and -1.0 cm, the boss's 30 and 35 mm become -0.5 and 0.0.
  Shop shop(finish_test::pocket_with_island().boss({.x = 10, .y = 10, .diameter = 8, .height = 5}).build());
  const auto scan = finish_test::island_scan();
  ASSERT_EQ(scan.groups.size(), 2u);
  // Setup heights: the origin lies on the stock top, 35 mm up; the floors lie at 20 and 30 mm.
  std::vector<std::pair<double, double>> floor_and_top;
  for (const auto& [key, group] : scan.groups) {
    // Rounding to a millionth of a cm removes floating-point noise, so the pairs can be compared
    // exactly below.
    floor_and_top.emplace_back(std::round(group.floor_z * 1e6) / 1e6, std::round(group.max_z * 1e6) / 1e6);
    // A set drops repeated tokens, so equal sizes prove that no face was collected twice into the
    // group.
    std::set<std::string> tokens;
    for (const auto& f : group.all_faces) tokens.insert(f->entityToken());
    EXPECT_EQ(tokens.size(), group.all_faces.size());
  }
  // Lowest floor first, which makes the comparison independent of the scan order.
  std::sort(floor_and_top.begin(), floor_and_top.end());
  EXPECT_EQ(floor_and_top, (std::vector<std::pair<double, double>>{{-1.5, -1.0}, {-0.5, 0.0}}));
}

// Plate 100 x 80 x 20 mm with bosses of 10 mm: A 3 mm from the plate's edge, B 8 mm from A.
struct TwoBosses {
  // Must stay the first member: members are initialised in declaration order, and the floor is
  // looked up in this shop's part.
  Shop shop{PartBuilder()
                .box(100, 80, 20)
                .boss({.x = 8, .y = 40, .diameter = 10, .height = 5})
                .boss({.x = 26, .y = 40, .diameter = 10, .height = 5})
                .build()};
  // The point (60, 60) is on the plate's top, clear of both bosses, which sit around y = 40.
  host::Ptr<host::BRepFace> floor = shop.part().faceAt(60, 60, 20);
  host::Ptr<host::BRepLoop> a, b;
  TwoBosses() {
    // A's loop starts at x = 0.3 cm and B's at 2.1 cm, so a limit of 1 cm tells them apart. The
    // outer loop has to be skipped first: it starts at x = 0 and would be taken for A.
    for (const auto& loop : floor->loops()) {
      if (loop->isOuter()) continue;
      (loop->boundingBox()->minPoint().x < 1.0 ? a : b) = loop;
    }
  }
};

// A's nearest loop is the plate's outline at 0.3 cm, but among the islands it is B, whose side at
// 21 mm is 8 mm from A's at 13 mm. A list holding only the target, even twice, leaves nothing to
// measure and gives exactly 99999.0.
TEST(FloorGaps, IslandMemberMeasuresEveryLoopAndFinishMemberOnlyTheIslands) {
  TwoBosses t;
  ASSERT_TRUE(t.a && t.b);
  auto app = host::Application::get();
  EXPECT_NEAR(finish::_island_get_min_gap_on_floor(app, t.a, t.floor), 0.3, 1e-6);
  EXPECT_NEAR(finish::_island_get_min_gap_on_floor(app, t.b, t.floor), 0.8, 1e-6);
  EXPECT_NEAR(finish::_finish_get_min_gap_on_floor(app, t.a, t.floor, {t.a, t.b}), 0.8, 1e-6);
  EXPECT_EQ(finish::_finish_get_min_gap_on_floor(app, t.a, t.floor, {t.a}), 99999.0);
  EXPECT_EQ(finish::_finish_get_min_gap_on_floor(app, t.a, t.floor, {t.a, t.a}), 99999.0);
}

TEST(FloorGaps, AMeasurementTheHostRefusesIsPassedOver) {
  TwoBosses t;
  // B is measured against the plate's sides first (the first measurement refused), then against A; one side lies
  // farther from B than a side already measured and is passed over without a measurement.
  auto flaky = std::make_shared<finish_test::FlakyMeasures>([](int call) { return call == 0; });
  // The flaky manager has to exist before this swap, because its constructor keeps the manager
  // installed at that moment and forwards to it.
  finish_test::MeasureSwap swap(flaky);
  // The refused measurement costs only its own pair: the gap to A, measured later, is still found.
  EXPECT_NEAR(finish::_island_get_min_gap_on_floor(host::Application::get(), t.b, t.floor), 0.8, 1e-6);
  // Three of the four sides and then A. The refused call counts too, since the counter advances
  // before the throw.
  EXPECT_EQ(flaky->calls(), 4);
  auto refuse_all = std::make_shared<finish_test::FlakyMeasures>([](int) { return true; });
  finish_test::MeasureSwap swap_all(refuse_all);
  // With every measurement refused the result is the same 99999.0 as for a floor without
  // neighbours, and no exception reaches the caller.
  EXPECT_EQ(finish::_island_get_min_gap_on_floor(host::Application::get(), t.a, t.floor), 99999.0);
}

// A floor of many islands: the narrowest gap is the narrowest of every edge pair, found without measuring the
// pairs whose boxes lie farther apart than a gap already found.
TEST(FloorGaps, FarPairsAreNotMeasuredAndTheGapStaysTheNarrowest) {
  // A 5 x 5 grid at 40 mm pitch leaves 30 mm between bosses of 10 mm. Moving the middle one to x =
  // 106 leaves 140 - 106 - 10 = 24 mm to its +X neighbour, a single narrowest gap.
  PartBuilder part;
  part.box(200, 200, 20);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      part.boss({.x = 20.0 + 40 * i + (i == 2 && j == 2 ? 6 : 0), .y = 20.0 + 40 * j, .diameter = 10, .height = 5});
  Shop shop(part.build());
  const auto floor = shop.part().faceAt(40, 40, 20);
  ASSERT_TRUE(floor);
  std::vector<host::Ptr<host::BRepLoop>> islands;
  host::Ptr<host::BRepLoop> target;
  for (const auto& loop : floor->loops()) {
    if (loop->isOuter()) continue;
    islands.push_back(loop);
    // In cm, the middle boss spans 10.1 to 11.1 in X and 9.5 to 10.5 in Y. Its nearest neighbours
    // are centred at 6 and 14, so only this loop fits the window.
    const auto box = loop->boundingBox();
    if (box->minPoint().x > 9.5 && box->maxPoint().x < 11.5 && box->minPoint().y > 9 && box->maxPoint().y < 11)
      target = loop;
  }
  ASSERT_EQ(islands.size(), 25u);
  ASSERT_TRUE(target);
  auto measure = host::measureManager();
  // The reference answer by brute force: every edge of the target against every edge of the other
  // loops, counting the pairs. The target itself is skipped, as its distance of 0 would win.
  auto narrowest = [&](const std::vector<host::Ptr<host::BRepLoop>>& loops, size_t& pairs) {
    double best = 99999.0;
    for (const auto& other : loops) {
      if (other == target) continue;
      for (const auto& e : target->edges())
        for (const auto& f : other->edges()) {
          ++pairs;
          best = std::min(best, measure->measureMinimumDistance(e, f)->value());
        }
    }
    return best;
  };
  size_t floor_pairs = 0, island_pairs = 0;
  const double on_floor = narrowest(floor->loops(), floor_pairs);
  const double among = narrowest(islands, island_pairs);
  EXPECT_NEAR(on_floor, 2.4, 1e-6);  // the middle boss stands 6 mm nearer its +X neighbour
  EXPECT_NEAR(among, 2.4, 1e-6);

  auto app = host::Application::get();
  auto counting = std::make_shared<finish_test::FlakyMeasures>([](int) { return false; });
  finish_test::MeasureSwap swap(counting);
  // Exact equality holds because both sides pick the minimum from the same measured values;
  // leaving out far pairs may save calls but must not change the result.
  EXPECT_EQ(finish::_island_get_min_gap_on_floor(app, target, floor), on_floor);
  // Each round loop has one edge and the outline four, so there are 24 + 4 = 28 pairs and at most
  // 9 measurements are allowed. Among the islands alone it is 24 pairs and at most 8.
  EXPECT_LE(counting->calls(), static_cast<int>(floor_pairs / 3));
  // The counter keeps running across both searches, so the second is judged by the difference.
  const int after_floor = counting->calls();
  EXPECT_EQ(finish::_finish_get_min_gap_on_floor(app, target, floor, islands), among);
  EXPECT_LE(counting->calls() - after_floor, static_cast<int>(island_pairs / 3));
}

// The target is the floor's only loop, its outline, so the search ends at 99999.0 without asking
// the host.
TEST(FloorGaps, AFloorWithoutOtherLoopsMeasuresNothing) {
  Shop shop(PartBuilder().box(100, 80, 20).build());
  auto floor = shop.part().faceAt(50, 40, 20);
  auto counting = std::make_shared<finish_test::FlakyMeasures>([](int) { return false; });
  finish_test::MeasureSwap swap(counting);
  EXPECT_EQ(finish::_island_get_min_gap_on_floor(host::Application::get(), floor->loops()[0], floor), 99999.0);
  EXPECT_EQ(counting->calls(), 0);
}

TEST(FinishIslandScan, IndexesIslandLoopsInScanOrderWithGapsBetweenIslands) {
  {
    // Only the shop inside is needed here: the scan reads whichever setup is active.
    TwoBosses t;
    const auto scan = finish_test::finish_island_scan();
    EXPECT_EQ(scan.groups, (std::map<int, bool>{{1, true}}));
    ASSERT_EQ(scan.face_gap_map.size(), 2u);
    // Boss A gets 0.8, its distance to B, and not the 0.3 to the plate's outline: this scan
    // measures between islands only.
    EXPECT_NEAR(scan.face_gap_map.at(0), 0.8, 1e-6);
    EXPECT_NEAR(scan.face_gap_map.at(1), 0.8, 1e-6);
  }
  {
    // A hole going down from the floor is neither indexed nor measured against.
    Shop shop(PartBuilder()
                  .box(100, 80, 20)
                  .boss({.x = 50, .y = 40, .diameter = 10, .height = 5})
                  .hole({.x = 20, .y = 20, .diameter = 6})
                  .build());
    const auto scan = finish_test::finish_island_scan();
    // The boss still gets index 0 and no neighbour, although the hole opens in the same floor.
    EXPECT_EQ(scan.face_gap_map, (std::map<int, double>{{0, 99999.0}}));
  }
  {
    Shop shop(PartBuilder().box(100, 80, 20).hole({.x = 20, .y = 20, .diameter = 6}).build());
    const auto scan = finish_test::finish_island_scan();
    EXPECT_TRUE(scan.groups.empty());
    EXPECT_TRUE(scan.face_gap_map.empty());
  }
}

TEST(IslandFaces, AHoleLoopGivesTheEmptySetAndABossLoopItsFaces) {
  Shop shop(PartBuilder()
                .box(100, 80, 20)
                .boss({.x = 30, .y = 40, .diameter = 10, .height = 5})
                .hole({.x = 70, .y = 40, .diameter = 8})
                .build());
  auto c = finish_test::context();
  auto floor = shop.part().faceAt(50, 10, 20);
  const auto [floor_min, floor_max] = finish::_island_get_face_z_range_wcs(floor, c.modelToWcsTransform);
  // The middle of the face's height range stands for the floor; on a level face both ends
  // coincide.
  const double floor_z = (floor_min + floor_max) / 2.0;
  int bosses = 0, holes = 0;
  for (const auto& loop : floor->loops()) {
    if (loop->isOuter()) continue;
    const auto set = finish::_island_collect_all_faces(floor, loop, floor_z, c.modelToWcsTransform, c.vectorTransform);
    // Loops are told apart by the result alone, so the counts after the loop are needed: they fail
    // if both loops come back empty or both filled.
    if (set.all_faces.empty()) {
      ++holes;
      EXPECT_FALSE(set.has_vertical_wall);
      // For a hole, top and base lift both fall back to the floor height passed in.
      EXPECT_EQ(set.max_z, floor_z);
      EXPECT_EQ(set.base_lift_z, floor_z);
    } else {
      ++bosses;
      EXPECT_TRUE(set.has_vertical_wall);
      EXPECT_NEAR(set.max_z, floor_z + 0.5, 1e-9);
      // Exact, unlike the top: walls that reach the floor give back the very floor height passed
      // in.
      EXPECT_EQ(set.base_lift_z, floor_z);
      EXPECT_NEAR(finish::_island_calc_faces_max_z(set.all_faces, c.modelToWcsTransform), floor_z + 0.5, 1e-9);
    }
  }
  EXPECT_EQ(bosses, 1);
  EXPECT_EQ(holes, 1);
  // No faces give a value far below the part's heights, not 0, which would be a valid setup
  // height.
  EXPECT_EQ(finish::_island_calc_faces_max_z({}, c.modelToWcsTransform), -99999.0);
}

struct ChamferCase {
  const char* what;
  PartBuilder part;
  // In mm, as faceAt expects, while the expected width is in cm.
  host::Point3D top_mm;  // a point of the island's top face
  double width_cm;
};

void PrintTo(const ChamferCase& c, std::ostream* os) { *os << c.what; }

class ChamferWidth : public ::testing::TestWithParam<ChamferCase> {};

TEST_P(ChamferWidth, WidestBandAlongTheOuterBoundary) {
  const ChamferCase& c = GetParam();
  Shop shop(c.part.build());
  auto ctx = finish_test::context();
  auto top = shop.part().faceAt(c.top_mm.x, c.top_mm.y, c.top_mm.z);
  ASSERT_TRUE(top);
  EXPECT_NEAR(finish::_island_measure_chamfer_width(top, ctx.vectorTransform, ctx.modelToWcsTransform), c.width_cm,
              1e-4);
}

// The round boss keeps a flat top of radius 10 - 2 = 8 mm, so its centre still finds the face. In
// the last case the centre is gone: the hole and its chamfer reach 4 mm out, hence the point (45,
// 45), about 7 mm away. Its circular filter picks the hole's rim alone, as the island's own top
// edges are straight.
INSTANTIATE_TEST_SUITE_P(
    Bands, ChamferWidth,
    ::testing::Values(ChamferCase{"45 degree chamfer 1 mm high",
                                  finish_test::pocket_with_island().chamfer(1, edges::atHeight(25)),
                                  {50, 50, 25},
                                  0.1},
                      ChamferCase{"rounded top of a round boss: the band's height",
                                  PartBuilder()
                                      .box(100, 80, 20)
                                      .boss({.x = 50, .y = 40, .diameter = 20, .height = 5})
                                      .fillet(2, edges::both(edges::atHeight(25), edges::circular())),
                                  {50, 40, 25},
                                  0.2},
                      ChamferCase{"vertical walls only", finish_test::pocket_with_island(), {50, 50, 25}, 0.0},
                      ChamferCase{"a chamfered hole inside the top does not count",
                                  finish_test::pocket_with_island()
                                      .hole({.x = 50, .y = 50, .diameter = 6})
                                      .chamfer(1, edges::both(edges::atHeight(25), edges::circular())),
                                  {45, 45, 25},
                                  0.0}));

}  // namespace
