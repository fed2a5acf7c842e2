// The face analysis on built parts: slope bands, the blacklist, hole/torus/undercut tests, accessibility from
// above, heights in setup coordinates and the grouping of connected faces.
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;
using Mill = freeform::FreeformMillModule;

// The inclined face of a block cut by a plane of that slope.
struct RampCase {
  // Slope is in degrees from the setup's Z. No row expects two of the flags, so the bands do not
  // overlap; the 0.05 row expects none, as a nearly flat plane is neither 3D work nor blacklisted.
  double slope;
  bool parallel, steep, blacklisted;
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << "slope" << c.slope; }
class SlopeBands : public testing::TestWithParam<RampCase> {};

// Each plane is checked from both sides, so a result that reads model Z instead of the setup's Z
// fails in the flipped pass.
TEST_P(SlopeBands, DecideWhichStrategyMayTakeAPlane) {
  const auto& c = GetParam();
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    PartBuilder b = PartBuilder().box(60, 40, 20).cut(above_tilted_plane(20, 18, c.slope));
    if (flipped) b.flip();
    Rig rig(b.build(), from_below(flipped));
    auto& m = *rig.mill;
    FacePtr ramp;
    // The ramp is found by its slope. The box's other faces lie at 0, 90 and 180 degrees, so the
    // narrow tolerance cannot pick them even for the 0.05 and 88.1 rows.
    for (const auto& f : Mill::all_faces_of(rig.models()))
      if (std::abs(m._calculate_slope(f, rig.z) - c.slope) < 1e-6) ramp = f;
    ASSERT_NE(ramp, nullptr);
    // Fills the module's blacklist, which the query at the end of the loop reads.
    m._build_surface_blacklist(rig.models(), rig.z);
    EXPECT_EQ(token_set(m._filter_parallel_surfaces(rig.models(), rig.z)).count(ramp->entityToken()),
              c.parallel ? 1u : 0u);
    // The contour and the steep scallop filter share one expectation: both take the same steep
    // band.
    EXPECT_EQ(token_set(m._filter_contour_surfaces(rig.models(), rig.z)).count(ramp->entityToken()), c.steep ? 1u : 0u);
    EXPECT_EQ(token_set(m._filter_scallop_steep_surfaces(rig.models(), rig.z)).count(ramp->entityToken()),
              c.steep ? 1u : 0u);
    EXPECT_EQ(m._is_surface_blacklisted(ramp), c.blacklisted);
  }
}

// A slope read a hair off a bound (rounded coordinates) lies on it: 0.1 and 88 degrees are 3D work, 35 is steep.
INSTANTIATE_TEST_SUITE_P(Planes, SlopeBands,
                         testing::Values(RampCase{0.05, false, false, false}, RampCase{0.0995, true, false, false},
                                         RampCase{0.1, true, false, false}, RampCase{0.2, true, false, false},
                                         RampCase{34.9, true, false, false}, RampCase{34.995, false, true, false},
                                         RampCase{35.1, false, true, false}, RampCase{60.0, false, true, false},
                                         RampCase{87.9, false, true, false}, RampCase{88.0, false, true, false},
                                         RampCase{88.005, false, true, false}, RampCase{88.1, false, false, true}));

TEST(Slope, FollowsTheSetupAxesAndFallsBackTo45) {
  Rig rig(PartBuilder().box(40, 30, 20).build());
  auto& m = *rig.mill;
  const auto top = rig.part().faceAt(20, 15, 20);
  const auto side = rig.part().faceAt(20, 0, 10);
  const auto bottom = rig.part().faceAt(20, 15, 0);
  // Slope is the angle between the outward normal and setup Z: 0 looks up, 90 is a wall, 180 looks
  // down. A wall is therefore not an undercut.
  EXPECT_NEAR(m._calculate_slope(top, rig.z), 0.0, 1e-9);
  EXPECT_NEAR(m._calculate_slope(side, rig.z), 90.0, 1e-9);
  EXPECT_NEAR(m._calculate_slope(bottom, rig.z), 180.0, 1e-9);
  EXPECT_TRUE(m._is_undercut(bottom, rig.z));
  EXPECT_FALSE(m._is_undercut(side, rig.z));
  // A setup whose Z is the model's -Y: the side at y = 0 looks straight up.
  host::Matrix3D wcs;
  // The axes describe the setup in model space. The inverse turns model directions into setup
  // directions, which is what the slope needs.
  wcs.setWithCoordinateSystem({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  auto vec = wcs;
  vec.invert();
  // Directions must only be rotated, so the transform carries no offset.
  vec.setTranslation({0, 0, 0});
  m.VEC_TRANSFORM = vec;
  // The outward normal (0, -1, 0) becomes (0, 0, 1) in this setup, so the former wall now reads as
  // flat.
  EXPECT_NEAR(m._calculate_slope(side, rig.z), 0.0, 1e-9);
  // A missing face does not throw; it yields 45 degrees, a value inside the steep band.
  EXPECT_DOUBLE_EQ(m._calculate_slope(nullptr, rig.z), 45.0);
}

TEST(HoleTests, TellHolesFromBossesAlongTheSetupAxis) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    PartBuilder b = PartBuilder()
                        .box(80, 60, 20)
                        .boss({.x = 60, .y = 30, .diameter = 12, .height = 8})
                        .hole({.x = 20, .y = 30, .diameter = 10});
    if (flipped) b.flip();
    Rig rig(b.build(), from_below(flipped));
    auto& m = *rig.mill;
    // Flipping negates Y and Z but keeps X, so one sign carries the probe points over to the
    // turned part.
    const double s = flipped ? -1 : 1;
    // The probes lie on the walls: 20 + 5 is the hole's radius away from its axis, 60 + 6 the
    // boss's, and 24 is half way up the 8 mm boss.
    const auto hole = rig.part().faceAt(25, 30 * s, 10 * s);
    const auto boss = rig.part().faceAt(66, 30 * s, 24 * s);
    ASSERT_NE(hole, nullptr);
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(m._is_vertical_cylinder(hole, rig.z));
    EXPECT_TRUE(m._is_vertical_cylinder_hole(hole, rig.z));
    EXPECT_TRUE(m._is_cylinder_hole(hole, rig.z));
    // Being a vertical cylinder does not separate the two; only the hole tests look at which side
    // the material is on.
    EXPECT_TRUE(m._is_vertical_cylinder(boss, rig.z));
    EXPECT_FALSE(m._is_vertical_cylinder_hole(boss, rig.z));
    EXPECT_FALSE(m._is_cylinder_hole(boss, rig.z));
    m._build_surface_blacklist(rig.models(), rig.z);
    EXPECT_TRUE(m._is_surface_blacklisted(hole));
    EXPECT_TRUE(m._is_surface_blacklisted(boss));
    // The boss is blacklisted yet passes here, so this filter does not stand in for the blacklist;
    // it removes the hole by itself.
    const auto accessible = token_set(m._filter_accessible_faces({hole, boss}, rig.z));
    EXPECT_EQ(accessible, (Tokens{boss->entityToken()}));
  }
}

TEST(HoleTests, ASmallTorusAtAHoleMouthIsLeftAlone) {
  struct Case {
    double radius;
    bool at_hole;
  };
  // The bound is inclusive at 3 mm: a radius of 3.0 still belongs to the hole, 3.5 is a face to be
  // milled.
  for (const Case c : {Case{2.0, true}, Case{3.0, true}, Case{3.5, false}}) {
    SCOPED_TRACE(c.radius);
    // A round pocket whose floor meets a hole: the floor edge round the hole becomes a torus when rounded.
    PartBuilder b = PartBuilder().box(80, 60, 30).hole({.x = 40, .y = 30, .diameter = 20});
    // Both conditions are needed: the height alone would also round the block's straight top
    // edges, the circle alone the hole's lower rim.
    b.fillet(c.radius, edges::both(edges::atHeight(30), edges::circular()));
    Rig rig(b.build());
    auto& m = *rig.mill;
    FacePtr torus;
    for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType)) torus = f;
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(m._is_torus_at_hole(torus, rig.z), c.at_hole);
    // The filter must drop exactly those tori that the hole test recognises.
    EXPECT_EQ(m._filter_accessible_faces({torus}, rig.z).empty(), c.at_hole);
  }
}

TEST(Blacklist, TheConesOfHolesAreTheHolesOtherConesAreNot) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    PartBuilder b = PartBuilder()
                        .box(80, 60, 20)
                        .hole({.x = 15, .y = 30, .diameter = 10, .mouthChamfer = 3})
                        .hole({.x = 40, .y = 30, .diameter = 8, .depth = 12, .pointAngle = 90});
    // A round boss drafted by 11 degrees.
    b.fuse(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(6.5, 3, 1.9), gp_Dir(0, 0, 1)), 1.2, 0.9, 1.5).Shape());
    if (flipped) b.flip();
    Rig rig(b.build(), from_below(flipped));
    auto& m = *rig.mill;
    m._build_surface_blacklist(rig.models(), rig.z);
    const auto cones = rig.part().facesOfType(host::SurfaceTypes::ConeSurfaceType);
    // One cone each from the mouth chamfer, the drill point and the drafted boss. The boss is
    // built directly in centimetres and starts 1 mm below the block's top, so that the two solids
    // merge.
    ASSERT_EQ(cones.size(), 3u);
    for (const auto& cone : cones) {
      // The boss is told apart by its X of 6.5 cm; the holes stand at 1.5 and 4.0, and flipping
      // leaves X as it is.
      const bool boss = std::abs(host::cast<host::Cone>(cone->geometry())->origin().x - 6.5) < 0.1;
      EXPECT_EQ(m._is_surface_blacklisted(cone), !boss) << (boss ? "the boss" : "a hole's cone");
    }
  }
}

TEST(Accessibility, DropsFacesCoveredFromAbove) {
  // A block with a tunnel through it: the tunnel floor is covered by its roof.
  PartBuilder b = PartBuilder().box(60, 40, 30);
  // The cutter spans X from -1 to 61 on a 60 mm block, so it leaves both ends open without
  // coinciding faces. The tunnel runs from Z 5 to 15.
  b.cut(PartBuilder().boxAt(-1, 10, 5, 62, 20, 10).shape());
  Rig rig(b.build());
  auto& m = *rig.mill;
  const auto tunnel_floor = rig.part().faceAt(30, 20, 5);
  ASSERT_NE(tunnel_floor, nullptr);
  EXPECT_FALSE(m._is_face_accessible(tunnel_floor, rig.z));
  const auto tunnel_roof = rig.part().faceAt(30, 20, 15);
  ASSERT_NE(tunnel_roof, nullptr);
  // The roof looks down, so it is dropped as an undercut, while the floor looks up and is dropped
  // only because of the roof above it.
  EXPECT_TRUE(m._is_undercut(tunnel_roof, rig.z));
  EXPECT_TRUE(m._filter_accessible_faces({tunnel_roof, tunnel_floor}, rig.z).empty());
  // The counter-check: the open top of the same block stays accessible.
  EXPECT_TRUE(m._is_face_accessible(rig.part().faceAt(30, 20, 30), rig.z));
}

TEST(Accessibility, KeepsAFaceTheToolReachesInPart) {
  // A 10 degree ramp whose lower end runs under a roof standing on a wall at the part's edge.
  PartBuilder b = PartBuilder().box(60, 40, 30).cut(above_tilted_plane(20, 18, 10.0));
  // The wall covers Y 0 to 4 and the roof Y 0 to 14 at Z 30, so only a strip of the ramp is
  // overhung and the rest is open to the sky.
  b.fuse(PartBuilder().boxAt(0, 0, 10, 60, 4, 25).shape()).fuse(PartBuilder().boxAt(0, 0, 30, 60, 14, 4).shape());
  Rig rig(b.build());
  auto& m = *rig.mill;
  FacePtr ramp;
  for (const auto& f : Mill::all_faces_of(rig.models()))
    if (std::abs(m._calculate_slope(f, rig.z) - 10.0) < 1e-6) ramp = f;
  ASSERT_NE(ramp, nullptr);
  // Partial cover is not enough to lose a face; the tunnel floor above fails because it is covered
  // throughout.
  EXPECT_TRUE(m._is_face_accessible(ramp, rig.z));
  EXPECT_EQ(token_set(m._filter_accessible_faces({ramp}, rig.z)), (Tokens{ramp->entityToken()}));
}

TEST(Accessibility, KeepsFacesThatOnlyTouchTheirNeighboursOnTheWayUp) {
  // A pocket's floor fillets reach the open top past the walls they share.
  Rig pocket(PartBuilder()
                 .box(100, 80, 30)
                 .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 10})
                 .fillet(6, edges::atHeight(20))
                 .build());
  // The floor's corner arcs have a radius of 10 mm, more than the 6 mm fillet, so rounding them
  // leaves torus patches.
  const auto fillets = pocket.part().facesOfType(host::SurfaceTypes::TorusSurfaceType);
  // Without this check the loop below would pass on a part that has no torus at all.
  ASSERT_FALSE(fillets.empty());
  // The pocket walls rise right from the fillets' edges; such contact must not count as cover.
  for (const auto& f : fillets) EXPECT_TRUE(pocket.mill->_is_face_accessible(f, pocket.z));
}

TEST(Heights, ModelTopAndGroupDepthInSetupCoordinates) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    PartBuilder b = PartBuilder().box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 40, .length = 30, .depth = 12});
    if (flipped) b.flip();
    Rig rig(b.build(), from_below(flipped));
    auto& m = *rig.mill;
    const double top = m._get_model_max_z(rig.models());
    EXPECT_NEAR(top, 0.0, 1e-6);  // the setup origin sits on the stock top
    const double s = flipped ? -1 : 1;
    const auto floor = rig.part().faceAt(50, 40 * s, 18 * s);
    ASSERT_NE(floor, nullptr);
    // The 30 mm block with a 12 mm pocket has its floor at 18. The result is the distance down
    // from the given top, in millimetres and positive from either side.
    EXPECT_NEAR(m._calculate_group_height({floor}, top), 12.0, 1e-6);
    // An empty group has no depth and gives 0 rather than an infinite value.
    EXPECT_DOUBLE_EQ(m._calculate_group_height({}, top), 0.0);
  }
  Rig rig(PartBuilder().box(10, 10, 10).build());
  // With no bodies the search for a maximum keeps its starting value, minus infinity, so a caller
  // has to rule that out before calculating with it.
  EXPECT_EQ(rig.mill->_get_model_max_z(host::ObjectCollection::create()), -std::numeric_limits<double>::infinity());
}

TEST(Grouping, JoinsFacesAcrossEdgesLargestFirst) {
  Rig rig(PartBuilder().box(40, 30, 20).build());
  const auto top = rig.part().faceAt(20, 15, 20);
  const auto front = rig.part().faceAt(20, 0, 10);   // 40 x 20
  const auto left = rig.part().faceAt(0, 15, 10);    // 30 x 20
  const auto bottom = rig.part().faceAt(20, 15, 0);  // 40 x 30
  // Bottom and top touch no common input face: two groups; the front joins both only when given.
  auto groups = Mill::_group_connected_surfaces({top, bottom});
  ASSERT_EQ(groups.size(), 2u);
  // The top is passed twice, yet the group holds four faces: duplicates are merged. The left and
  // front faces each link top and bottom.
  auto with_front = Mill::_group_connected_surfaces({left, top, front, bottom, top});
  ASSERT_EQ(with_front.size(), 1u);
  EXPECT_EQ(with_front[0].size(), 4u);
  auto apart = Mill::_group_connected_surfaces({left, front});
  ASSERT_EQ(apart.size(), 1u);  // left and front share a vertical edge
  auto separate = Mill::_group_connected_surfaces({left, rig.part().faceAt(40, 15, 10)});
  // Opposite sides share no edge, so they stay apart although both belong to one body.
  ASSERT_EQ(separate.size(), 2u);
  EXPECT_TRUE(Mill::_group_connected_surfaces({}).empty());
  // Parallel groups keep the order of their first faces, unsorted.
  auto parallel = Mill::_group_parallel_surfaces({left, rig.part().faceAt(40, 15, 10), top});
  // The two opposite sides meet only through the top, so one group shows that connection is passed
  // on from face to face.
  ASSERT_EQ(parallel.size(), 1u);
  // The top, 1200 square millimetres against 600, would lead if this grouping sorted by area.
  EXPECT_EQ(parallel[0].front()->entityToken(), left->entityToken());
}

}  // namespace
}  // namespace freeform_test
