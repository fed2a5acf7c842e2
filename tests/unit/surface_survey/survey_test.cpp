/*
 * Runs the survey on built parts and checks its yes or no answer on whether 3D milling is needed,
 * together with the blacklist of faces it leaves alone. Each case builds a part, puts it in a
 * rig's setup and surveys it with the transforms the rig derived from that setup. Tables of parts,
 * slopes and radii fix the bounds, and the later tests cover what the module keeps between calls
 * and how it gathers bodies. A survey replaces the stored blacklist and transforms, so checks on
 * them have to follow the call they belong to.
 */
#include "tests/unit/surface_survey/survey_fixture.h"

using namespace kelvane;

namespace survey_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;

struct PartCase {
  const char* name;
  // A function rather than a finished part, so that each pass gets a fresh builder it can still
  // flip before building.
  std::function<PartBuilder()> part;
  bool needs_3d;
};
void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

// Plates with the 2.5D features every shop cuts, with large blends, and with only the small fillets and
// chamfers 3D machining leaves alone.
const PartCase kParts[] = {
    {"a plate with a rounded pocket, holes, a counterbore and a boss: all 2.5D",
     [] {
       // Walls are vertical and floors level. The blind hole's point is the one inclined surface,
       // and as a hole's cone it does not count.
       return PartBuilder()
           .box(100, 80, 20)
           .pocket({.x = 35, .y = 40, .width = 40, .length = 30, .depth = 8, .cornerRadius = 5})
           .hole({.x = 80, .y = 20, .diameter = 8.5})
           .hole({.x = 80, .y = 60, .diameter = 6, .depth = 10, .pointAngle = 118})
           .counterbore({.x = 15, .y = 15})
           .boss({.x = 80, .y = 40, .diameter = 10, .height = 5});
     },
     false},
    {"a pocket whose floor meets its walls in a 6 mm blend",
     [] {
       // The floor lies at 20 - 10 = 10, where the edges are picked. The 6 mm blend is twice the
       // largest rounding that is left alone, 3 mm.
       return PartBuilder()
           .box(100, 80, 20)
           .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 10})
           .fillet(6, edges::atHeight(10));
     },
     true},
    {"the same pocket blended with 2 mm, its mouth and the plate's top chamfered by 1 mm",
     [] {
       // The hole comes after the chamfer, so its mouth is not yet among the edges at height 20
       // and gets only its own 1 mm chamfer.
       return PartBuilder()
           .box(100, 80, 20)
           .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 10})
           .fillet(2, edges::atHeight(10))
           .chamfer(1, edges::atHeight(20))
           .hole({.x = 10, .y = 10, .diameter = 5, .mouthChamfer = 1});
     },
     false},
    {"a dome on a plate", [] { return PartBuilder().box(60, 60, 10).sphere(30, 30, 10, 30); }, true},
    {"a ramp of one degree", [] { return PartBuilder().box(60, 40, 20).cut(above_tilted_plane(20, 18, 1.0)); }, true},
    {"a 5 mm bevel along the top",
     [] {
       // The bevel leans 45 degrees like a small chamfer, but its 5 mm height is over the 3 mm or
       // so up to which chamfers are left alone.
       return PartBuilder().box(60, 40, 20).chamfer(5, edges::within({-1, 39, 19}, {61, 41, 21}));
     },
     true},
    {"a B-spline mound whose flanks lean from 26 to 61 degrees",
     [] { return PartBuilder().box(80, 60, 10).splineDome(40, 30, 10, 12, 30, 20); }, true},
    {"a round boss with 10 degrees of draft: one cone",
     [] {
       PartBuilder b = PartBuilder().box(60, 60, 10);
       // In centimetres: over a height of 2.0 the radius shrinks by 2.0 * tan(10°) = 0.353, from
       // 1.5 to about 1.147.
       const double r0 = 1.5, r1 = r0 - 2.0 * std::tan(10.0 * M_PI / 180.0);
       b.fuse(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(3, 3, 0.9), gp_Dir(0, 0, 1)), r0, r1, 2.0).Shape());
       return b;
     },
     true},
    {"a half-round bar lying on the plate",
     [] {
       // The bar is turned to lie along X with its axis at the plate's top, z = 10, so its lower
       // half sinks into the plate and the upper half stands out.
       return PartBuilder()
           .box(80, 60, 10)
           .fuse(PartBuilder().cylinder(0, 0, 0, 16, 60).rotate('y', 90).translate(10, 30, 10).shape());
     },
     true},
    {"a hole drilled 30 degrees off the vertical",
     [] {
       // The cylinder reaches 20 below and 40 above the point it is turned about. Moved to the
       // plate's mid-height, it still passes through both faces when leaning: its lower end is
       // centred near 10 - 20 * cos(30°) = -7.3.
       return PartBuilder()
           .box(60, 60, 20)
           .cut(PartBuilder().cylinder(0, 0, -20, 8, 60).rotate('x', 30).translate(30, 30, 10).shape());
     },
     true},
    {"countersunk holes, a hole written in halves and drilled blind holes: the hole operations' cones",
     [] {
       // The 4 mm countersinks are larger than the chamfers left alone for their size, so they
       // pass only by being recognised as cones of holes.
       return PartBuilder()
           .box(100, 60, 20)
           .hole({.x = 15, .y = 30, .diameter = 10, .mouthChamfer = 4})
           .hole({.x = 40, .y = 30, .diameter = 12, .mouthChamfer = 4, .splitWall = true})
           .hole({.x = 65, .y = 30, .diameter = 8, .depth = 12, .pointAngle = 118})
           .hole({.x = 85, .y = 30, .diameter = 8, .depth = 12, .pointAngle = 90});
     },
     false},
};

class SurveyOfParts : public testing::TestWithParam<PartCase> {};

TEST_P(SurveyOfParts, FindsSurfacesThatNeedThreeAxisMillingFromAboveAndBelow) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped part, setup from below" : "setup from above");
    PartBuilder builder = GetParam().part();
    // The part is turned over along with its setup, so the answer must not depend on the side it
    // is machined from.
    if (flipped) builder.flip();
    sim::SetupOptions options;
    options.flipped = flipped;
    Rig rig(builder.build(), options);
    EXPECT_EQ(rig.survey(), GetParam().needs_3d);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, SurveyOfParts, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<PartCase>& param_info) {
                           // The index serves as the name because test names may not hold the
                           // spaces and punctuation of the descriptions.
                           return "case" + std::to_string(param_info.index);
                         });

// A half cylinder standing on its base whose cut face leans by the given slope: the cylinder's side is
// vertical and never counts, so the one plane decides.
struct SlopeCase {
  double slope;
  bool needs_3d;
};
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << "slope" << c.slope; }

class PlaneSlope : public testing::TestWithParam<SlopeCase> {};

TEST_P(PlaneSlope, CountsPlanesFromATenthOfADegreeUpToEightyEight) {
  const auto [slope, needs_3d] = GetParam();
  Rig rig(PartBuilder().cylinder(0, 0, 0, 20, 30).cut(above_tilted_plane(0, 15, slope)).build());
  EXPECT_EQ(rig.survey(), needs_3d) << slope << " degrees";
  // None of the counted planes passes as a small chamfer: those up to 30 degrees are flatter than
  // the 35 where chamfers begin, and at 88 the cut runs the bar's whole 30 mm height.
  EXPECT_TRUE(rig.blacklist().empty());
}

// A plane's slope read from rounded coordinates lands a hair off its bound and still counts as lying on it.
INSTANTIATE_TEST_SUITE_P(Bounds, PlaneSlope,
                         testing::Values(SlopeCase{0.05, false}, SlopeCase{0.1, true}, SlopeCase{0.0995, true},
                                         SlopeCase{30.0, true}, SlopeCase{88.0, true}, SlopeCase{88.005, true},
                                         SlopeCase{88.1, false}));

// A round bar whose top edge is rounded: the rounding is a torus of that minor radius.
struct TorusCase {
  double radius;
  bool blacklisted;
};
void PrintTo(const TorusCase& c, std::ostream* os) { *os << "r" << c.radius; }

class TorusFillet : public testing::TestWithParam<TorusCase> {};

TEST_P(TorusFillet, SmallFilletsAreLeftAloneLargerOnesNeedThreeAxisMilling) {
  const auto [radius, blacklisted] = GetParam();
  Rig rig(PartBuilder().cylinder(0, 0, 0, 40, 20).fillet(radius, edges::atHeight(20)).build());
  const Tokens tori = tokens_of(rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType));
  // Exactly one torus, and no other inclined face, ties the two results below together: either it
  // is blacklisted or it makes the part need 3D milling.
  ASSERT_EQ(tori.size(), 1u);
  EXPECT_EQ(rig.survey(), !blacklisted);
  EXPECT_EQ(rig.blacklist(), blacklisted ? tori : Tokens{});
}

INSTANTIATE_TEST_SUITE_P(Bounds, TorusFillet,
                         testing::Values(TorusCase{1.0, true}, TorusCase{3.0, true}, TorusCase{3.01, false},
                                         TorusCase{8.0, false}));

TEST(SurveyCylinders, LeaningCylindersCountVerticalOnesNever) {
  // A long edge rounded by 8 mm: the rounding's axis is level and its wall leans 45 degrees at its middle.
  {
    // The 8 mm rounding fits within the 10 mm thickness. At 45 degrees a radius up to 3 mm would
    // be left alone, so here the size decides.
    Rig rig(PartBuilder().box(60, 40, 10).fillet(8, edges::within({-1, 39, 9}, {61, 41, 11})).build());
    ASSERT_EQ(rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType).size(), 1u);
    EXPECT_TRUE(rig.survey());
  }
  {
    // Vertical bosses and holes of every size.
    Rig rig(PartBuilder()
                .box(60, 40, 10)
                .boss({.x = 15, .y = 20, .diameter = 20, .height = 10})
                .hole({.x = 45, .y = 20, .diameter = 12})
                .build());
    EXPECT_FALSE(rig.survey());
  }
}

TEST(SurveyState, NoModelsGivesFalseAndAnEmptyBlacklist) {
  Rig rig(PartBuilder().cylinder(0, 0, 0, 40, 20).fillet(2, edges::atHeight(20)).build());
  ASSERT_FALSE(rig.survey());
  // The 2 mm fillet puts one face on the list, so finding it empty after the next survey proves
  // that it was cleared.
  ASSERT_EQ(rig.blacklist().size(), 1u);

  sim::SetupOptions options;
  options.name = "Empty";
  options.modelBox = host::BoundingBox3D(host::Point3D::create(0, 0, 0), host::Point3D::create(1, 1, 1));
  auto empty = sim::addSetup(rig.part().document, {}, options);
  ASSERT_EQ(empty->models()->count(), 0u);
  EXPECT_FALSE(rig.module.survey(empty, rig.vec(), rig.pt()));
  EXPECT_TRUE(rig.blacklist().empty());

  // Fills the blacklist again. Without this run it would still be empty from the survey before,
  // and the null setup's check would prove nothing.
  ASSERT_FALSE(rig.survey());
  EXPECT_FALSE(rig.module.survey(nullptr, rig.vec(), rig.pt()));
  EXPECT_TRUE(rig.blacklist().empty());
}

TEST(SurveyState, KeepsTheTransformsOfTheLastSurvey) {
  sim::SetupOptions options;
  options.flipped = true;
  Rig rig(PartBuilder().box(40, 40, 20).build(), options);
  ASSERT_FALSE(rig.survey());
  ASSERT_TRUE(rig.module.VEC_TRANSFORM && rig.module.PT_TRANSFORM);
  host::Vector3D up = host::Vector3D::create(0, 0, 1);
  up.transformBy(*rig.module.VEC_TRANSFORM);
  // Seen from the flipped setup, the model's up points down.
  EXPECT_NEAR(up.z, -1.0, 1e-12);
  host::Point3D top = host::Point3D::create(2, 2, 2);
  // The copy is taken before `top` is transformed in place, so the stored transform and the rig's
  // own both start from the same point.
  host::Point3D seen = top;
  seen.transformBy(*rig.module.PT_TRANSFORM);
  top.transformBy(rig.pt());
  EXPECT_NEAR(seen.z, top.z, 1e-12);
}

TEST(SurveyBodies, TakesBodiesOfOccurrencesAndComponentsInOrderAndSkipsTheRest) {
  Rig rig(PartBuilder().box(10, 10, 10).build());
  auto models = host::ObjectCollection::create();
  EXPECT_TRUE(surface3d::SurfaceSurveyModule::_get_all_bodies(models).empty());
  auto root = rig.part().design->rootComponent();
  models->add(rig.part().body);
  models->add(root);
  models->add(rig.part().body);
  // The design is neither a body nor a component and adds nothing.
  models->add(host::cast<host::Base>(rig.part().design));
  const auto bodies = surface3d::SurfaceSurveyModule::_get_all_bodies(models);
  // One from each of the two direct entries and one from the root component. Repeats are kept, so
  // the same body comes back three times.
  ASSERT_EQ(bodies.size(), 3u);
  for (const auto& b : bodies) EXPECT_EQ(b, rig.part().body);
}

}  // namespace
}  // namespace survey_test
