// Real STEP parts nobody here modelled, and the files the host writes: units, names, reachability by token.
// Temporary files carry the process id: several test runs may share /tmp.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"
#include "tests/unit/common/file_kinds.h"

namespace {

namespace fs = std::filesystem;
using host::Ptr;

const std::string kTestData = kelvane_test::testdataDir();
const std::string kCtc02 = kTestData + "/nist/nist_ctc_02_asme1_ap242.stp";

std::map<host::SurfaceTypes, int> typeCounts(const Ptr<host::BRepBody>& b) {
  std::map<host::SurfaceTypes, int> m;
  for (const auto& f : b->faces()) ++m[f->geometry()->surfaceType()];
  return m;
}

// Every face, edge and vertex comes back from its token as the same object, and tokens never repeat.
void expectReachableByToken(const sim::SimDesign& design, const Ptr<host::BRepBody>& body) {
  std::set<std::string> seen;
  auto check = [&](const Ptr<host::Base>& e, const std::string& token) {
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(seen.insert(token).second) << token;
    auto found = design.findEntityByToken(token);
    ASSERT_EQ(found.size(), 1u) << token;
    EXPECT_EQ(found[0], e) << token;
  };
  check(body, body->entityToken());
  for (const auto& f : body->faces()) check(f, f->entityToken());
  for (const auto& e : body->edges()) check(e, e->entityToken());
  for (const auto& v : body->vertices()) check(v, v->entityToken());
}

TEST(Step, Ctc02LoadsInCentimetresWithAnalyticSurfaces) {
  auto design = support::read_step(kCtc02);
  const auto& bodies = design->rootComponent()->bRepBodies();
  ASSERT_EQ(bodies.size(), 1u);
  const auto& body = bodies[0];
  EXPECT_TRUE(body->isSolid());
  EXPECT_EQ(body->faces().size(), 487u);
  auto counts = typeCounts(body);
  EXPECT_EQ(counts[host::SurfaceTypes::CylinderSurfaceType], 224);
  EXPECT_EQ(counts[host::SurfaceTypes::PlaneSurfaceType], 129);
  EXPECT_EQ(counts[host::SurfaceTypes::ConeSurfaceType], 82);
  EXPECT_EQ(counts[host::SurfaceTypes::TorusSurfaceType], 6);
  // About 680 x 860 mm in plan.
  auto box = body->boundingBox();
  ASSERT_TRUE(box);
  auto size = box->minPoint().vectorTo(box->maxPoint());
  std::vector<double> dims{size.x, size.y, size.z};
  std::sort(dims.begin(), dims.end());
  EXPECT_NEAR(dims[1], 68, 1);
  EXPECT_NEAR(dims[2], 86, 1);
  expectReachableByToken(*design, body);
  for (const auto& f : body->faces()) {
    EXPECT_FALSE(f->loops().empty()) << f->entityToken();
    EXPECT_GT(f->area(), 0) << f->entityToken();
  }
  for (const auto& e : body->edges()) {
    ASSERT_FALSE(e->faces().empty()) << e->entityToken();
    if (e->faces().size() == 2) {
      EXPECT_NE(e->faces()[0], e->faces()[1]) << "seam shown: " << e->entityToken();
    }
  }
}

TEST(Step, MfcadPartsKeepTheirFaceNames) {
  std::ifstream in(kTestData + "/mfcad/labels.json");
  ASSERT_TRUE(in);
  auto labels = nlohmann::json::parse(in);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kTestData + "/mfcad")) {
    if (entry.path().extension() != ".step") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    auto design = support::read_step(entry.path().string());
    ASSERT_EQ(design->rootComponent()->bRepBodies().size(), 1u);
    const auto& body = design->rootComponent()->bRepBodies()[0];
    // Each face's name is its index in the file: every index once.
    std::set<int> names;
    for (const auto& f : body->faces()) {
      auto name = sim::SimDesign::stepName(f);
      ASSERT_FALSE(name.empty()) << f->entityToken();
      names.insert(std::stoi(name));
    }
    EXPECT_EQ(names.size(), body->faces().size());
    EXPECT_EQ(*names.begin(), 0);
    EXPECT_EQ(*names.rbegin(), static_cast<int>(body->faces().size()) - 1);
    auto stem = entry.path().stem().string();
    if (labels.contains(stem) && labels[stem].is_array()) {
      EXPECT_EQ(labels[stem].size(), body->faces().size());
    }
    // 10 mm cubes.
    auto box = body->boundingBox();
    EXPECT_NEAR(box->maxPoint().x - box->minPoint().x, 1.0, 1e-6);
    expectReachableByToken(*design, body);
  }
  EXPECT_EQ(files, 12);
}

TEST(Step, ScaleApplies) {
  auto dir = fs::path(kTestData) / "mfcad";
  auto first = *std::find_if(fs::directory_iterator(dir), fs::directory_iterator(),
                             [](const auto& e) { return e.path().extension() == ".step"; });
  auto design = support::read_step(first.path().string(), {.scale = 10});
  const auto& body = design->rootComponent()->bRepBodies()[0];
  auto box = body->boundingBox();
  EXPECT_NEAR(box->maxPoint().x - box->minPoint().x, 10.0, 1e-5);
  for (const auto& f : body->faces()) EXPECT_FALSE(sim::SimDesign::stepName(f).empty());
}

TEST(Step, WrittenPartReadsBackTheSame) {
  auto built = support::PartBuilder()
                   .box(60, 40, 20)
                   .pocket({.x = 20, .y = 20, .width = 20, .length = 16, .depth = 8, .cornerRadius = 3})
                   .hole({.x = 48, .y = 20, .diameter = 6})
                   .fillet(1, support::edges::vertical());
  auto path = (fs::temp_directory_path() / ("kelvane_brep_roundtrip_" + std::to_string(::getpid()) + ".step")).string();
  sim::writeStep(built.shape(), path, "Roundtrip");
  auto design = support::read_step(path);
  auto part = built.build();
  const auto& body = design->rootComponent()->bRepBodies()[0];
  EXPECT_EQ(body->faces().size(), part.body->faces().size());
  EXPECT_EQ(body->edges().size(), part.body->edges().size());
  EXPECT_EQ(typeCounts(body), typeCounts(part.body));
  EXPECT_NEAR(body->volume(), part.body->volume(), 1e-6);
  fs::remove(path);
}

// Reads and writes one right after the other (a file's reader may still be taken down while the next starts):
// every read of a file gives the same faces in the same order with the same names, and a written copy reads back.
TEST(Step, ReadsAndWritesInARowGiveTheSameParts) {
  auto dir = fs::path(kTestData) / "mfcad";
  auto first = *std::find_if(fs::directory_iterator(dir), fs::directory_iterator(),
                             [](const auto& e) { return e.path().extension() == ".step"; });
  auto faceList = [](const Ptr<host::BRepBody>& body) {
    std::vector<std::tuple<std::string, std::string, double>> out;
    for (const auto& f : body->faces()) out.emplace_back(f->entityToken(), sim::SimDesign::stepName(f), f->area());
    return out;
  };
  const auto once = support::read_step(first.path().string());
  const auto& body = once->rootComponent()->bRepBodies()[0];
  const auto path =
      (fs::temp_directory_path() / ("kelvane_brep_inarow_" + std::to_string(::getpid()) + ".step")).string();
  sim::writeStep(sim::SimDesign::shapeOf(body), path, "InARow");
  const auto twice = support::read_step(first.path().string());
  const auto copy = support::read_step(path);
  const auto& again = twice->rootComponent()->bRepBodies()[0];
  EXPECT_EQ(faceList(again), faceList(body));
  expectReachableByToken(*twice, again);
  EXPECT_EQ(copy->rootComponent()->bRepBodies()[0]->faces().size(), body->faces().size());
  fs::remove(path);
}

TEST(Step, BadFilesGiveOneClearLine) {
  auto dir = fs::temp_directory_path() / ("kelvane_brep_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "text.step") << "this is not a STEP file\n";
  std::ofstream(dir / "empty.step");
  // A valid exchange file whose data holds no solid.
  std::ofstream(dir / "nosolid.step") << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                                         "FILE_NAME('','',(''),(''),'','','');\n"
                                         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
                                         "#1=CARTESIAN_POINT('',(0.,0.,0.));\nENDSEC;\nEND-ISO-10303-21;\n";
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {(dir / "missing.step").string(), "cannot open STEP file"}, {dir.string(), "STEP file"},
      {(dir / "text.step").string(), "not a STEP file"},          {(dir / "empty.step").string(), "not a STEP file"},
      {(dir / "nosolid.step").string(), "no solid in STEP file"},
  };
  for (const auto& c : cases) {
    try {
      support::read_step(c.file);
      ADD_FAILURE() << c.file << " was accepted";
    } catch (const sim::StepImportError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  fs::remove_all(dir);
}

// A file the scan lets through whose content faults the kernel's reader (a direction where a point belongs): the
// read fails with one line (the kernel leaves the entity out), the process's fault handler is its own again, and
// the next read reads.
TEST(Step, AFaultOfTheKernelsReaderIsAFailureOfTheRead) {
#if defined(__SANITIZE_THREAD__)
  // The kernel turns the fault into an exception inside its signal handler, which ThreadSanitizer reports as a
  // signal-unsafe call however the read ends.
  GTEST_SKIP() << "the kernel's fault handler is not signal-safe by ThreadSanitizer's rules";
#endif
  auto dir = fs::temp_directory_path() / ("kelvane_brep_fault_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream in(kelvane_test::sample_part("sample_plate.step"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string axis = "#11 = AXIS2_PLACEMENT_3D('',#12,#13,#14);";
  ASSERT_NE(text.find(axis), std::string::npos);
  text.replace(text.find(axis), axis.size(), "#11 = AXIS2_PLACEMENT_3D('',#13,#13,#14);");
  const std::string part = (dir / "wrong_kind.step").string();
  std::ofstream(part, std::ios::binary) << text;
  struct sigaction before {};
  ::sigaction(SIGSEGV, nullptr, &before);
  try {
#if defined(__SANITIZE_ADDRESS__)
    // The kernel catches its own fault and leaves the entities it had read allocated with no owner: its leak, not
    // ours. The read after it is looked at again.
    __lsan::ScopedDisabler kernelLeaksOnItsFault;
#endif
    sim::readStepDesign(part);
    ADD_FAILURE() << "accepted";
  } catch (const sim::StepImportError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("no solid in STEP file"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  struct sigaction after {};
  ::sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  auto design = sim::readStepDesign(kelvane_test::sample_part("sample_plate.step"));
  EXPECT_EQ(design->rootComponent()->bRepBodies().size(), 1u);
  fs::remove_all(dir);
}

// A part that is no regular file is refused at once: nothing may wait for a FIFO's writer or read a device.
TEST(Step, OnlyARegularFileIsOpened) {
  auto dir = fs::temp_directory_path() / ("kelvane_brep_kinds_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& kind : kelvane::testing::non_regular_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = (dir / (std::string(kind.name) + ".step")).string();
    if (!kind.make(path)) continue;
    try {
      support::read_step(path);
      ADD_FAILURE() << "accepted";
    } catch (const sim::StepImportError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot open STEP file: " + path, 0), 0u) << e.what();
    }
  }
  fs::remove_all(dir);
}

}  // namespace
