// pointOnFace on faces the parameter grid cannot hit: a counterbore ring a micron wide, as some exporters write
// around holes, and faces so small that nothing lies inside them. Each face is searched once, whatever the search
// found.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/brep_entities.h"
#include "tests/support/part_builder.h"

namespace {

using host::Ptr;
using support::PartBuilder;

const sim::SimFace& simFace(const Ptr<host::BRepFace>& f) { return static_cast<const sim::SimFace&>(*f); }

TEST(PointOnFace, FindsAPointOnACounterboreRingAMicronWide) {
  // Hole 6.6 mm, counterbore 6.602 mm: the ring at the counterbore's floor is 1 µm wide.
  auto part = PartBuilder()
                  .box(40, 30, 10)
                  .counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 6.602, .boreDepth = 4})
                  .build();
  Ptr<host::BRepFace> ring;
  for (const auto& f : part.facesOfType(host::SurfaceTypes::PlaneSurfaceType))
    if (f->area() < 1e-3) ring = f;
  ASSERT_TRUE(ring) << "the builder made no sliver ring";
  ASSERT_EQ(ring->loops().size(), 2u);

  host::Point3D p;
  ASSERT_NO_THROW(p = ring->pointOnFace());
  EXPECT_TRUE(ring->isPointOnFace(p));
  EXPECT_NEAR(p.z, 0.6, 1e-9);
  const double r = std::hypot(p.x - 2.0, p.y - 1.5);
  EXPECT_GE(r, 0.33 - 1e-7);
  EXPECT_LE(r, 0.3301 + 1e-7);
  // Kept: the second caller gets the same point without a search.
  EXPECT_EQ(ring->pointOnFace().distanceTo(p), 0.0);
  EXPECT_EQ(simFace(ring).pointSearches(), 1);
}

TEST(PointOnFace, AFaceWithoutAPointIsSearchedOnce) {
  // A part scaled to 1e-9: its faces are far smaller than the classifier's tolerance, so no point lies clearly
  // inside any of them.
  TopoDS_Shape plate = PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 8}).shape();
  gp_Trsf t;
  t.SetScale(gp_Pnt(0, 0, 0), 1e-9);
  auto design = sim::SimDesign::create("Tiny");
  auto body = design->addBody(BRepBuilderAPI_Transform(plate, t, true).Shape());
  int failing = 0;
  for (const auto& f : body->faces()) {
    bool first = true, second = true;
    try {
      f->pointOnFace();
    } catch (const host::HostError&) {
      first = false;
    }
    try {
      f->pointOnFace();
    } catch (const host::HostError&) {
      second = false;
    }
    EXPECT_EQ(first, second) << f->entityToken();
    EXPECT_EQ(simFace(f).pointSearches(), 1) << f->entityToken();
    failing += !first;
  }
  EXPECT_GT(failing, 0) << "every face of the tiny part still has a point: the fixture shows nothing";
}

}  // namespace
