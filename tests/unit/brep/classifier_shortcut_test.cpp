// The shortcut of the face classifier on planes and cylinders against the kernel's own classifier: wherever the
// shortcut answers, the kernel's BRepTopAdaptor_FClass2d built on the same face and tolerance must give the same
// state. Points on grids over each face's parameter box and around every edge at distances from far down to within
// the tolerance, on built plates (holes, counterbores, rounded pockets, islands, slots, split walls, open pockets),
// the same plate read back from STEP (planes without curves of their edges, straight curves written as B-splines),
// the plate scaled down, and the real parts. Then the face evaluator as the host runs it (the shortcut, classifiers
// built on first need, a plane with many loops split by loop) against the plain evaluator, state for state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve2d.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/classifier_shortcut.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

using support::PartBuilder;

TopoDS_Shape featurePlate() {
  PartBuilder b;
  b.roundedPlate(120, 90, 20, 6);
  support::addFeatureGrid(b);
  // A slot (thin, rounded ends), a pocket open to a side and a hole through the slot's floor.
  b.pocket({.x = 60, .y = 45, .width = 2, .length = 26, .depth = 5, .cornerRadius = 0.999});
  b.pocket(
      {.x = 110, .y = 80, .width = 14, .length = 10, .depth = 4, .cornerRadius = 2, .openSide = support::Side::XMax});
  // A hole slanting through the plate: its edges in the top and bottom faces are ellipses.
  b.cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(9.0, 3.0, -1), gp_Dir(0.4, 0, 1)), 0.3, 5).Shape());
  return b.shape();
}

// Points of the face's parameters: a grid over its box (grown a little) and, around each edge, points across it
// at distances from 0.1 cm down to within the tolerance, and along it at its ends.
std::vector<gp_Pnt2d> probes(const TopoDS_Face& face, double tolerance, int grid, bool dense) {
  std::vector<gp_Pnt2d> out;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const double gu = 0.05 * (u1 - u0), gv = 0.05 * (v1 - v0);
  for (int i = 0; i <= grid; ++i)
    for (int j = 0; j <= grid; ++j)
      out.emplace_back(u0 - gu + (u1 - u0 + 2 * gu) * i / grid, v0 - gv + (v1 - v0 + 2 * gv) * j / grid);
  std::vector<double> offsets = {0, tolerance, 2.5 * tolerance, 1e-3, 0.1};
  if (dense) offsets.insert(offsets.end(), {0.5 * tolerance, 1.5 * tolerance, 10 * tolerance, 1e-5, 0.02, 0.3});
  const std::vector<double> along =
      dense ? std::vector<double>{0, 1e-6, 0.3, 0.5, 1 - 1e-6, 1} : std::vector<double>{0, 0.5};
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    double f, l;
    if (BRep_Tool::CurveOnSurface(e, face, f, l).IsNull()) continue;
    BRepAdaptor_Curve2d c(e, face);
    for (double t : along) {
      gp_Pnt2d p;
      gp_Vec2d d;
      c.D1(f + t * (l - f), p, d);
      if (d.Magnitude() < 1e-12) continue;
      d.Normalize();
      const gp_Vec2d n(-d.Y(), d.X()), diag = (n + d) / std::sqrt(2.0);
      for (double o : offsets)
        for (double sign : {1.0, -1.0}) {
          out.push_back(p.Translated(sign * o * n));
          if (dense) out.push_back(p.Translated(sign * o * diag));
        }
    }
  }
  return out;
}

struct Tally {
  long asked = 0, answered = 0, in = 0;
};

// Every face of the shape: the shortcut's answer, wherever it gives one, is the kernel's (it gives one only on
// planes and cylinders).
void compareWithKernel(const TopoDS_Shape& shape, const std::string& what, Tally& tally, int grid, bool dense) {
  int faceNo = 0;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next(), ++faceNo) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    auto shortcut = sim::ClassifierShortcut::make(face);
    TopLoc_Location loc;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, loc);
    const bool known =
        !Handle(Geom_Plane)::DownCast(surface).IsNull() || !Handle(Geom_CylindricalSurface)::DownCast(surface).IsNull();
    ASSERT_EQ(static_cast<bool>(shortcut), known) << what << " face " << faceNo;
    if (!shortcut) continue;
    const auto wires = shortcut->wiresOf(face);
    for (double tolerance : {1e-7, 2e-5}) {
      BRepTopAdaptor_FClass2d kernel(face, tolerance);
      for (const auto& p : probes(face, tolerance, grid, dense)) {
        ++tally.asked;
        const auto s = sim::ClassifierShortcut::state(wires, p, tolerance);
        if (!s) continue;
        ++tally.answered;
        tally.in += *s == TopAbs_IN;
        ASSERT_EQ(*s, kernel.Perform(p, false))
            << what << " face " << faceNo << " tolerance " << tolerance << " at " << p.X() << ", " << p.Y();
      }
    }
  }
}

TEST(ClassifierShortcut, AnswersAsTheKernelsClassifierOnBuiltPlates) {
  Tally tally;
  compareWithKernel(featurePlate(), "feature plate", tally, 40, true);
  // Upside down and turned: the faces' planes and loops in other directions.
  compareWithKernel(PartBuilder()
                        .roundedPlate(60, 40, 12, 5)
                        .hole({.x = 20, .y = 20, .diameter = 8})
                        .pocket({.x = 42, .y = 20, .width = 12, .length = 20, .depth = 6, .cornerRadius = 3})
                        .rotate('z', 30)
                        .flip()
                        .shape(),
                    "turned plate", tally, 40, true);
  // The shortcut must carry most of the points, else it buys nothing and this test shows nothing.
  EXPECT_GT(tally.answered, tally.asked / 3) << tally.answered << " of " << tally.asked;
  EXPECT_GT(tally.in, tally.answered / 10);
}

TEST(ClassifierShortcut, AnswersAsTheKernelsClassifierOnPlanesReadFromStep) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kelvane_classifier_shortcut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "plate.step").string();
  sim::writeStep(featurePlate(), path, "Plate");
  auto design = support::read_step(path);
  std::filesystem::remove_all(dir);
  Tally tally;
  for (const auto& body : design->rootComponent()->bRepBodies())
    compareWithKernel(sim::SimDesign::shapeOf(body), "plate from STEP", tally, 40, true);
  EXPECT_GT(tally.answered, tally.asked / 3) << tally.answered << " of " << tally.asked;
}

// Scaled down: at a fiftieth most edges are still long enough for the shortcut; at a millionth every edge is
// shorter than the kernel's degenerate-edge test, whose points the shortcut cannot predict.
TEST(ClassifierShortcut, AnswersAsTheKernelsClassifierOnPartsScaledDown) {
  for (double scale : {2e-2, 1e-6}) {
    gp_Trsf t;
    t.SetScale(gp_Pnt(0, 0, 0), scale);
    Tally tally;
    compareWithKernel(BRepBuilderAPI_Transform(featurePlate(), t, true).Shape(),
                      "plate scaled " + std::to_string(scale), tally, 16, false);
    if (scale > 1e-3) {
      EXPECT_GT(tally.answered, tally.asked / 3) << tally.answered << " of " << tally.asked;
    }
  }
}

TEST(ClassifierShortcut, AnswersAsTheKernelsClassifierOnRealParts) {
  std::vector<std::string> parts = {kelvane_test::ctc02(), kelvane_test::sample_part("sample_plate.step")};
  const auto mfcad = kelvane_test::testdataFiles("mfcad", ".step");
  for (size_t i = 0; i < mfcad.size(); i += 3) parts.push_back(mfcad[i]);
  Tally tally;
  for (const auto& part : parts) {
    auto design = support::read_step(part);
    for (const auto& body : design->rootComponent()->bRepBodies())
      compareWithKernel(sim::SimDesign::shapeOf(body), part, tally, 12, false);
  }
  EXPECT_GT(tally.answered, tally.asked / 4) << tally.answered << " of " << tally.asked;
}

// The face evaluator as the host runs it against the plain one, on every face of the plate (planes and cylinders
// with the shortcut, a top face with many loops split by loop, other faces with the kernel's classifier built on
// first need).
TEST(ClassifierShortcut, TheHostsEvaluatorClassifiesAsThePlainOne) {
  sim::SpeedScope settings;
  const TopoDS_Shape plate = featurePlate();
  int faceNo = 0, saved = 0, split = 0;
  for (TopExp_Explorer ex(plate, TopAbs_FACE); ex.More(); ex.Next(), ++faceNo) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    settings.set(sim::SpeedSettings::reference());
    sim::SimSurfaceEvaluator plain(face);
    settings.set(sim::SpeedSettings::fast());
    sim::SimSurfaceEvaluator fast(face);
    int wires = 0;
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) ++wires;
    split += wires >= 8;
    for (double tolerance : {1e-7, 2e-5}) {
      for (const auto& p : probes(face, tolerance, 24, false)) {
        settings.set(sim::SpeedSettings::reference());
        const TopAbs_State want = plain.classify(p, tolerance);
        settings.set(sim::SpeedSettings::fast());
        ASSERT_EQ(fast.classify(p, tolerance), want) << "face " << faceNo << " at " << p.X() << ", " << p.Y();
      }
    }
    // Asked once at the middle of its box, as pointOnFace first asks, most faces build no classifier.
    sim::SimSurfaceEvaluator once(face);
    const auto range = once.parametricRange();
    const gp_Pnt2d middle(0.5 * (range.minPoint().x + range.maxPoint().x),
                          0.5 * (range.minPoint().y + range.maxPoint().y));
    settings.set(sim::SpeedSettings::reference());
    const TopAbs_State want = plain.classify(middle, 1e-7);
    settings.set(sim::SpeedSettings::fast());
    EXPECT_EQ(once.classify(middle, 1e-7), want) << "face " << faceNo;
    saved += once.kernelClassifiers() == 0;
  }
  EXPECT_GE(split, 1) << "the plate's top face should hold many loops";
  EXPECT_GT(saved, faceNo / 2) << "most faces should be answered without the kernel's classifier";
}

}  // namespace
