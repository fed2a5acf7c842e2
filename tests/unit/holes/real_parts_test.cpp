// The hole agents on real parts: the committed sample plate and NIST CTC-02, with the sample tool library.
// Every family that applies is programmed, the host accepts and generates every operation, and the sample
// plate's modelled tapping holes are tapped with their thread's designation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "tests/support/testdata.h"
#include "tests/unit/holes/hole_host.h"

namespace {

using holes_test::HoleHost;
using holes_test::namesIn;

const std::string kSamplePlate = kelvane_test::sample_part("sample_plate.step");

using support::root_bodies;

// Generates the toolpaths of the run's hole operations as the run does, and returns the operations the host
// found invalid, with its reason.
std::vector<std::string> invalidAfterGeneration(HoleHost& h, const host::Ptr<host::ObjectCollection>& ops) {
  auto future = h.cam()->generateToolpath(ops);
  for (int i = 0; i < 10000 && !future->isGenerationCompleted(); ++i) host::doEvents();
  std::vector<std::string> invalid;
  if (!future->isGenerationCompleted()) return {"generation never completed"};
  for (const auto& item : ops->items()) {
    auto op = host::cast<host::Operation>(item);
    if (!op->isToolpathValid()) invalid.push_back(op->name() + ": " + op->generationMessage());
  }
  return invalid;
}

std::set<std::string> foldersWithOperations(const host::Ptr<host::Setup>& setup) {
  std::set<std::string> names;
  auto top = setup->operations();
  for (size_t i = 0; i < top->count(); ++i)
    if (auto folder = host::cast<host::CAMFolder>(top->item(i)))
      if (folder->operations()->count() > 0) names.insert(folder->name());
  return names;
}

TEST(RealParts, SamplePlateGetsEveryHoleFamilyAndItsThreadsTapped) {
  HoleHost h(true);  // the run's default library
  auto doc = sim::openStepDocument(kSamplePlate);
  h.setUp(doc, root_bodies(doc));
  h.core->ACTIVE_SETTINGS = nlohmann::ordered_json{{"clearance_height_mm", 50.0}, {"retract_height_mm", 10.0}};
  auto created = holes_test::programHoles(h);
  ASSERT_GT(created->count(), 0u);
  EXPECT_EQ(foldersWithOperations(h.setup()),
            (std::set<std::string>{"Bore Milling", "Chamfer", "Drilling - For Tapping", "Drilling - Normal Holes",
                                   "Pre-Drill", "Tapping", "Thread Milling"}));
  auto taps = namesIn(h.folder("Tapping"));
  for (const char* thread : {"Tap M5x0.8", "Tap M6x1.0", "Tap M8x1.25", "Tap M10x1.5"})
    EXPECT_NE(std::find(taps.begin(), taps.end(), thread), taps.end()) << thread;
  std::set<std::string> designations;
  for (const auto& r : h.holes())
    if (r.is_tapped) designations.insert(r.thread_designation);
  EXPECT_TRUE(designations.count("M7x1.0"));  // recognised, though the library has no M7 tap
  // The 24 mm bore lies in the thread table's M27 window (24.0 to 24.004 mm): it is thread-milled.
  EXPECT_EQ(namesIn(h.folder("Thread Milling")), std::vector<std::string>{"Thread Mill M27x3.0"});
  EXPECT_EQ(invalidAfterGeneration(h, created), std::vector<std::string>{});
}

// The mould's ten millimetre hole has its mouth rounded by a torus: it is a hole like the others, drilled or, when
// the library's drill of its size is too short for it, named in the run's list of what was left.
TEST(RealParts, TheSampleMouldsHolesAreAllDrilledTheRoundedMouthToo) {
  HoleHost h(true);
  auto doc = sim::openStepDocument(kelvane_test::sample_part("sample_mould.step"));
  h.setUp(doc, root_bodies(doc));
  std::multiset<double> diameters;
  for (const auto& r : h.holes()) diameters.insert(std::round(r.actual_diameters_cm.front() * 100) / 10);
  EXPECT_EQ(diameters, (std::multiset<double>{5.0, 6.6, 6.6, 8.0, 10.0}));
  auto created = holes_test::programHoles(h);
  const auto drills = namesIn(h.folder("Drilling - Normal Holes"));
  const bool drilled = std::find(drills.begin(), drills.end(), "Drill ⌀10.00mm") != drills.end();
  bool listed = false;
  for (const auto& left : h.core->UNMACHINED)
    listed = listed || (left.operation == "Drill ⌀10.00mm" && left.reason.find("long enough") != std::string::npos);
  EXPECT_TRUE(drilled || listed) << testing::PrintToString(drills);
  EXPECT_EQ(invalidAfterGeneration(h, created), std::vector<std::string>{});
}

TEST(RealParts, NistCtc02IsProgrammedAndEveryOperationIsAccepted) {
  const std::string path = kelvane_test::ctc02();
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  HoleHost h(true);  // the run's default library
  auto doc = sim::openStepDocument(path);
  h.setUp(doc, root_bodies(doc));
  auto records = h.holes();
  ASSERT_FALSE(records.empty());
  auto created = holes_test::programHoles(h);
  ASSERT_GT(created->count(), 0u);
  EXPECT_TRUE(foldersWithOperations(h.setup()).count("Drilling - Normal Holes"));
  EXPECT_TRUE(foldersWithOperations(h.setup()).count("Chamfer"));
  EXPECT_EQ(invalidAfterGeneration(h, created), std::vector<std::string>{});
}

// ---- Every hole a real part holds, from above and from below --------------------------------------------------

using Axis = std::pair<long, long>;  // model X and Y of a hole axis, in micrometres

Axis axisOf(const host::Point3D& p) { return {std::lround(p.x * 1e4), std::lround(p.y * 1e4)}; }

// The holes the part holds, counted from the part itself: the axes along the model's Z where inner cylinder
// faces of one radius close the full circle, with one face or with several partial ones.
std::set<Axis> holesOfThePart(const host::Entities& bodies) {
  std::map<std::pair<Axis, long>, double> turned;  // radians covered per axis and radius (micrometres)
  std::set<Axis> holes;
  for (const auto& item : bodies) {
    for (const auto& face : host::cast<host::BRepBody>(item)->faces()) {
      auto cylinder = host::cast<host::Cylinder>(face->geometry());
      if (!cylinder || std::abs(std::abs(cylinder->axis().z) - 1.0) > 1e-6) continue;
      const host::Point3D on = face->pointOnFace(), o = cylinder->origin();
      host::Vector3D normal;
      face->evaluator()->getNormalAtPoint(on, normal);
      if (normal.x * (on.x - o.x) + normal.y * (on.y - o.y) > 0) continue;  // a boss's outside
      const auto key = std::make_pair(axisOf(o), std::lround(cylinder->radius() * 1e4));
      double widest = 0;
      for (const auto& edge : face->edges()) {
        if (host::cast<host::Circle3D>(edge->geometry())) widest = 2 * M_PI;
        if (auto arc = host::cast<host::Arc3D>(edge->geometry()))
          widest = std::max(widest, std::abs(arc->endAngle() - arc->startAngle()));
      }
      if ((turned[key] += widest) > 2 * M_PI - 1e-3) holes.insert(key.first);
    }
  }
  return holes;
}

std::set<Axis> recognisedFrom(const std::string& path, bool flipped) {
  HoleHost h;
  auto doc = sim::openStepDocument(path);
  h.setUp(doc, root_bodies(doc), flipped);
  std::set<Axis> axes;
  for (const auto& r : h.holes()) axes.insert(axisOf(host::cast<host::Cylinder>(r.tap_face->geometry())->origin()));
  return axes;
}

// Parts whose exporters write most hole walls as two half-cylinders: each hole the part holds is recognised
// from above or from below (a through hole from both sides), and nothing else is.
TEST(RealParts, SplitHoleWallsOfRealPartsAreRecognisedFromAboveAndBelow) {
  struct PartCase {
    std::string path;
    std::optional<size_t> holes;  // as the part's documentation counts them, where it does
  };
  std::vector<PartCase> parts = {{kelvane_test::testdata("nist/nist_ctc_04_asme1_rd.stp"), 44},
                                 {kelvane_test::testdata("nist/nist_ftc_08_asme1_rc.stp"), 20}};
  for (const auto& path : kelvane_test::testdataFiles("freeform", ".stp")) parts.push_back({path, std::nullopt});
  for (const auto& part : parts) {
    SCOPED_TRACE(part.path);
    auto doc = sim::openStepDocument(part.path);
    const auto holds = holesOfThePart(root_bodies(doc));
    if (part.holes) {
      EXPECT_EQ(holds.size(), *part.holes);
    }
    const auto above = recognisedFrom(part.path, false), below = recognisedFrom(part.path, true);
    std::set<Axis> either = above;
    either.insert(below.begin(), below.end());
    EXPECT_EQ(either, holds) << above.size() << " from above, " << below.size() << " from below";
  }
}

}  // namespace
