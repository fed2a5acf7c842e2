// The host's 3D finishing toolpaths on built parts: what a ball leaves in a fillet it is too large for, the length
// of parallel passes over a dome on a plate worked out by hand, the pieces of a pass trimmed where the cutter
// leaves the machined faces, contours at their levels, a tool forced through an avoided face and a gouge planted
// in a path refused, and the same toolpaths with and without the host's threads.
#include <cmath>
#include <numbers>

#include <BRepPrimAPI_MakeBox.hxx>

#include "host/sim/speed_settings.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_surface.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

constexpr double kPi = std::numbers::pi;

// A 60 x 40 x 30 block stepped down 10 mm from x = 20 on: a wall at x = 20, a floor at z = 20, the corner
// between them rounded with radius `fillet` along the whole 40 mm.
PartBuilder filletedStep(double fillet) {
  PartBuilder b;
  b.box(60, 40, 30).cut(BRepPrimAPI_MakeBox(gp_Pnt(2.0, -0.1, 2.0), gp_Pnt(6.1, 4.1, 3.1)).Shape());
  b.fillet(fillet,
           support::edges::both(support::edges::atHeight(20), support::edges::within({19, -1, 19}, {21, 41, 21})));
  return b;
}

TEST_F(Toolpaths, ABallLeavesInAFilletOnlyWhatItIsTooLargeFor) {
  // Against the wall and the floor at once a ball of radius r stands r off both: of a fillet of radius R < r it
  // touches nothing, and of the wall and the floor the bands from R to r out of the corner stay, but where the
  // material left is within the tolerance t (up to sqrt(2 r t + t²) short of r).
  const double R = 5, length = 40, t = 0.01;
  struct Case {
    double ballMm;
    double expectedMm2;
  };
  auto band = [&](double r) { return r - R - std::sqrt(2 * r * t + t * t); };
  for (const Case c : {Case{10, 0.0}, Case{12, length * (kPi * R / 2 + 2 * band(6))}}) {
    SCOPED_TRACE(c.ballMm);
    use(filletedStep(R));
    auto in = input("scallop", ball(c.ballMm));
    machineFaces(in, {faceAt(21.4645, 20, 21.4645), faceAt(40, 20, 20), faceAt(20, 20, 28)});
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    ASSERT_TRUE(path(op).restAreaMm2);
    if (c.expectedMm2 == 0)
      EXPECT_LT(*path(op).restAreaMm2, 1.0);
    else
      EXPECT_NEAR(*path(op).restAreaMm2, c.expectedMm2, 0.05 * c.expectedMm2);
    EXPECT_EQ(path(op).warning.empty(), c.expectedMm2 == 0) << path(op).warning;
    EXPECT_GT(path(op).cuttingMm, 0);
  }
}

}  // namespace
}  // namespace toolpath_test

namespace toolpath_test {
namespace {

TEST_F(Toolpaths, ScallopPassesOnAFlatDiscAreRingsAStepoverApart) {
  // A ⌀40 boss 10 mm high on a plate; its top machined with a 4 mm ball at 1 mm stepover: rings at 0.5, 1.5 …
  // mm in from the boss's rim, its centre at (50, 40).
  PartBuilder b;
  b.box(100, 80, 20).boss({.x = 50, .y = 40, .diameter = 40, .height = 10});
  use(b);
  auto in = input("scallop", ball(4));
  set(in, "stepover", "1 mm");
  machineFaces(in, {faceAt(50, 40, 30)});
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  const auto& r = path(op);
  int points = 0, off = 0;
  // The passes come first among the cuts, the links between them after.
  ASSERT_GE(r.cuts.size(), static_cast<size_t>(r.passes));
  for (int i = 0; i < r.passes; ++i)
    for (const auto& p : r.cuts[static_cast<size_t>(i)]) {
      const double inward = 20 - std::hypot(p.x, p.y);
      const double k = std::round(inward - 0.5);
      ++points;
      // Within a tenth of the stepover, but for the last ring round the centre, where the rings' distance peaks.
      if (std::abs(inward - (k + 0.5)) > 0.1 && inward < 19 && std::abs(p.z) < 1e-6) ++off;
    }
  EXPECT_GT(points, 100);
  EXPECT_EQ(off, 0) << off << " of " << points << " points between the rings";
  // A ring each stepover from 0.5 to 19.5 mm in, each one pass.
  EXPECT_EQ(r.passes, 20);
}

}  // namespace
}  // namespace toolpath_test

namespace toolpath_test {
namespace {

// A 100 x 80 x 20 plate with a ⌀40 hemisphere standing on its top at (50, 40).
PartBuilder domeOnPlate() {
  PartBuilder b;
  b.box(100, 80, 20).sphere(50, 40, 20, 40);
  return b;
}

TEST_F(Toolpaths, ParallelPassesOverADomeOnAFlatAreAsLongAsWorkedOutByHand) {
  use(domeOnPlate());
  auto in = input("parallel", ball(10));
  set(in, "stepover", "3 mm");
  machineFaces(in, {faceAt(10, 10, 20), faceAt(50, 40, 40)});
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  // Passes along X, 3 mm apart from y = 1 to 79 (27 of them, spread evenly over the 80 mm), linked one to the
  // next along the plate's edge. Over the dome the ball's tip follows the sphere of radius 20 + 5 about the dome's
  // centre, 5 lower: in the pass at y = v a circle of radius rho = sqrt(25² - (v - 40)²), from where it stands 5
  // above the plate on either side, 2 rho acos(5 / rho) long, in place of 2 sqrt(rho² - 5²) of plate.
  const double r = 5, sphere = 20 + r;
  double expected = 0;
  for (int k = 0; k < 27; ++k) {
    const double v = 1 + 3 * k - 40;
    double length = 100;
    const double rho2 = sphere * sphere - v * v;
    if (rho2 > r * r) {
      const double rho = std::sqrt(rho2);
      length += 2 * rho * std::acos(r / rho) - 2 * std::sqrt(rho2 - r * r);
    }
    expected += length + (k > 0 ? 3 : 0);
  }
  EXPECT_NEAR(path(op).cuttingMm, expected, 0.01 * expected);
  EXPECT_EQ(path(op).passes, 27);
}

// A 100 x 80 x 20 plate with a ⌀20 boss 10 mm high at its centre.
PartBuilder bossOnPlate() {
  PartBuilder b;
  b.box(100, 80, 20).boss({.x = 50, .y = 40, .diameter = 20, .height = 10});
  return b;
}

TEST_F(Toolpaths, ACutterForcedThroughAnAvoidedFaceGivesNoToolpath) {
  // The plate's top around the boss, the cutter's centre kept on it: up to the boss's wall, where a ball cuts into
  // the boss. As part of the model the boss holds the cutter up (those moves machine nothing); avoided, it is
  // not planned around, and the toolpath cuts into it.
  struct Case {
    bool avoidBoss;
    const char* message;
  };
  for (const Case c : {Case{false, ""}, Case{true, sim::toolpath::kCutsAvoidedFace}}) {
    SCOPED_TRACE(c.avoidBoss);
    use(bossOnPlate());
    auto in = input("parallel", ball(6));
    set(in, "stepover", "2 mm");
    machineFaces(in, {faceAt(10, 10, 20)});
    if (c.avoidBoss) avoidFaces(in, {faceAt(60, 40, 25), faceAt(50, 40, 30)});
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), !c.avoidBoss) << op->generationMessage();
    EXPECT_EQ(op->generationMessage(), c.message);
    if (!c.avoidBoss) {
      EXPECT_GT(path(op).cuttingMm, 0);
    }
  }
}

TEST_F(Toolpaths, TheCheckOfAPathFindsAGougePlantedInIt) {
  use(bossOnPlate());
  auto in = input("parallel", ball(6));
  set(in, "stepover", "2 mm");
  machineFaces(in, {faceAt(10, 10, 20)});
  avoidFaces(in, {faceAt(50, 40, 30)});
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  const auto job =
      sim::toolpath::readSurfaceJob(sim::toolpath::OpContext(*op, *std::dynamic_pointer_cast<sim::SimSetup>(setup_)));
  ASSERT_TRUE(job);
  const auto roles = sim::toolpath::surfaceRoles(*job);
  // The first pass runs along the plate at y = -39 (setup): its points as planned, and with one sunk below the
  // surface, or set inside the avoided boss top.
  std::vector<sim::PathPoint> pass = path(op).cuts.front();
  ASSERT_GT(pass.size(), 2u);
  EXPECT_EQ(sim::toolpath::checkSurfacePath(*job, roles, pass), "");
  auto planted = pass;
  planted[1].z -= 0.5;
  EXPECT_EQ(sim::toolpath::checkSurfacePath(*job, roles, planted), sim::toolpath::kGougesPart);
  // A move between two good points that dives through the part gouges it between them.
  planted = {pass.front(), {pass.front().x + 1, pass.front().y, pass.front().z - 1}, pass[1]};
  planted.erase(planted.begin() + 1);
  planted.insert(planted.begin() + 1, {pass.front().x + 0.5, pass.front().y, pass.front().z - 2});
  EXPECT_EQ(sim::toolpath::checkSurfacePath(*job, roles, planted), sim::toolpath::kGougesPart);
  // Straight down into the boss's avoided top.
  planted = {{0, 0, 0.5}, {0, 0, -1}};
  EXPECT_EQ(sim::toolpath::checkSurfacePath(*job, roles, planted), sim::toolpath::kCutsAvoidedFace);
}

TEST_F(Toolpaths, ContourPassesCircleAWallAtEachStepdown) {
  // The boss's wall, the cutter's centre let out to a tool radius beyond its outline: at each level of 2 mm from
  // its top down, one ring: 10 + 3 mm off the boss's axis, or nearer where the ball's centre stands above the
  // boss's top and its side rests on the top's edge.
  use(bossOnPlate());
  auto in = input("contour3d", ball(6));
  set(in, "maximumStepdown", "2 mm");
  machineFaces(in, {faceAt(60, 40, 25)});
  set(in, "boundaryContainment", "'outside'");
  auto op = generate(in);
  ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
  const auto& r = path(op);
  EXPECT_EQ(r.stepdowns, 5);
  EXPECT_EQ(r.passes, 5);
  for (int i = 0; i < r.passes; ++i) {
    const auto& pass = r.cuts[static_cast<size_t>(i)];
    ASSERT_FALSE(pass.empty());
    EXPECT_NEAR(pass.front().z, -2.0 * (i + 1), 1e-9);
    const double centre = pass.front().z + 3;
    const double expected = centre < 0 ? 13 : 10 + std::sqrt(9 - centre * centre);
    for (const auto& p : pass) EXPECT_NEAR(std::hypot(p.x, p.y), expected, 0.02) << p.x << ", " << p.y << ", " << p.z;
  }
}

}  // namespace
}  // namespace toolpath_test

namespace toolpath_test {
namespace {

void expectSameResult(const sim::ToolpathResult& a, const sim::ToolpathResult& b) {
  EXPECT_EQ(a.valid, b.valid);
  EXPECT_EQ(a.message, b.message);
  EXPECT_EQ(a.warning, b.warning);
  EXPECT_EQ(a.cuttingMm, b.cuttingMm);
  EXPECT_EQ(a.plungeMm, b.plungeMm);
  EXPECT_EQ(a.rapidMm, b.rapidMm);
  EXPECT_EQ(a.passes, b.passes);
  EXPECT_EQ(a.stepdowns, b.stepdowns);
  EXPECT_EQ(a.restAreaMm2, b.restAreaMm2);
  ASSERT_EQ(a.cuts.size(), b.cuts.size());
  for (size_t i = 0; i < a.cuts.size(); ++i) {
    ASSERT_EQ(a.cuts[i].size(), b.cuts[i].size()) << "pass " << i;
    for (size_t j = 0; j < a.cuts[i].size(); ++j) {
      EXPECT_EQ(a.cuts[i][j].x, b.cuts[i][j].x) << "pass " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].y, b.cuts[i][j].y) << "pass " << i << " point " << j;
      EXPECT_EQ(a.cuts[i][j].z, b.cuts[i][j].z) << "pass " << i << " point " << j;
    }
  }
}

TEST_F(Toolpaths, SurfaceToolpathsAreTheSameOnTheHostsThreadsAndOnOne) {
  struct Case {
    const char* strategy;
    const char* step;
  };
  use(domeOnPlate());
  for (const Case c : {Case{"parallel", "stepover"}, Case{"scallop", "stepover"}, Case{"contour3d", "maximumStepdown"},
                       Case{"blend", "stepover"}}) {
    SCOPED_TRACE(c.strategy);
    auto in = input(c.strategy, ball(6));
    set(in, c.step, "2 mm");
    const auto dome = faceAt(50, 40, 40);
    machineFaces(in, {dome, faceAt(10, 10, 20)});
    if (std::string(c.strategy) == "blend") selectFaces(in, "driveSurfaces", {dome});
    auto op = generate(in);
    ASSERT_TRUE(op->isToolpathValid()) << op->generationMessage();
    sim::SpeedScope settings(sim::SpeedSettings::fast());
    const auto threads = sim::computeToolpath(*op);
    settings.set(sim::SpeedSettings::reference());
    const auto one = sim::computeToolpath(*op);
    ASSERT_TRUE(threads && one);
    EXPECT_GT(threads->cuttingMm, 0);
    expectSameResult(*threads, *one);
    // And as generation took it, planned ahead on a thread of its own.
    expectSameResult(path(op), *one);
    op->deleteMe();
  }
}

}  // namespace
}  // namespace toolpath_test

namespace toolpath_test {
namespace {

TEST_F(Toolpaths, ASurfaceToolpathDeeperThanItsToolReachesGivesNoToolpath) {
  // A 4 mm ball, 22.5 mm long below its holder, finishing a pocket's floor: 20 mm down it reaches, 30 mm down not.
  struct Case {
    double depthMm;
    bool reaches;
  };
  for (const Case c : {Case{20, true}, Case{30, false}}) {
    SCOPED_TRACE(c.depthMm);
    PartBuilder b;
    b.box(100, 80, 40).pocket({.x = 50, .y = 40, .width = 40, .length = 30, .depth = c.depthMm, .cornerRadius = 5});
    use(b);
    auto in = input("parallel", ball(4));
    set(in, "stepover", "2 mm");
    machineFaces(in, {faceAt(50, 40, 40 - c.depthMm)});
    auto op = generate(in);
    EXPECT_EQ(op->isToolpathValid(), c.reaches) << op->generationMessage();
    EXPECT_EQ(op->generationMessage(), c.reaches ? "" : sim::kToolTooShort);
  }
}

}  // namespace
}  // namespace toolpath_test
