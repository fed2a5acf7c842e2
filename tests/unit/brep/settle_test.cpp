// Reading a kernel shape writes to it on first use; the host makes every such write once (settle) before any
// thread reads the shapes, and a later write (meshing) first stops and waits for every task that reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/brep_outline.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"

namespace {

using State = sim::SimBody::ShapeState;

// The fast host, and no test hook once the test ends.
struct Settings {
  sim::SpeedScope speed{sim::SpeedSettings::fast()};
  ~Settings() { sim::SimBody::setWriteHook(nullptr); }
};

// The test's own folder, removed when the tests end.
struct Folder {
  std::filesystem::path path;
  ~Folder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};
Folder folder;

// A plate of many features (its top face classified loop by loop), written to STEP in the test's folder.
std::string platePath() {
  static const std::string path = [] {
    folder.path = std::filesystem::temp_directory_path() / ("kelvane_settle_" + std::to_string(::getpid()));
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

host::Ptr<sim::SimBody> firstBody(const host::Ptr<sim::SimDesign>& design) {
  return std::static_pointer_cast<sim::SimBody>(design->rootComponent()->bRepBodies().at(0));
}

size_t uncheckedFaces(const sim::SimBody& body) {
  size_t n = 0;
  for (int i = 1; i <= body.faceCount(); ++i) n += !body.faceAt(i)->face().Checked();
  return n;
}

// Read with the fast paths a body is settled: its faces checked, its planes' edges carrying their curves; read
// without them nothing is written ahead and nothing is settled. A body made in code is settled with the other
// bodies of its component (they may share shapes) once work is to read it ahead.
TEST(Settle, ABodyIsSettledAfterItsReadOrBeforeItsFirstWorkAhead) {
  Settings settings;
  settings.speed.set(sim::SpeedSettings::reference());
  EXPECT_EQ(firstBody(support::read_step(platePath()))->shapeState(), State::Open);
  settings.speed.set(sim::SpeedSettings::fast());
  const auto read = firstBody(support::read_step(platePath()));
  EXPECT_EQ(read->shapeState(), State::Settled);
  EXPECT_EQ(uncheckedFaces(*read), 0u);
  size_t planeEdges = 0;
  for (int i = 1; i <= read->faceCount(); ++i) {
    const TopoDS_Face& face = read->faceAt(i)->face();
    if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) continue;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next(), ++planeEdges) {
      double first = 0, last = 0;
      Standard_Boolean stored = false;
      BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, first, last, &stored);
      EXPECT_TRUE(stored) << "face " << i;
    }
  }
  EXPECT_GT(planeEdges, 100u);

  // The same solid placed twice in one component: both bodies hold the same faces' shapes.
  support::PartBuilder b;
  b.roundedPlate(60, 40, 10, 4);
  auto design = sim::SimDesign::create("made");
  auto one = std::static_pointer_cast<sim::SimBody>(design->addBody(b.shape(), "one"));
  auto two = std::static_pointer_cast<sim::SimBody>(design->addBody(b.shape(), "two"));
  EXPECT_EQ(one->shapeState(), State::Open);
  ASSERT_TRUE(sim::SimBody::settle({one}));
  EXPECT_EQ(one->shapeState(), State::Settled);
  EXPECT_EQ(two->shapeState(), State::Settled) << "it shares the settled body's shapes";
  EXPECT_EQ(uncheckedFaces(*two), 0u);

  settings.speed.set(sim::SpeedSettings::reference());
  auto plain = sim::SimDesign::create("plain");
  auto body = std::static_pointer_cast<sim::SimBody>(plain->addBody(b.shape()));
  EXPECT_FALSE(sim::SimBody::settle({body})) << "the reference host settles nothing";
  EXPECT_EQ(body->shapeState(), State::Open);
}

// A write on a settled body is one the host did not foresee: outside beginWrite it is refused, inside it the
// body is Writing and becomes Settled again when the write ends; a proxy writes through its native body.
TEST(Settle, AWriteOnASettledBodyGoesThroughBeginWrite) {
  Settings settings;
  support::PartBuilder b;
  b.roundedPlate(60, 40, 10, 4);
  auto design = sim::SimDesign::create("made");
  auto comp = design->addComponent("part");
  auto native = std::static_pointer_cast<sim::SimBody>(design->addBody(b.shape(), "", comp));
  design->addOccurrence(comp, gp_Trsf());
  auto proxy =
      std::static_pointer_cast<sim::SimBody>(design->rootComponent()->allOccurrences().at(0)->bRepBodies().at(0));
  EXPECT_NO_THROW(native->requireWritable("a test's write")) << "an open body may be written";
  ASSERT_TRUE(sim::SimBody::settle({native}));
  EXPECT_THROW(native->requireWritable("a test's write"), std::logic_error);
  EXPECT_THROW(proxy->requireWritable("a test's write"), std::logic_error);
  {
    const auto write = proxy->beginWrite();
    EXPECT_EQ(native->shapeState(), State::Writing);
    EXPECT_EQ(proxy->shapeState(), State::Writing);
    EXPECT_NO_THROW(native->requireWritable("a test's write"));
  }
  EXPECT_EQ(native->shapeState(), State::Settled);
  // Meshing is such a write; the checks it undoes are made again as it ends.
  for (const auto& face : native->faces()) EXPECT_FALSE(sim::faceOutline(face, 0.05).empty());
  EXPECT_EQ(native->shapeState(), State::Settled);
  EXPECT_EQ(uncheckedFaces(*native), 0u);
}

// Meshing writes on shapes that work ahead reads: the write waits until every reader of the bodies holding them
// is done. The reader here reads the other body holding the same faces; it ends after a while, or at once when
// the write has begun without waiting for it.
TEST(Settle, AFaceIsMeshedOnlyOnceEveryReaderOfItsShapesIsDone) {
  Settings settings;
  support::PartBuilder b;
  b.roundedPlate(60, 40, 10, 4);
  auto design = sim::SimDesign::create("made");
  auto one = std::static_pointer_cast<sim::SimBody>(design->addBody(b.shape(), "one"));
  auto two = std::static_pointer_cast<sim::SimBody>(design->addBody(b.shape(), "two"));
  ASSERT_TRUE(sim::SimBody::settle({one}));
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  std::atomic<bool> read{false};
  bool readAtWrite = false;
  sim::SimBody::setWriteHook([&](const sim::SimBody&) {
    readAtWrite = read;
    std::lock_guard<std::mutex> lock(mutex);
    writing = true;
    changed.notify_all();
  });
  auto reader = two->readAhead();
  std::thread reading([&] {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return writing; });
    }
    read = true;
    reader.reset();
  });
  EXPECT_FALSE(sim::faceOutline(one->faces().front(), 0.05).empty());
  reading.join();
  EXPECT_TRUE(readAtWrite) << "the face was meshed while a reader of its shapes was still reading";
}

}  // namespace
