// The kernel's face classifiers built ahead on threads: each is the classifier the face would have built (same
// states as one built afresh on the same face, at points over the face and across its edges), on the real parts
// and on a plate whose top face is classified loop by loop, on one thread and on several; what the builds would
// write is written before any thread starts; a classifier taken before its turn is left to the face; a read
// body's faces classify as the plain evaluator with the classifiers handed over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/classifiers_ahead.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/testdata.h"

namespace {

// The fast host with its classifiers built ahead on `threads` threads.
sim::SpeedSettings fastWith(unsigned threads) {
  sim::SpeedSettings s = sim::SpeedSettings::fast();
  s.threads.classifiers = threads;
  return s;
}

// The test's own folder, removed when the tests end.
struct Folder {
  std::filesystem::path path;
  ~Folder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};
Folder folder;

// A plate with a top face of many loops (classified loop by loop), written to STEP in the test's folder.
std::string platePath() {
  static const std::string path = [] {
    folder.path = std::filesystem::temp_directory_path() / ("kelvane_classifiers_ahead_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder.path);
    support::PartBuilder b;
    b.roundedPlate(120, 90, 20, 6);
    support::addFeatureGrid(b);
    const std::string p = (folder.path / "plate.step").string();
    sim::writeStep(b.shape(), p, "Plate");
    return p;
  }();
  return path;
}
std::string ctc02() { return kelvane_test::ctc02(); }
std::string samplePlate() { return kelvane_test::sample_part("sample_plate.step"); }
std::string mfcad() { return kelvane_test::testdata("mfcad/2-2-10-12-13-23.step"); }

std::vector<host::Ptr<sim::SimBody>> bodiesOf(const host::Ptr<sim::SimDesign>& design) {
  std::vector<host::Ptr<sim::SimBody>> out;
  for (const auto& b : design->rootComponent()->bRepBodies()) out.push_back(std::static_pointer_cast<sim::SimBody>(b));
  return out;
}

// Points of the face's parameters: a grid over its box (grown a little) and points across each edge, from on it
// to a millimetre away.
std::vector<gp_Pnt2d> probes(const TopoDS_Face& face) {
  std::vector<gp_Pnt2d> out;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  const double gu = 0.05 * (u1 - u0), gv = 0.05 * (v1 - v0);
  constexpr int kGrid = 10;
  for (int i = 0; i <= kGrid; ++i)
    for (int j = 0; j <= kGrid; ++j)
      out.emplace_back(u0 - gu + (u1 - u0 + 2 * gu) * i / kGrid, v0 - gv + (v1 - v0 + 2 * gv) * j / kGrid);
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    double f, l;
    if (BRep_Tool::CurveOnSurface(e, face, f, l).IsNull()) continue;
    BRepAdaptor_Curve2d c(e, face);
    gp_Pnt2d p;
    gp_Vec2d d;
    c.D1(0.5 * (f + l), p, d);
    if (d.Magnitude() < 1e-12) continue;
    d.Normalize();
    const gp_Vec2d n(-d.Y(), d.X());
    for (double o : {0.0, 1e-7, 1e-4, 0.01, 0.1})
      for (double sign : {1.0, -1.0}) out.push_back(p.Translated(sign * o * n));
  }
  return out;
}

// The classifier of `slot` taken from `ahead` answers as one built afresh on `face`.
void expectAsBuiltAfresh(sim::ClassifiersAhead& ahead, size_t slot, const TopoDS_Face& face, const std::string& what) {
  auto taken = ahead.take(slot, face);
  ASSERT_TRUE(taken) << what;
  EXPECT_FALSE(ahead.take(slot, face)) << what << ": taken twice";
  const BRepTopAdaptor_FClass2d fresh(face, ahead.tolerance());
  for (const auto& p : probes(face))
    ASSERT_EQ(taken->Perform(p, false), fresh.Perform(p, false)) << what << " at " << p.X() << ", " << p.Y();
}

struct Case {
  std::string name;
  std::string (*path)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ClassifiersAheadOnParts : public testing::TestWithParam<Case> {};

TEST_P(ClassifiersAheadOnParts, EachIsTheClassifierTheFaceWouldBuild) {
  const std::string path = GetParam().path();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  auto design = sim::readStepDesign(path);
  for (const auto& body : bodiesOf(design)) {
    // The body's own builds are taken by its faces as they are searched: these are built apart over the same
    // faces (read, their planes' curves stored), for nobody else.
    ASSERT_TRUE(body->classifiersAhead());
    body->classifiersAhead()->wait();
    std::vector<TopoDS_Face> faces;
    for (int i = 1; i <= body->faceCount(); ++i) faces.push_back(body->faceAt(i)->face());
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(threads);
      sim::ClassifiersAhead ahead(faces, 1e-7, sim::SimSurfaceEvaluator::loopFaces);
      ASSERT_TRUE(ahead.start(threads));
      ahead.wait();
      EXPECT_EQ(ahead.built(), ahead.size());
      size_t slots = 0, splits = 0;
      for (size_t i = 0; i < faces.size(); ++i) {
        const std::string what = GetParam().name + " face " + std::to_string(i + 1);
        if (const auto* split = ahead.split(i)) {
          // Its own is left to it (it never asks for one); its loops' faces are the face's own loops.
          EXPECT_FALSE(ahead.take(i, faces[i])) << what;
          ASSERT_EQ(split->loops.size(), split->faces.loops.size()) << what;
          expectAsBuiltAfresh(ahead, split->outer, split->faces.outer, what + " outer loop");
          for (size_t k = 0; k < split->loops.size(); ++k)
            expectAsBuiltAfresh(ahead, split->loops[k], split->faces.loops[k].second,
                                what + " loop " + std::to_string(k));
          slots += 1 + split->loops.size();
          ++splits;
        } else {
          expectAsBuiltAfresh(ahead, i, faces[i], what);
          ++slots;
        }
      }
      EXPECT_EQ(slots, ahead.size());
      EXPECT_EQ(ahead.taken(), ahead.size());
      if (GetParam().name == "plate_with_many_loops") {
        EXPECT_GT(splits, 0u) << "its top face has many loops";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ClassifiersAheadOnParts,
                         testing::Values(Case{"plate_with_many_loops", platePath}, Case{"ctc02", ctc02},
                                         Case{"sample_plate", samplePlate}, Case{"mfcad", mfcad}),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// A classifier writes a face's check and, on a plane without curves of its edges, would compute them: both are
// made before the threads start, so nothing the threads build on changes under them.
TEST(ClassifiersAhead, WhatTheBuildsWouldWriteIsWrittenBeforeAnyThreadStarts) {
  sim::SpeedScope settings(fastWith(2));
  int planes = 0;
  for (const auto& path : {kelvane_test::ctc02(), platePath()}) {
    auto design = sim::readStepDesign(path);
    for (const auto& body : bodiesOf(design)) {
      ASSERT_TRUE(body->classifiersAhead());
      for (int i = 1; i <= body->faceCount(); ++i) {
        const TopoDS_Face& face = body->faceAt(i)->face();
        EXPECT_TRUE(face.Checked()) << path << " face " << i;
        if (const auto* split = body->classifiersAhead()->split(static_cast<size_t>(i - 1))) {
          EXPECT_TRUE(split->faces.outer.Checked());
          for (const auto& loop : split->faces.loops) EXPECT_TRUE(loop.second.Checked());
        }
        if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) continue;
        ++planes;
        for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
          double f, l;
          bool stored = false;
          BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, f, l, &stored);
          EXPECT_TRUE(stored) << path << " face " << i;
        }
      }
    }
  }
  EXPECT_GT(planes, 10);
}

// Asked for before its turn, a classifier is left to the face (no thread builds it then); every other is built
// once. A body that goes while its builds run stops them.
TEST(ClassifiersAhead, OneAskedBeforeItsTurnIsLeftToTheFace) {
  sim::SpeedScope settings(sim::SpeedSettings::fast());
  auto design = sim::readStepDesign(kelvane_test::ctc02());
  const auto body = bodiesOf(design).front();
  ASSERT_TRUE(body->classifiersAhead());
  body->classifiersAhead()->wait();
  std::vector<TopoDS_Face> faces;
  for (int i = 1; i <= body->faceCount(); ++i) faces.push_back(body->faceAt(i)->face());
  sim::ClassifiersAhead ahead(faces, 1e-7, sim::SimSurfaceEvaluator::loopFaces);
  ASSERT_TRUE(ahead.start(1));
  const size_t last = faces.size() - 1;
  ASSERT_FALSE(ahead.split(last));
  // Not that face: nothing.
  EXPECT_FALSE(ahead.take(last, faces.front()));
  auto early = ahead.take(last, faces[last]);
  ahead.wait();
  EXPECT_EQ(ahead.built() + ahead.leftToFaces(), ahead.size());
  EXPECT_EQ(ahead.leftToFaces(), early ? 0u : 1u);
  if (early) {
    const BRepTopAdaptor_FClass2d fresh(faces[last], ahead.tolerance());
    for (const auto& p : probes(faces[last])) EXPECT_EQ(early->Perform(p, false), fresh.Perform(p, false));
  }
  // The body's own: its faces' searches took some before their turn.
  EXPECT_EQ(body->classifiersAhead()->built() + body->classifiersAhead()->leftToFaces(),
            body->classifiersAhead()->size());
  // Read and dropped at once, its builds under way.
  settings.set(fastWith(3));
  for (int round = 0; round < 3; ++round) sim::readStepDesign(kelvane_test::ctc02());
}

TEST(ClassifiersAhead, NoneWithoutTheFastPathsOrWithoutThreads) {
  sim::SpeedScope settings(sim::SpeedSettings::reference());
  for (const auto& body : bodiesOf(sim::readStepDesign(platePath()))) EXPECT_FALSE(body->classifiersAhead());
  settings.set(fastWith(0));
  for (const auto& body : bodiesOf(sim::readStepDesign(platePath()))) EXPECT_FALSE(body->classifiersAhead());
}

// The host's faces classify as the plain evaluator while their kernel classifiers come from the threads: the
// shortcut first, the classifier handed over where it cannot answer, loop by loop on the plate's top face.
TEST(ClassifiersAhead, TheFacesClassifyAsThePlainEvaluatorWithThem) {
  sim::SpeedScope settings(fastWith(3));
  for (const auto& path : {platePath(), kelvane_test::ctc02()}) {
    auto design = sim::readStepDesign(path);
    for (const auto& body : bodiesOf(design)) {
      for (int i = 1; i <= body->faceCount(); ++i) {
        const auto& face = body->faceAt(i);
        settings.set(sim::SpeedSettings::reference());
        const sim::SimSurfaceEvaluator plain(face->face());
        settings.set(fastWith(3));
        const auto& host = face->simEvaluator();
        for (const auto& p : probes(face->face())) {
          settings.set(sim::SpeedSettings::reference());
          const TopAbs_State want = plain.classify(p, 1e-7);
          settings.set(fastWith(3));
          ASSERT_EQ(host->classify(p, 1e-7), want) << path << " face " << i << " at " << p.X() << ", " << p.Y();
        }
      }
      EXPECT_GT(body->classifiersAhead()->taken(), 0u) << path;
    }
  }
}

}  // namespace
