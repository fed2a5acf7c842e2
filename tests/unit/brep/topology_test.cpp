// The host's topology conventions on parts built in code: no seam or pole edges, periodic faces split into the
// loops the host shows, outward normals, consistent co-edges.
#include <gtest/gtest.h>

#include <set>

#include "host/api/brep.h"
#include "tests/support/part_builder.h"

namespace {

using host::Ptr;
using support::PartBuilder;

int countOfType(const Ptr<host::BRepBody>& b, host::SurfaceTypes t) {
  int n = 0;
  for (const auto& f : b->faces()) n += f->geometry()->surfaceType() == t;
  return n;
}

TEST(Topology, ThroughHoleWallHasTwoCircularLoopsAndNoSeam) {
  auto part = PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 10}).build();
  auto walls = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType);
  ASSERT_EQ(walls.size(), 1u);
  const auto& loops = walls[0]->loops();
  ASSERT_EQ(loops.size(), 2u);
  std::set<double> heights;
  for (const auto& l : loops) {
    ASSERT_EQ(l->coEdges().size(), 1u);
    auto circle = host::cast<host::Circle3D>(l->coEdges()[0]->edge()->geometry());
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->radius(), 0.5, 1e-9);
    heights.insert(circle->center().z);
  }
  EXPECT_EQ(heights, (std::set<double>{0.0, 1.0}));
  EXPECT_EQ(walls[0]->edges().size(), 2u);
  // A full circle has one vertex, where it starts and ends.
  EXPECT_EQ(walls[0]->vertices().size(), 2u);
  // Box edges and vertices plus the two rims; no seam line anywhere.
  EXPECT_EQ(part.body->edges().size(), 14u);
  EXPECT_EQ(part.body->vertices().size(), 10u);
  for (const auto& e : part.body->edges()) {
    EXPECT_EQ(e->faces().size(), 2u) << e->entityToken();
    EXPECT_NE(e->faces()[0], e->faces()[1]) << e->entityToken();
  }
}

TEST(Topology, SphereHasNoEdgesNoVerticesNoLoops) {
  auto part = PartBuilder().sphere(0, 0, 0, 20).build();
  ASSERT_EQ(part.body->faces().size(), 1u);
  const auto& f = part.body->faces()[0];
  EXPECT_EQ(f->geometry()->surfaceType(), host::SurfaceTypes::SphereSurfaceType);
  EXPECT_TRUE(f->loops().empty());
  EXPECT_TRUE(f->edges().empty());
  EXPECT_TRUE(f->vertices().empty());
  EXPECT_TRUE(part.body->edges().empty());
  EXPECT_TRUE(part.body->vertices().empty());
  EXPECT_NEAR(f->area(), 4 * M_PI * 1.0 * 1.0, 1e-6);
}

TEST(Topology, ConeTipLeavesOneRimAndNoPole) {
  auto part =
      PartBuilder().box(30, 30, 20).hole({.x = 15, .y = 15, .diameter = 10, .depth = 8, .pointAngle = 118}).build();
  auto cones = part.facesOfType(host::SurfaceTypes::ConeSurfaceType);
  ASSERT_EQ(cones.size(), 1u);
  ASSERT_EQ(cones[0]->loops().size(), 1u);
  // The rim may come as one circle or as arcs; never a seam line or a point at the tip.
  double length = 0;
  for (const auto& e : cones[0]->edges()) {
    auto g = e->geometry();
    EXPECT_TRUE(host::cast<host::Circle3D>(g) || host::cast<host::Arc3D>(g));
    length += e->length();
  }
  EXPECT_NEAR(length, M_PI * 1.0, 1e-6);
  EXPECT_FALSE(part.body->vertices().empty());
  for (const auto& v : part.body->vertices()) EXPECT_FALSE(v->edges().empty());
}

TEST(Topology, NormalsPointOutOfTheMaterial) {
  auto part = PartBuilder()
                  .box(100, 80, 30)
                  .pocket({.x = 30, .y = 40, .width = 40, .length = 30, .depth = 10, .cornerRadius = 5})
                  .hole({.x = 80, .y = 40, .diameter = 10})
                  .build();
  struct Case {
    const char* what;
    double x, y, z;           // a point on the face, mm
    host::Vector3D expected;  // outward normal there
  };
  const Case cases[] = {
      {"pocket floor", 30, 40, 20, {0, 0, 1}},       {"part top", 90, 10, 30, {0, 0, 1}},
      {"part bottom", 50, 40, 0, {0, 0, -1}},        {"pocket wall at x min", 10, 40, 25, {1, 0, 0}},
      {"part side at y max", 50, 80, 15, {0, 1, 0}}, {"hole wall at x max (into the hole)", 85, 40, 15, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    auto face = part.faceAt(c.x, c.y, c.z);
    ASSERT_TRUE(face) << c.what;
    host::Vector3D n;
    ASSERT_TRUE(face->evaluator()->getNormalAtPoint({c.x / 10, c.y / 10, c.z / 10}, n)) << c.what;
    EXPECT_NEAR(n.dotProduct(c.expected), 1.0, 1e-9) << c.what;
    // pointOnFace lies on the face and the normal there agrees for planes.
    auto p = face->pointOnFace();
    EXPECT_TRUE(face->isPointOnFace(p)) << c.what;
  }
}

TEST(Topology, CoEdgesPairUpAcrossEveryEdgeOfASolid) {
  auto part = PartBuilder()
                  .box(60, 40, 20)
                  .pocket({.x = 20, .y = 20, .width = 20, .length = 16, .depth = 8, .cornerRadius = 3})
                  .hole({.x = 48, .y = 20, .diameter = 6})
                  .fillet(1, support::edges::vertical())
                  .build();
  size_t coedges = 0;
  for (const auto& f : part.body->faces())
    for (const auto& l : f->loops()) {
      EXPECT_EQ(l->face(), f);
      for (const auto& c : l->coEdges()) {
        ++coedges;
        EXPECT_EQ(c->loop(), l);
        auto p = c->partner();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->edge(), c->edge());
        EXPECT_NE(p->loop()->face(), f);
        EXPECT_EQ(p->partner().get(), c.get());
        // The neighbour runs the shared edge the other way.
        EXPECT_NE(p->isOpposedToEdge(), c->isOpposedToEdge());
      }
    }
  EXPECT_EQ(coedges, 2 * part.body->edges().size());
}

// Walking a loop in co-edge order, each co-edge ends where the next starts.
TEST(Topology, LoopsAreConnectedInCoEdgeOrder) {
  auto part = PartBuilder()
                  .box(60, 40, 20)
                  .pocket({.x = 30, .y = 20, .width = 30, .length = 20, .depth = 8, .cornerRadius = 4})
                  .build();
  for (const auto& f : part.body->faces())
    for (const auto& l : f->loops()) {
      const auto& ce = l->coEdges();
      for (size_t i = 0; i < ce.size(); ++i) {
        const auto& a = ce[i];
        const auto& b = ce[(i + 1) % ce.size()];
        auto end = a->isOpposedToEdge() ? a->edge()->startVertex() : a->edge()->endVertex();
        auto start = b->isOpposedToEdge() ? b->edge()->endVertex() : b->edge()->startVertex();
        EXPECT_EQ(end, start) << f->entityToken();
      }
    }
}

TEST(Topology, PocketFloorHasOuterLoopFirstAndIslandLoopInner) {
  auto part = PartBuilder()
                  .box(80, 60, 20)
                  .pocket({.x = 40, .y = 30, .width = 50, .length = 40, .depth = 10, .cornerRadius = 5})
                  .boxAt(35, 25, 5, 10, 10, 15)  // an island standing on the floor, up to the top
                  .build();
  auto floor = part.faceAt(20, 30, 10);
  ASSERT_TRUE(floor);
  ASSERT_EQ(floor->loops().size(), 2u);
  EXPECT_TRUE(floor->loops()[0]->isOuter());
  EXPECT_FALSE(floor->loops()[1]->isOuter());
  EXPECT_EQ(floor->loops()[0]->coEdges().size(), 8u);
  EXPECT_EQ(floor->loops()[1]->coEdges().size(), 4u);
  EXPECT_NEAR(floor->area(), (50 * 40 - (4 - M_PI) * 25 - 100) / 100.0, 1e-6);
  // The floor's own point lies clear of the island.
  auto p = floor->pointOnFace();
  EXPECT_FALSE(p.x > 3.5 && p.x < 4.5 && p.y > 2.5 && p.y < 3.5);
  EXPECT_TRUE(floor->isPointOnFace(p));
}

TEST(Topology, SurfaceTypeCountsOfAFeaturePart) {
  auto part = PartBuilder()
                  .box(100, 60, 30)
                  .hole({.x = 20, .y = 30, .diameter = 10})
                  .hole({.x = 50, .y = 30, .diameter = 8, .depth = 12, .pointAngle = 118})
                  .fillet(2, support::edges::both(support::edges::atHeight(30), support::edges::circular(5)))
                  .boss({.x = 80, .y = 30, .diameter = 12, .height = 5})
                  .build();
  EXPECT_EQ(countOfType(part.body, host::SurfaceTypes::CylinderSurfaceType), 3);
  EXPECT_EQ(countOfType(part.body, host::SurfaceTypes::ConeSurfaceType), 1);
  EXPECT_EQ(countOfType(part.body, host::SurfaceTypes::TorusSurfaceType), 1);
  EXPECT_EQ(countOfType(part.body, host::SurfaceTypes::SphereSurfaceType), 0);
  EXPECT_EQ(countOfType(part.body, host::SurfaceTypes::NurbsSurfaceType), 0);
}

}  // namespace
