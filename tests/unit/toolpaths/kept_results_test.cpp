// What the host keeps across calls stays within its bounds however many parts a process runs: an entry made
// from a body's shape goes when the body goes, and nothing of the body's memory stays behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "tests/unit/toolpaths/toolpath_fixture.h"

namespace toolpath_test {
namespace {

// The process's resident memory, MB.
double residentMb() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// A host of its own with a part of pockets and holes, a program of the operations whose selections the host
// keeps what it read of (a pocket's floor, holes, the models' outline), generated; all of it gone at the end.
class OneRun : public support::SetupHost {
 public:
  OneRun() : SetupHost(support::headless_library_host_options()) {
    PartBuilder b;
    b.box(120, 80, 25).pocket({.x = 35, .y = 40, .width = 40, .length = 50, .depth = 8, .cornerRadius = 5});
    for (double y : {15.0, 40.0, 65.0}) b.hole({.x = 95, .y = y, .diameter = 8, .depth = 12});
    open(b.build());
  }
  void program() {
    auto pocket = input("pocket2d", tool("flat end mill", 6));
    Toolpaths::selectPocket(pocket, part_.faceAt(35, 40, 17));
    generate(pocket);
    auto drill = input("drill", tool("drill", 8));
    const auto walls = part_.facesOfType(host::SurfaceTypes::CylinderSurfaceType);
    Toolpaths::selectFaces(drill, "holeFaces", host::Entities(walls.begin(), walls.end()));
    generate(drill);
    auto outline = input("contour2d", tool("flat end mill", 10));
    auto sel = Toolpaths::selections(outline, "contours");
    auto s = sel->createNewSilhouetteSelection();
    s->setIsSetupModelSelected(true);
    s->setSideType(host::SideTypes::StartOutsideSideType);
    Toolpaths::apply(outline, "contours", sel);
    generate(outline);
  }

 private:
  host::Ptr<host::Tool> tool(const std::string& type, double mm) const {
    auto lib = host::CAMManager::get()->libraryManager()->toolLibraries()->toolLibraryAtURL(
        host::URL::create("toollibraryroot://Local/Orrimax Tools Library.json"));
    auto q = lib->createQuery();
    q->criteria()->add("tool_type", host::ValueInput::createByString(type));
    q->criteria()->add("tool_diameter", host::ValueInput::createByReal(mm / 10.0));
    return q->execute().at(0)->tool();
  }
  host::Ptr<host::OperationInput> input(const std::string& strategy, const host::Ptr<host::Tool>& t) const {
    auto in = setup_->operations()->createInput(strategy);
    in->setTool(t);
    return in;
  }
  void generate(const host::Ptr<host::OperationInput>& in) const {
    auto op = setup_->operations()->add(in);
    auto future = sim::camOf(part_.document)->generateToolpath(op);
    for (int i = 0; i < 100 && !future->isGenerationCompleted(); ++i) host::doEvents();
    ASSERT_TRUE(std::dynamic_pointer_cast<sim::SimOperation>(op)->isToolpathValid()) << op->name();
  }
};

TEST(KeptResults, FiftyRunsInOneProcessKeepNoMemoryOfThePartsBefore) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators hold freed memory back and map shadow memory of their own: resident memory then
  // tells nothing of what the stores keep.
  GTEST_SKIP() << "resident memory is no measure under a sanitizer";
#endif
  sim::SpeedScope fast(sim::SpeedSettings::fast());
  for (int i = 0; i < 3; ++i) OneRun().program();  // what stays for good (libraries, catalogues) is made
  const double before = residentMb();
  for (int i = 0; i < 50; ++i) OneRun().program();
  // A body's memory held past its end costs a page of 2 MB per run; what the stores keep is bounded.
  EXPECT_LT(residentMb() - before, 8.0);
}

// One store's policy: the least recently used go first, by entries and by weight; one heavier than the whole
// bound is not kept; a body's entries go with the body, and everything goes when the host forgets it all.
TEST(KeptResults, TheLeastRecentlyUsedGoFirstAndABodysEntriesGoWithTheBody) {
  sim::KeptLru<int, int> kept(3, 10);
  auto has = [&](int key) { return kept.find(key).has_value(); };
  for (int k : {1, 2, 3}) kept.keep(k, 10 * k, 1, {});
  EXPECT_EQ(kept.find(1), 10);  // 1 used after 2 and 3
  kept.keep(4, 40, 1, {});
  EXPECT_FALSE(has(2));
  EXPECT_TRUE(has(3));  // used now: 1 is the least recently used
  kept.keep(5, 50, 8, {});
  EXPECT_FALSE(has(1));
  EXPECT_TRUE(has(3) && has(4) && has(5));  // weighing 1 + 1 + 8
  kept.keep(6, 60, 11, {});
  EXPECT_FALSE(has(6));
  EXPECT_TRUE(has(3) && has(4) && has(5));
  kept.keep(7, 70, 1, {41, 42});
  sim::forgetKeptOfBody(42);
  EXPECT_FALSE(has(7));
  EXPECT_TRUE(has(4) && has(5));
  sim::forgetKeptResults();
  EXPECT_EQ(kept.entries(), 0u);
}

}  // namespace
}  // namespace toolpath_test
