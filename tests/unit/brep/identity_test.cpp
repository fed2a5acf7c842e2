// Entity identity: tokens, lookups by token, one object per entity whatever the path to it, rays that hit those
// same objects, occurrences whose proxies live in the root's coordinates.
#include <gtest/gtest.h>

#include <set>

#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_entities.h"
#include "tests/support/part_builder.h"

namespace {

using host::Ptr;
using support::PartBuilder;

support::Part pocketAndHole() {
  return PartBuilder()
      .box(100, 80, 30)
      .pocket({.x = 30, .y = 40, .width = 40, .length = 30, .depth = 10, .cornerRadius = 5})
      .hole({.x = 80, .y = 40, .diameter = 10})
      .build();
}

TEST(Identity, TokensAreUniqueAndRoundTrip) {
  auto part = pocketAndHole();
  std::set<std::string> tokens;
  auto check = [&](const Ptr<host::Base>& e, const std::string& t) {
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(tokens.insert(t).second) << t;
    auto found = part.design->findEntityByToken(t);
    ASSERT_EQ(found.size(), 1u) << t;
    EXPECT_EQ(found[0], e) << t;
  };
  check(part.body, part.body->entityToken());
  for (const auto& f : part.body->faces()) check(f, f->entityToken());
  for (const auto& e : part.body->edges()) check(e, e->entityToken());
  for (const auto& v : part.body->vertices()) check(v, v->entityToken());
  // Stable: asking again gives the same text.
  EXPECT_EQ(part.body->faces()[3]->entityToken(), part.body->faces()[3]->entityToken());
}

TEST(Identity, UnknownTokensFindNothing) {
  auto part = pocketAndHole();
  auto face = part.body->faces()[0]->entityToken();
  const std::string cases[] = {"",      "B",        "B99",     "B99.F1", face + "x", "B1.F0", "B1.F9999",
                               "B1.X1", "O1|B1.F1", "garbage", ".F1",    "B1.",      "B1.F"};
  for (const auto& t : cases) EXPECT_TRUE(part.design->findEntityByToken(t).empty()) << t;
}

TEST(Identity, OneObjectPerEntityWhateverThePath) {
  auto part = pocketAndHole();
  const auto& faces = part.body->faces();
  for (const auto& f : faces)
    for (const auto& e : f->edges()) {
      const auto& around = e->faces();
      EXPECT_NE(std::find(around.begin(), around.end(), f), around.end());
      for (const auto& g : around) EXPECT_NE(std::find(faces.begin(), faces.end(), g), faces.end());
    }
  // A hidden seam's index is no token.
  auto& body = static_cast<sim::SimBody&>(*part.body);
  for (int i = 1; i <= body.edgeCount(); ++i)
    if (!body.edgeAt(i)) {
      EXPECT_TRUE(part.design->findEntityByToken("B1.E" + std::to_string(i)).empty());
    }
}

TEST(Identity, GeometryGettersReturnCopies) {
  auto part = pocketAndHole();
  auto wall = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType)[0];
  auto cyl = host::cast<host::Cylinder>(wall->geometry());
  ASSERT_TRUE(cyl);
  auto axis = cyl->axis();
  axis.scaleBy(-5);
  EXPECT_NEAR(std::abs(host::cast<host::Cylinder>(wall->geometry())->axis().z), 1.0, 1e-12);
  auto box = part.body->boundingBox();
  box->setMaxPoint({0, 0, 0});
  EXPECT_NEAR(part.body->boundingBox()->maxPoint().x, 10.0, 1e-9);
}

TEST(Identity, BoxesAreTight) {
  auto part = PartBuilder().box(100, 60, 30).hole({.x = 50, .y = 30, .diameter = 20}).build();
  auto box = part.body->boundingBox();
  EXPECT_NEAR(box->minPoint().x, 0, 1e-9);
  EXPECT_NEAR(box->maxPoint().x, 10, 1e-9);
  EXPECT_NEAR(box->maxPoint().y, 6, 1e-9);
  EXPECT_NEAR(box->maxPoint().z, 3, 1e-9);
  auto wall = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType)[0]->boundingBox();
  EXPECT_NEAR(wall->minPoint().x, 4, 1e-7);
  EXPECT_NEAR(wall->maxPoint().x, 6, 1e-7);
  EXPECT_NEAR(wall->maxPoint().z, 3, 1e-9);
}

TEST(Identity, PointOnFaceTestIsFinerThanAProbe) {
  auto part = pocketAndHole();
  auto floor = part.faceAt(30, 40, 20);
  ASSERT_TRUE(floor);
  // The floor runs from x = 10 to 50 mm. 0.001 cm past its edge is off the face.
  struct Case {
    double x;
    bool on;
  };
  const Case cases[] = {{1.1, true}, {1.0, true}, {1.0 - 0.001, false}, {1.0 + 0.001, true}, {5.0 + 0.001, false}};
  for (const auto& c : cases) EXPECT_EQ(floor->isPointOnFace({c.x, 4.0, 2.0}), c.on) << c.x;
  // Off the plane by 0.001 cm.
  EXPECT_FALSE(floor->isPointOnFace({3.0, 4.0, 2.001}));
}

TEST(Rays, HitsInOrderWithTheBodysOwnFaces) {
  auto part = pocketAndHole();
  auto faceAt = [&](double x, double y, double z) { return part.faceAt(x, y, z); };
  // Down through the hole: nothing. Down onto the pocket floor: floor first, then the bottom.
  struct Case {
    const char* what;
    host::Point3D origin;
    host::Vector3D dir;
    std::vector<Ptr<host::BRepFace>> expected;
  };
  const Case cases[] = {
      {"into the pocket", {3, 4, 5}, {0, 0, -1}, {faceAt(30, 40, 20), faceAt(30, 40, 0)}},
      {"through the hole", {8, 4, 5}, {0, 0, -1}, {}},
      {"across the hole", {6, 4, 1.5}, {1, 0, 0}, {faceAt(75, 40, 15), faceAt(85, 40, 15), faceAt(100, 40, 15)}},
      {"away from the part", {3, 4, 5}, {0, 0, 2}, {}},
      {"up from below, unnormalised", {3, 4, -1}, {0, 0, 7}, {faceAt(30, 40, 0), faceAt(30, 40, 20)}},
  };
  for (const auto& c : cases) {
    std::vector<host::Point3D> points;
    auto hits =
        part.body->findBRepUsingRay(c.origin, c.dir, host::BRepEntityTypes::BRepFaceEntityType, -1, false, &points);
    ASSERT_EQ(hits->count(), c.expected.size()) << c.what;
    ASSERT_EQ(points.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      ASSERT_TRUE(c.expected[i]) << c.what;
      EXPECT_EQ(hits->item(i), c.expected[i]) << c.what << " hit " << i;
      if (i > 0) {
        EXPECT_GT(c.origin.distanceTo(points[i]), c.origin.distanceTo(points[i - 1])) << c.what;
      }
    }
    // The component casts over the same faces.
    auto viaRoot =
        part.design->rootComponent()->findBRepUsingRay(c.origin, c.dir, host::BRepEntityTypes::BRepFaceEntityType);
    ASSERT_EQ(viaRoot->count(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(viaRoot->item(i), c.expected[i]) << c.what;
  }
  EXPECT_EQ(static_cast<sim::SimBody&>(*part.body).intersectorBuilds(), 1);
  EXPECT_THROW(part.body->findBRepUsingRay({0, 0, 0}, {0, 0, 0}, host::BRepEntityTypes::BRepFaceEntityType),
               host::HostError);
}

TEST(Occurrences, ProxiesLiveInRootCoordinatesAndMapToTheirNatives) {
  auto design = sim::SimDesign::create("Assembly");
  auto comp = design->addComponent("Plate");
  auto native = design->addBody(PartBuilder().box(20, 10, 5).hole({.x = 10, .y = 5, .diameter = 4}).shape(), "", comp);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(10, 0, 0));
  auto occ = design->addOccurrence(comp, move);
  gp_Trsf lift;
  lift.SetTranslation(gp_Vec(0, 0, 3));
  auto child = design->addOccurrence(comp, lift, occ);

  EXPECT_EQ(design->rootComponent()->occurrences().size(), 1u);
  EXPECT_EQ(design->rootComponent()->allOccurrences().size(), 2u);
  EXPECT_EQ(child->fullPathName(), "Plate:1+Plate:2");
  EXPECT_NEAR(child->transform().getCell(0, 3), 10, 1e-12);
  EXPECT_NEAR(child->transform().getCell(2, 3), 3, 1e-12);

  ASSERT_EQ(child->bRepBodies().size(), 1u);
  auto proxy = child->bRepBodies()[0];
  EXPECT_EQ(proxy->nativeObject(), native);
  EXPECT_EQ(proxy->assemblyContext(), child);
  EXPECT_NEAR(proxy->boundingBox()->minPoint().x, 10, 1e-9);
  EXPECT_NEAR(proxy->boundingBox()->minPoint().z, 3, 1e-9);
  EXPECT_NEAR(native->boundingBox()->minPoint().x, 0, 1e-9);
  ASSERT_EQ(proxy->faces().size(), native->faces().size());
  for (size_t i = 0; i < proxy->faces().size(); ++i) {
    const auto& pf = proxy->faces()[i];
    EXPECT_EQ(pf->nativeObject(), native->faces()[i]);
    EXPECT_NE(pf->entityToken(), native->faces()[i]->entityToken());
    auto found = design->findEntityByToken(pf->entityToken());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], pf);
  }
  // A ray through the root meets the proxy's faces in root coordinates, nearest first.
  auto hits =
      design->rootComponent()->findBRepUsingRay({11, 1, 10}, {0, 0, -1}, host::BRepEntityTypes::BRepFaceEntityType);
  ASSERT_EQ(hits->count(), 4u);
  auto top = host::cast<host::BRepFace>(hits->item(0));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->body(), proxy);
  EXPECT_EQ(host::cast<host::BRepFace>(hits->item(2))->body(), occ->bRepBodies()[0]);
}

// The setup's models are the very body objects whose faces a ray meets.
TEST(Rays, HitTheSetupsOwnFaceObjects) {
  auto part = pocketAndHole();
  auto setup = part.setup();
  auto model = host::cast<host::BRepBody>(setup->models()->item(0));
  ASSERT_TRUE(model);
  auto hits =
      part.design->rootComponent()->findBRepUsingRay({3, 4, 5}, {0, 0, -1}, host::BRepEntityTypes::BRepFaceEntityType);
  ASSERT_EQ(hits->count(), 2u);
  const auto& faces = model->faces();
  for (size_t i = 0; i < hits->count(); ++i) {
    auto f = host::cast<host::BRepFace>(hits->item(i));
    EXPECT_NE(std::find(faces.begin(), faces.end(), f), faces.end());
  }
  host::Vector3D n;
  auto first = host::cast<host::BRepFace>(hits->item(0));
  ASSERT_TRUE(first->evaluator()->getNormalAtPoint(first->pointOnFace(), n));
  EXPECT_NEAR(n.z, 1.0, 1e-12);
}

TEST(Lifetime, HandlesOutlivingTheirDocumentThrow) {
  Ptr<host::BRepFace> face;
  {
    auto part = pocketAndHole();
    face = part.body->faces()[0];
    ASSERT_FALSE(face->loops().empty());
  }
  EXPECT_FALSE(face->isValid());
  EXPECT_THROW(face->loops(), host::HostError);
  EXPECT_THROW(face->body(), host::HostError);
}

// The body's entities, their evaluators, loops and kept geometry share the body's memory blocks: whatever a caller
// still holds after the document has gone stays readable and answers as it did, and the rest goes with the body.
TEST(Lifetime, WhatACallerHoldsOutlivesTheBodysMemory) {
  Ptr<host::BRepFace> face;
  Ptr<host::BRepEdge> edge;
  Ptr<host::SurfaceEvaluator> surface;
  Ptr<host::CurveEvaluator3D> curve;
  Ptr<host::Surface> geometry;
  Ptr<host::BRepLoop> loop;
  Ptr<host::BRepCoEdge> coedge;
  host::Point3D at;
  host::Vector3D normal;
  host::Point3D mid;
  double p0 = 0, p1 = 0;
  std::weak_ptr<host::BRepFace> other;
  {
    auto part = pocketAndHole();
    face = part.body->faces()[0];
    other = part.body->faces()[1];
    edge = face->edges()[0];
    surface = face->evaluator();
    curve = edge->evaluator();
    face->geometry();
    geometry = face->geometry();  // the second comes from the kept copy
    loop = face->loops()[0];
    coedge = loop->coEdges()[0];
    at = face->pointOnFace();
    ASSERT_TRUE(surface->getNormalAtPoint(at, normal));
    ASSERT_TRUE(curve->getParameterExtents(p0, p1));
    ASSERT_TRUE(curve->getPointAtParameter(0.5 * (p0 + p1), mid));
  }
  EXPECT_TRUE(other.expired());
  // Another part made now takes whatever memory the first one gave back.
  auto next = pocketAndHole();
  for (const auto& f : next.body->faces()) {
    host::Vector3D ignored;
    f->evaluator()->getNormalAtPoint(f->pointOnFace(), ignored);
    for (const auto& l : f->loops()) l->coEdges();
  }
  for (const auto& e : next.body->edges()) e->geometry();
  EXPECT_FALSE(face->isValid());
  EXPECT_FALSE(edge->isValid());
  EXPECT_THROW(loop->body(), host::HostError);
  EXPECT_EQ(coedge->loop(), loop);
  EXPECT_EQ(coedge->edge(), edge);
  auto again = host::cast<host::Plane>(face->geometry());
  auto kept = host::cast<host::Plane>(geometry);
  ASSERT_TRUE(again && kept);
  EXPECT_EQ(again->normal().z, kept->normal().z);
  EXPECT_EQ(again->origin().x, kept->origin().x);
  host::Vector3D n;
  ASSERT_TRUE(surface->getNormalAtPoint(at, n));
  EXPECT_EQ(n.x, normal.x);
  EXPECT_EQ(n.y, normal.y);
  EXPECT_EQ(n.z, normal.z);
  host::Point3D m;
  ASSERT_TRUE(curve->getPointAtParameter(0.5 * (p0 + p1), m));
  EXPECT_EQ(m.x, mid.x);
  EXPECT_EQ(m.y, mid.y);
  EXPECT_EQ(m.z, mid.z);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->evaluator(), surface);
}

TEST(Sketches, PointsOnTheRootXYPlaneKeepModelCoordinates) {
  auto part = pocketAndHole();
  auto root = part.design->rootComponent();
  auto sketch = root->sketches()->add(root->xYConstructionPlane());
  sketch->setName("Remover_DrillPoints");
  auto p = sketch->sketchPoints()->add({1, 2, 3});
  EXPECT_NEAR(p->worldGeometry().z, 3, 1e-12);
  EXPECT_EQ(root->sketches()->itemByName("Remover_DrillPoints"), sketch);
  auto line = sketch->sketchCurves()->addLine({0, 0, 0}, {3, 4, 0});
  auto ev = line->geometry()->evaluator();
  ASSERT_TRUE(ev);
  double s = 0, e = 0, mid = 0;
  ASSERT_TRUE(ev->getParameterExtents(s, e));
  ASSERT_TRUE(ev->getParameterAtLength(s, 2.5, mid));
  host::Point3D m;
  ASSERT_TRUE(ev->getPointAtParameter(mid, m));
  EXPECT_NEAR(m.x, 1.5, 1e-9);
  EXPECT_NEAR(m.y, 2.0, 1e-9);
  EXPECT_THROW(root->sketches()->add(part.facesOfType(host::SurfaceTypes::CylinderSurfaceType)[0]), host::HostError);
}

TEST(Measure, MinimumDistanceBetweenEdges) {
  auto part = pocketAndHole();
  sim::installSimMeasureManager();
  auto wall = part.faceAt(75, 40, 15);  // the hole
  ASSERT_TRUE(wall);
  ASSERT_EQ(wall->edges().size(), 2u);
  auto top = part.faceAt(90, 10, 30);
  for (const auto& rim : wall->edges()) {
    bool upper = rim->boundingBox()->maxPoint().z > 2.9;
    EXPECT_NEAR(host::measureManager()->measureMinimumDistance(rim, top)->value(), upper ? 0.0 : 3.0, 1e-7);
  }
  EXPECT_NEAR(host::measureManager()->measureMinimumDistance(wall->edges()[0], wall->edges()[1])->value(), 3.0, 1e-7);
  auto rim = wall->edges()[0];
  EXPECT_THROW(host::measureManager()->measureMinimumDistance(rim, nullptr), host::HostError);
}

}  // namespace
