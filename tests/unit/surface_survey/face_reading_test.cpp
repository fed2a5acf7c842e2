// Reading a face over its whole extent (slopes and hollow radii), and telling the cones of holes from other
// cones, on built parts.
#include "common/face_samples.h"
#include "common/hole_cone.h"
#include "tests/unit/surface_survey/survey_fixture.h"

using namespace kelvane;

namespace survey_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;
using Face = host::Ptr<host::BRepFace>;

// A count other than one is recorded as a failure but does not stop the test: with no faces the
// result is null, with several it is the first. A caller that dereferences the result has to check
// it for null first.
Face only(const support::Part& part, host::SurfaceTypes type) {
  auto faces = part.facesOfType(type);
  EXPECT_EQ(faces.size(), 1u);
  return faces.empty() ? nullptr : faces.front();
}

TEST(FaceSamples, HollowRadiusIsTheTightestBendTowardTheAir) {
  struct Case {
    const char* name;
    std::function<support::Part()> part;
    host::SurfaceTypes type;
    // In millimetres. No value means that nothing on the face bends toward the air, as on a boss
    // or a dome.
    std::optional<double> hollow_mm;
  };
  const Case cases[] = {
      {"a hole's wall", [] { return PartBuilder().box(40, 40, 20).hole({.x = 20, .y = 20, .diameter = 12}).build(); },
       host::SurfaceTypes::CylinderSurfaceType, 6.0},
      {"a boss's wall", [] { return PartBuilder().box(40, 40, 10).boss({.x = 20, .y = 20, .diameter = 12}).build(); },
       host::SurfaceTypes::CylinderSurfaceType, std::nullopt},
      {"a dome", [] { return PartBuilder().box(60, 60, 10).sphere(30, 30, 0, 40).build(); },
       host::SurfaceTypes::SphereSurfaceType, std::nullopt},
      {"a pocket's floor round",
       [] {
         // The pocket is cut 10 deep from the top at 20, so its floor edges lie at height 10.
         // Rounding them by 4 turns each 10 mm corner into a torus that is hollow both ways, 4 mm
         // across the rounding and 10 mm or more around the corner, and the tighter 4 must win.
         return PartBuilder()
             .box(80, 60, 20)
             .pocket({.x = 40, .y = 30, .width = 40, .length = 30, .depth = 10, .cornerRadius = 10})
             .fillet(4, edges::atHeight(10))
             .build();
       },
       host::SurfaceTypes::TorusSurfaceType, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto part = c.part();
    auto faces = part.facesOfType(c.type);
    // Without this, a part that lost its face of this type would pass with nothing checked.
    ASSERT_FALSE(faces.empty());
    for (const auto& face : faces) {
      const auto samples = sample_face(face, 5);
      ASSERT_GT(samples.size(), 3u);
      const auto hollow = smallest_hollow_radius(samples);
      // Once both agree on having a value, a set `hollow` means that `c.hollow_mm` can be
      // dereferenced too.
      ASSERT_EQ(hollow.has_value(), c.hollow_mm.has_value());
      if (hollow) {
        // Radii come back in the host's centimetres: the 12 mm hole gives 0.6, times 10 is 6 mm.
        EXPECT_NEAR(*hollow * 10.0, *c.hollow_mm, 1e-6);
      }
    }
  }
}

TEST(FaceSamples, SlopesSpanTheFaceInSetupAxes) {
  const auto part = PartBuilder().box(80, 60, 10).splineDome(40, 30, 10, 12, 30, 20).build();
  const Face mound = only(part, host::SurfaceTypes::NurbsSurfaceType);
  ASSERT_NE(mound, nullptr);
  const auto samples = sample_face(mound, 9);
  const auto up = slope_range(samples, std::nullopt);
  ASSERT_TRUE(up);
  // The mound runs from a nearly flat crown to steep flanks, so a reading at a single point could
  // not meet both bounds.
  EXPECT_LT(up->min, 10.0);
  EXPECT_GT(up->max, 40.0);
  EXPECT_LT(up->max, 88.0);
  // Seen from below, the same points lean the other way.
  host::Matrix3D flip;
  // A half turn about X: Y and Z change sign. It is its own inverse, so the result is the same
  // whichever way the matrix is applied.
  flip.setWithCoordinateSystem({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1});
  const auto down = slope_range(samples, flip);
  // A lean of s becomes 180 - s, which also swaps the ends: a range of 5 to 60 would read 120 to
  // 175.
  EXPECT_NEAR(down->min, 180.0 - up->max, 1e-9);
  EXPECT_NEAR(down->max, 180.0 - up->min, 1e-9);
  EXPECT_FALSE(slope_range({}, std::nullopt));
}

TEST(HoleCones, AreTheChamfersAndPointsOfHolesAlongTheSetupsZ) {
  struct Case {
    const char* name;
    std::function<PartBuilder()> part;
    bool hole_cone;
  };
  const Case cases[] = {
      {"a countersink",
       [] { return PartBuilder().box(40, 40, 20).hole({.x = 20, .y = 20, .diameter = 10, .mouthChamfer = 3}); }, true},
      {"a countersink on a wall written in halves",
       [] {
         return PartBuilder()
             .box(40, 40, 20)
             .hole({.x = 20, .y = 20, .diameter = 10, .mouthChamfer = 3, .splitWall = true});
       },
       true},
      {"a drill point",
       [] {
         // Only 10 of the 20 mm are drilled, so the hole ends inside the block and keeps its cone.
         return PartBuilder().box(40, 40, 20).hole({.x = 20, .y = 20, .diameter = 8, .depth = 10, .pointAngle = 118});
       },
       true},
      {"a chamfer round a pocket's rounded corner",
       [] {
         // The chamfer makes a cone at each rounded corner that opens upward as a countersink
         // does, yet belongs to no hole.
         return PartBuilder()
             .box(80, 60, 20)
             .pocket({.x = 40, .y = 30, .width = 40, .length = 30, .depth = 10, .cornerRadius = 8})
             .chamfer(2, edges::atHeight(20));
       },
       false},
      {"a drafted round boss",
       [] {
         PartBuilder b = PartBuilder().box(60, 60, 10);
         // The modelling kernel works in centimetres here: the cone stands at (30, 30) mm, narrows
         // from radius 15 to 12 over 20 mm, and starts at 9 mm so that it overlaps the 10 mm plate
         // by 1 mm when fused.
         b.fuse(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(3, 3, 0.9), gp_Dir(0, 0, 1)), 1.5, 1.2, 2.0).Shape());
         return b;
       },
       false},
  };
  for (const auto& c : cases) {
    for (bool flipped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (flipped ? " from below" : ""));
      PartBuilder b = c.part();
      // Part and setup are turned together, so the expected answer is the same in both passes.
      if (flipped) b.flip();
      sim::SetupOptions options;
      options.flipped = flipped;
      Rig rig(b.build(), options);
      const auto cones = rig.part().facesOfType(host::SurfaceTypes::ConeSurfaceType);
      ASSERT_FALSE(cones.empty());
      for (const auto& cone : cones) EXPECT_EQ(is_hole_cone(cone, rig.vec()), c.hole_cone);
    }
  }
  // A countersink seen from a setup whose Z runs across the hole is no hole of that setup.
  Rig rig(PartBuilder().box(40, 40, 20).hole({.x = 20, .y = 20, .diameter = 10, .mouthChamfer = 3}).build());
  host::Matrix3D across;
  // Maps the model's Z onto the setup's Y axis line, leaving the hole's axis with no Z component.
  across.setWithCoordinateSystem({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  EXPECT_FALSE(is_hole_cone(only(rig.part(), host::SurfaceTypes::ConeSurfaceType), across));
  EXPECT_FALSE(is_hole_cone(nullptr, std::nullopt));
}

}  // namespace
}  // namespace survey_test
