// The drop-cutter: a ball, flat or bull-nose cutter coming down on triangles rests exactly where its lower surface
// first touches a facet, an edge or a corner (against closed forms and against a dense sampling of the triangle),
// the grid hands every drop all the triangles it needs (against testing them all), and a setup's models are
// meshed in setup coordinates closely enough to machine to a hundredth.
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <functional>
#include <random>

#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/drop_cutter.h"
#include "host/sim/toolpaths/toolpath_geometry.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

using sim::cutter::Cutter;
using sim::cutter::PartMesh;
using sim::cutter::Point;
using sim::cutter::Triangle;

Triangle triangle(Point a, Point b, Point c) {
  Triangle t;
  t.p = {a, b, c};
  return t;
}

// The cutters every drop is checked with: a ball, a flat end mill and a bull nose, 10 mm.
struct Kind {
  const char* name;
  Cutter cutter;
};
const Kind kKinds[] = {
    {"ball", Cutter::ball(10)}, {"flat", Cutter::flat(10)}, {"bull nose R2", Cutter::bullNose(10, 2)}};

// The highest a cutter at (x, y) can rest on a triangle sampled densely: below the exact drop by at most the
// sampling's own error, never above it.
double sampledDrop(const Cutter& c, double x, double y, const Triangle& t, int n) {
  double best = -std::numeric_limits<double>::infinity();
  for (int i = 0; i <= n; ++i)
    for (int j = 0; i + j <= n; ++j) {
      const double u = double(i) / n, v = double(j) / n, w = 1 - u - v;
      const Point p{w * t.p[0].x + u * t.p[1].x + v * t.p[2].x, w * t.p[0].y + u * t.p[1].y + v * t.p[2].y,
                    w * t.p[0].z + u * t.p[1].z + v * t.p[2].z};
      const double h = c.heightAt(std::hypot(p.x - x, p.y - y));
      if (std::isfinite(h)) best = std::max(best, p.z - h);
    }
  return best;
}

TEST(DropCutter, RestsOnPlanesEdgesAndCornersAsTheClosedFormsSay) {
  // A plane rising along X with slope 0.5, and a level square whose edge at x = 0 and corner at (0, 0) the cutter
  // hangs over.
  const double slope = 0.5;
  const Triangle rising = triangle({-50, -50, -25}, {50, -50, 25}, {0, 50, 0});
  const Triangle level = triangle({0, 0, 3}, {40, 0, 3}, {0, 40, 3});
  const double nz = 1 / std::sqrt(1 + slope * slope), grad = slope;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const Cutter& c = k.cutter;
    const double flat = c.radius - c.cornerRadius, r = c.cornerRadius;
    // On the plane: the torus tube's centre lies r off it, the disc's rim where the plane is highest.
    EXPECT_NEAR(sim::cutter::dropOnTriangle(c, 2, 1, rising), slope * 2 + flat * grad + r / nz - r, 1e-9);
    // Over the level triangle, off its edge by d and off its corner diagonally by d: the profile's height at d.
    for (double d : {1.0, 3.5, 4.9}) {
      SCOPED_TRACE(d);
      EXPECT_NEAR(sim::cutter::dropOnTriangle(c, -d, 10, level), 3 - c.heightAt(d), 1e-9);
      EXPECT_NEAR(sim::cutter::dropOnTriangle(c, -d / std::sqrt(2), -d / std::sqrt(2), level), 3 - c.heightAt(d), 1e-9);
    }
    // Out of reach, nothing holds it.
    EXPECT_EQ(sim::cutter::dropOnTriangle(c, -5.01, 10, level), -std::numeric_limits<double>::infinity());
  }
}

TEST(DropCutter, NeverRestsBelowNorFarAboveADenseSamplingOfAnyTriangle) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-8, 8), height(-3, 3), at(-12, 12);
  const int kSamples = 240;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    int touching = 0;
    for (int trial = 0; trial < 150; ++trial) {
      const Triangle t = triangle({coordinate(random), coordinate(random), height(random)},
                                  {coordinate(random), coordinate(random), height(random)},
                                  {coordinate(random), coordinate(random), height(random)});
      const double x = at(random), y = at(random);
      const double exact = sim::cutter::dropOnTriangle(k.cutter, x, y, t);
      const double sampled = sampledDrop(k.cutter, x, y, t, kSamples);
      SCOPED_TRACE(testing::Message() << "trial " << trial << " at " << x << ", " << y);
      if (!std::isfinite(sampled)) continue;  // no sample in reach (a sliver of the triangle may be)
      ++touching;
      ASSERT_TRUE(std::isfinite(exact));
      // Resting lower than a point of the triangle allows would cut into it.
      EXPECT_GE(exact, sampled - 1e-9);
      // The samples lie 16 / 240 mm apart at most: the true contact is within reach of one.
      EXPECT_LE(exact - sampled, 0.08);
    }
    EXPECT_GT(touching, 40);
  }
}

// A part with curved, flat and slanted faces: a box with a sphere on it and a chamfered, filleted edge.
PartBuilder mixedPart() {
  PartBuilder b;
  b.box(60, 40, 20)
      .sphere(20, 20, 20, 16)
      .chamfer(4,
               support::edges::both(support::edges::atHeight(20), support::edges::within({55, -1, 19}, {61, 41, 21})));
  b.fillet(3, support::edges::both(support::edges::atHeight(20), support::edges::within({-1, -1, 19}, {61, 1, 21})));
  return b;
}

TEST_F(Toolpaths, TheGridHandsEveryDropTheTrianglesThatHoldIt) {
  use(mixedPart());
  auto mesh = PartMesh::ofSetup(*std::dynamic_pointer_cast<sim::SimSetup>(setup_));
  ASSERT_TRUE(mesh);
  ASSERT_GT(mesh->triangles().size(), 500u);

  std::mt19937 random(11);
  const auto& box = mesh->bounds();
  std::uniform_real_distribution<double> x(box.min.x - 6, box.max.x + 6), y(box.min.y - 6, box.max.y + 6);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    for (int i = 0; i < 80; ++i) {
      const double px = x(random), py = y(random);
      double all = -std::numeric_limits<double>::infinity();
      for (const auto& t : mesh->triangles()) all = std::max(all, sim::cutter::dropOnTriangle(k.cutter, px, py, t));
      // The same contact, met from either triangle of an edge: equal to the last bits or nearly.
      const double indexed = mesh->drop(k.cutter, px, py).z;
      if (std::isinf(all))
        EXPECT_EQ(indexed, all) << px << ", " << py;
      else
        EXPECT_NEAR(indexed, all, 1e-9) << px << ", " << py;
    }
  }
}

TEST_F(Toolpaths, ASetupsModelsAreMeshedInSetupCoordinatesWithinTheDeflection) {
  // A 60 x 40 x 20 box with a ⌀16 sphere standing on its top at (20, 20): the setup's origin is the centre of the
  // stock top, 8 mm above the box top.
  use(mixedPart());
  auto mesh = PartMesh::ofSetup(*std::dynamic_pointer_cast<sim::SimSetup>(setup_));
  ASSERT_TRUE(mesh);
  EXPECT_NEAR(mesh->bounds().max.z, 0, 1e-6);
  EXPECT_NEAR(mesh->bounds().min.z, -28, 1e-6);
  EXPECT_NEAR(mesh->bounds().min.x, -30, 1e-6);
  EXPECT_NEAR(mesh->bounds().max.y, 20, 1e-6);
  // Each face of the body has its triangles; the sphere's lie within the deflection of it, facing out.
  const auto& faces = part_.body->faces();
  ASSERT_EQ(mesh->faceCount(), static_cast<int>(faces.size()));
  for (size_t f = 0; f < faces.size(); ++f) {
    EXPECT_EQ(mesh->faceIndex(faces[f]), static_cast<int>(f));
    EXPECT_FALSE(mesh->trianglesOf(static_cast<int>(f)).empty()) << "face " << f;
  }
  auto spheres = part_.facesOfType(host::SurfaceTypes::SphereSurfaceType);
  ASSERT_EQ(spheres.size(), 1u);
  const Point centre{-10, 0, -8};
  double worst = 0;
  for (uint32_t i : mesh->trianglesOf(mesh->faceIndex(spheres[0]))) {
    const Triangle& t = mesh->triangles()[i];
    const Point mid{(t.p[0].x + t.p[1].x + t.p[2].x) / 3, (t.p[0].y + t.p[1].y + t.p[2].y) / 3,
                    (t.p[0].z + t.p[1].z + t.p[2].z) / 3};
    const double dx = mid.x - centre.x, dy = mid.y - centre.y, dz = mid.z - centre.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    worst = std::max(worst, 8 - d);
    EXPECT_GT(t.normal.x * dx + t.normal.y * dy + t.normal.z * dz, 0) << "a normal points into the sphere";
  }
  EXPECT_GT(worst, 0);
  EXPECT_LE(worst, PartMesh::kDeflectionMm * 1.01);
  // A ball dropped beside the sphere's top rests on it as on the true sphere.
  const Cutter ball = Cutter::ball(6);
  for (double d : {0.0, 2.0, 5.0, 8.0}) {
    const double expected = centre.z + std::sqrt(std::pow(8 + 3, 2) - d * d) - 3;
    EXPECT_NEAR(mesh->drop(ball, centre.x + d, centre.y).z, expected, 2 * PartMesh::kDeflectionMm) << d;
  }
}

// A 10 mm flat end mill grown by 0.3 mm of stock dropped on the mesh made for an operation's tolerance, across a
// dome, a pocket's filleted floor edge and a sloped face: standing where it rests, the mill itself stays off the
// exact part (the kernel's distance from its cylinder to the body) by its stock less the mesh's half of the
// tolerance at least, and never farther than its stock (the mesh's chords lie on the surface or behind it, a
// concave face's sunk). The path takes the other half.
TEST_F(Toolpaths, ACutterRestingOnTheMeshStaysWithinTheMeshsShareOfTheToleranceOfTheExactPart) {
  const double stock = 0.3, toolMm = 10;
  const Cutter grown = Cutter::flat(toolMm).withStock(stock, stock);
  struct Case {
    const char* name;
    std::function<PartBuilder()> part;
    double y, x0, x1;  // a row of drops in setup coordinates across the curved or sloped face
  };
  const Case cases[] = {
      {"a dome",
       [] {
         PartBuilder b;
         b.box(100, 80, 20).sphere(50, 40, 20, 50);
         return b;
       },
       3, -33, 33},
      {"a pocket's filleted floor edge",
       [] {
         PartBuilder b;
         b.box(100, 80, 30).pocket({.x = 50, .y = 40, .width = 60, .length = 50, .depth = 15, .cornerRadius = 12});
         b.fillet(
             8, support::edges::both(support::edges::atHeight(15), support::edges::within({19, 14, 14}, {81, 66, 16})));
         return b;
       },
       0, -26, -14},
      {"a sloped face",
       [] {
         PartBuilder b;
         b.box(100, 80, 30)
             .chamfer(20, support::edges::both(support::edges::atHeight(30),
                                               support::edges::within({99, -1, 29}, {101, 81, 31})));
         return b;
       },
       0, 22, 48},
  };
  for (const Case& c : cases) {
    use(c.part());
    const auto& setup = *std::dynamic_pointer_cast<sim::SimSetup>(setup_);
    // Setup millimetres to model centimetres: the fixture's setup only moves the origin to the stock top.
    const sim::toolpath::SetupFrame frame(setup);
    const sim::PathPoint o = frame.map(0, 0, 0), ex = frame.map(1, 0, 0), ez = frame.map(0, 0, 1);
    ASSERT_NEAR(ex.x - o.x, 10, 1e-9);
    ASSERT_NEAR(ez.z - o.z, 10, 1e-9);
    const TopoDS_Shape body = std::dynamic_pointer_cast<sim::SimBody>(part_.body)->occtShape();
    auto clearance = [&](double x, double y, double z) {
      const gp_Ax2 axis(gp_Pnt((x - o.x) / 10, (y - o.y) / 10, (z - o.z) / 10), gp::DZ());
      BRepExtrema_DistShapeShape d(BRepPrimAPI_MakeCylinder(axis, toolMm / 20, 10).Shape(), body);
      return d.IsDone() ? 10 * d.Value() : -1.0;
    };
    for (double tolerance : {0.1, 0.3}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(tolerance) + " mm");
      const auto mesh = PartMesh::ofSetup(setup, PartMesh::deflectionFor(tolerance));
      ASSERT_TRUE(mesh);
      double nearest = std::numeric_limits<double>::infinity(), farthest = 0;
      for (double x = c.x0; x <= c.x1; x += 0.37) {
        const auto at = mesh->drop(grown, x, c.y);
        ASSERT_TRUE(at.touches()) << x;
        const double d = clearance(x, c.y, at.z);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
      }
      EXPECT_GE(nearest, stock - tolerance / 2);
      EXPECT_LE(farthest, stock + 1e-3);  // a micrometre: the chords are sunk by what they stand off where measured
    }
  }
}

TEST_F(Toolpaths, MeshesAreKeptPerDeflectionEachWithinItsOwn) {
  use(mixedPart());
  const auto& setup = *std::dynamic_pointer_cast<sim::SimSetup>(setup_);
  auto fine = PartMesh::ofSetup(setup), coarse = PartMesh::ofSetup(setup, 0.05);
  ASSERT_TRUE(fine && coarse);
  EXPECT_EQ(fine->deflectionMm(), PartMesh::kDeflectionMm);
  EXPECT_EQ(coarse->deflectionMm(), 0.05);
  EXPECT_LT(coarse->triangles().size(), fine->triangles().size() / 2);
  // Each asked again is the one kept, whichever was asked last.
  EXPECT_EQ(PartMesh::ofSetup(setup, 0.05), coarse);
  EXPECT_EQ(PartMesh::ofSetup(setup), fine);
  // The sphere (⌀16 at (-10, 0, -8) in setup coordinates): the coarse mesh's chords lie within its own deflection.
  auto spheres = part_.facesOfType(host::SurfaceTypes::SphereSurfaceType);
  ASSERT_EQ(spheres.size(), 1u);
  double worst = 0;
  for (uint32_t i : coarse->trianglesOf(coarse->faceIndex(spheres[0]))) {
    const Triangle& t = coarse->triangles()[i];
    const double dx = (t.p[0].x + t.p[1].x + t.p[2].x) / 3 + 10, dy = (t.p[0].y + t.p[1].y + t.p[2].y) / 3,
                 dz = (t.p[0].z + t.p[1].z + t.p[2].z) / 3 + 8;
    worst = std::max(worst, 8 - std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  EXPECT_GT(worst, PartMesh::kDeflectionMm);
  EXPECT_LE(worst, 0.05 * 1.01);
}

TEST_F(Toolpaths, AModelIsMeshedTheSameWithOrWithoutTheHostsThreads) {
  sim::SpeedScope settings;
  std::vector<std::vector<Triangle>> meshes;
  for (bool fast : {true, false}) {
    settings.set(fast ? sim::SpeedSettings::fast() : sim::SpeedSettings::reference());
    use(mixedPart());  // a document of its own: its mesh is made afresh
    meshes.push_back(PartMesh::ofSetup(*std::dynamic_pointer_cast<sim::SimSetup>(setup_))->triangles());
  }
  ASSERT_EQ(meshes[0].size(), meshes[1].size());
  for (size_t i = 0; i < meshes[0].size(); ++i)
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(meshes[0][i].p[k].x, meshes[1][i].p[k].x) << i;
      ASSERT_EQ(meshes[0][i].p[k].y, meshes[1][i].p[k].y) << i;
      ASSERT_EQ(meshes[0][i].p[k].z, meshes[1][i].p[k].z) << i;
    }
}

}  // namespace
}  // namespace toolpath_test
