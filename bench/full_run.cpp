// The whole automatic run, as `kelvane-sim run` makes it (the main command's run with the sample library, then
// the wait for every toolpath), on generated plates with 10 to 2,000 mixed features, beside what opening the
// part costs: the host's STEP load and a raw OpenCASCADE read-and-transfer of the same file. The load is not
// part of the run's time; the run's toolpaths, generated once more after it, are set against the host's STEP
// read. Run by hand: build/bin/bench_full_run (--benchmark_filter=BM_FullRun/100/ for one size;
// KELVANE_SIM_REFERENCE=1 for the host without its fast paths).
// Per step under callgrind: `valgrind --tool=callgrind --instr-atstart=no build/bin/bench_full_run
// --benchmark_filter=...` instruments the run only and writes one profile per step, named by the step (call
// counts of every host query, instructions; --cache-sim=yes for the cache misses); the raw read and the second
// toolpath generation are left out there. KELVANE_BENCH_PLATE_DIR=DIR reuses the plates written there before
// (kelvane-bench-plate-N.step) instead of building them again.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <STEPControl_Reader.hxx>
#include <TopTools_ListOfShape.hxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include <sys/resource.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KELVANE_PROFILED() (RUNNING_ON_VALGRIND != 0)
#define KELVANE_PROFILE_START() CALLGRIND_START_INSTRUMENTATION
#define KELVANE_PROFILE_STOP() CALLGRIND_STOP_INSTRUMENTATION
#define KELVANE_PROFILE_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define KELVANE_PROFILED() false
#define KELVANE_PROFILE_START()
#define KELVANE_PROFILE_STOP()
#define KELVANE_PROFILE_DUMP(name)
#endif

#include "core/machining_core.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/costly_faces_ahead.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "host/sim/toolpaths/toolpath.h"
#include "host/sim/work_ahead.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The calling thread's processor time, s: on a shared machine the wall clock mostly measures the neighbours.
// Reading, loading and the run are single-threaded.
double cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Processor time of every thread of the process, those that have ended included (user and system), s.
double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return s(u.ru_utime) + s(u.ru_stime);
}

// A prism over a rectangle with rounded corners, centred on (x, y), from z0 to z1 (cm).
TopoDS_Shape roundedPrism(double x, double y, double w, double l, double r, double z0, double z1) {
  if (r <= 0) return BRepPrimAPI_MakeBox(gp_Pnt(x - w / 2, y - l / 2, z0), w, l, z1 - z0).Shape();
  const double x0 = x - w / 2, x1 = x + w / 2, y0 = y - l / 2, y1 = y + l / 2;
  auto arc = [&](double cx, double cy, double a0) {
    const double a1 = a0 + M_PI / 4, a2 = a0 + M_PI / 2;
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(gp_Pnt(cx + r * std::cos(a0), cy + r * std::sin(a0), z0),
                                                      gp_Pnt(cx + r * std::cos(a1), cy + r * std::sin(a1), z0),
                                                      gp_Pnt(cx + r * std::cos(a2), cy + r * std::sin(a2), z0))
                                       .Value())
        .Edge();
  };
  auto line = [&](double ax, double ay, double bx, double by) {
    return BRepBuilderAPI_MakeEdge(gp_Pnt(ax, ay, z0), gp_Pnt(bx, by, z0)).Edge();
  };
  BRepBuilderAPI_MakeWire wire;
  wire.Add(line(x0 + r, y0, x1 - r, y0));
  wire.Add(arc(x1 - r, y0 + r, -M_PI / 2));
  wire.Add(line(x1, y0 + r, x1, y1 - r));
  wire.Add(arc(x1 - r, y1 - r, 0));
  wire.Add(line(x1 - r, y1, x0 + r, y1));
  wire.Add(arc(x0 + r, y1 - r, M_PI / 2));
  wire.Add(line(x0, y1 - r, x0, y0 + r));
  wire.Add(arc(x0 + r, y0 + r, M_PI));
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire.Wire()).Face(), gp_Vec(0, 0, z1 - z0)).Shape();
}

TopoDS_Shape upright(double x, double y, double d, double z0, double z1) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z0), gp_Dir(0, 0, 1)), d / 2, z1 - z0).Shape();
}

// A 3 cm plate with n features on a 2.5 cm grid, in turn: through holes, blind drilled holes, counterbores,
// closed pockets, pockets with an island, and on the plate's front row pockets open through the front side.
// Written to STEP once per size.
const std::string& plateFile(int n) {
  static std::map<int, std::string> files;
  if (auto it = files.find(n); it != files.end()) return it->second;
  if (const char* dir = std::getenv("KELVANE_BENCH_PLATE_DIR")) {
    const fs::path kept = fs::path(dir) / ("kelvane-bench-plate-" + std::to_string(n) + ".step");
    if (fs::exists(kept)) return files.emplace(n, kept.string()).first->second;
  }
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int rows = (n + columns - 1) / columns;
  constexpr double pitch = 2.5, top = 3.0;
  TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), columns * pitch, rows * pitch, top).Shape();
  TopTools_ListOfShape cuts, islands;
  for (int i = 0; i < n; ++i) {
    const int row = i / columns;
    const double x = (i % columns + 0.5) * pitch, y = (row + 0.5) * pitch;
    if (row == 0 && i % 3 == 0) {  // open through the front side
      cuts.Append(BRepPrimAPI_MakeBox(gp_Pnt(x - 0.6, -0.1, top - 0.6), 1.2, 0.1 + y + 0.6, 0.7).Shape());
      continue;
    }
    switch (i % 5) {
      case 0:
        cuts.Append(upright(x, y, 0.6, -0.1, top + 0.1));
        break;
      case 1:
        cuts.Append(upright(x, y, 0.85, top - 1.2, top + 0.1));
        break;
      case 2:
        cuts.Append(upright(x, y, 0.66, -0.1, top + 0.1));
        cuts.Append(upright(x, y, 1.1, top - 0.64, top + 0.1));
        break;
      case 3:
        cuts.Append(roundedPrism(x, y, 1.6, 1.2, 0.3, top - 0.8, top + 0.1));
        break;
      case 4:
        cuts.Append(roundedPrism(x, y, 1.8, 1.8, 0.4, top - 1.0, top + 0.1));
        islands.Append(roundedPrism(x, y, 0.6, 0.6, 0, top - 1.01, top - 0.3));
        break;
    }
  }
  TopTools_ListOfShape args;
  args.Append(plate);
  BRepAlgoAPI_Cut cut;
  cut.SetArguments(args);
  cut.SetTools(cuts);
  cut.SetRunParallel(true);
  cut.Build();
  TopoDS_Shape shape = cut.Shape();
  if (!islands.IsEmpty()) {
    TopTools_ListOfShape base;
    base.Append(shape);
    BRepAlgoAPI_Fuse fuse;
    fuse.SetArguments(base);
    fuse.SetTools(islands);
    fuse.SetRunParallel(true);
    fuse.Build();
    fuse.SimplifyResult();
    shape = fuse.Shape();
  }
  const fs::path path = fs::temp_directory_path() / ("kelvane-bench-plate-" + std::to_string(n) + ".step");
  sim::writeStep(shape, path.string(), "Plate");
  return files.emplace(n, path.string()).first->second;
}

host::Entities rootBodies(const host::Ptr<sim::SimDocument>& doc) {
  auto design = host::cast<host::Design>(doc->products()->itemByProductType("DesignProductType"));
  host::Entities bodies;
  for (const auto& b : design->rootComponent()->bRepBodies()) bodies.push_back(b);
  return bodies;
}

// On every thread: nothing else runs by now (the round before waited for its work ahead).
double rawStepRead(const std::string& path) {
  const double t0 = processCpu();
  STEPControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return -1;
  reader.TransferRoots();
  TopoDS_Shape s = reader.OneShape();
  benchmark::DoNotOptimize(s);
  return processCpu() - t0;
}

// One round: raw read, host load and setup, run and wait. Counters per round (processor time): run (this thread,
// and on every thread of the process), load (the host's STEP read and the setup on it, apart as host_read and
// setup; the read also on every thread and by the clock), raw read, and the ratios of the run (load excluded) and of
// the whole command (load and run) to the raw read. The ratios count every thread of the process until the work
// the load and the run began ahead is done (what a machine shared with other work pays); the _thread ratios the
// calling thread alone. The benchmark's own time is the run's wall-clock time.
void measure(benchmark::State& state, const std::string& path) {
  double run = 0, runAll = 0, load = 0, read = 0, raw = 0, toolpaths = 0, toolpathsWall = 0, setupAll = 0,
         setupWall = 0, readAll = 0, readWall = 0, wholeAll = 0, runToEnd = 0;
  size_t operations = 0;
  sim::toolpath::AheadCounts ahead;  // of the runs, not of the generation after them
  std::vector<std::pair<std::string, double>> steps;
  int rounds = 0;
  const bool profiled = KELVANE_PROFILED();
  for (auto _ : state) {
    if (!profiled) raw += rawStepRead(path);
    sim::SimHost host;
    host.loader().appendPath(host.addinDir());
    sim::installSampleLibraries(host.appData());
    sim::waitForWorkAhead();
    const double c0 = cpu(), pRead = processCpu();
    const auto tRead = Clock::now();
    auto doc = sim::openStepDocument(path);
    const double cRead = cpu();
    // The host works on a few threads while it reads (faces' boxes and points on faces, the reader's teardown).
    readAll += processCpu() - pRead;
    readWall += seconds(tRead, Clock::now());
    // The body's box measures its costly faces on a few threads: their processor time counts apart.
    const double pSetup = processCpu();
    const auto tSetup = Clock::now();
    sim::activate(host.app(), doc);
    auto setup = sim::addSetup(sim::camOf(doc), rootBodies(doc));
    setupAll += processCpu() - pSetup;
    setupWall += seconds(tSetup, Clock::now());
    // The run's steps as its progress dialog names them, each with the processor time until the next.
    std::vector<std::pair<double, std::string>> marks;
    host.app().addEventListener([&] {
      auto dialog = host.ui()->lastProgressDialog();
      if (!dialog) return;
      std::string message = dialog->message();
      if (marks.empty() || marks.back().second != message) {
        KELVANE_PROFILE_DUMP(marks.empty() ? "before the first step" : marks.back().second.c_str());
        marks.emplace_back(cpu(), std::move(message));
      }
    });
    const auto ahead1 = sim::toolpath::aheadCounts();
    const double c1 = cpu(), all1 = processCpu();
    KELVANE_PROFILE_START();
    auto t1 = Clock::now();
    auto core = host::loader().loadAs<kelvane::core::MachiningCoreApi>("machining_core");
    kelvane::core::RunRequest request;
    request.tool_library_path = "Orrimax Tools Library.json";
    core->run(request);
    auto all = setup->allOperations();
    for (size_t i = 0; i < all->count(); ++i)
      while (host::cast<host::Operation>(all->item(i))->isGenerating()) host::doEvents();
    auto t2 = Clock::now();
    const double c2 = cpu(), all2 = processCpu();
    KELVANE_PROFILE_DUMP(marks.empty() ? "the run" : marks.back().second.c_str());
    KELVANE_PROFILE_STOP();
    operations = all->count();
    for (const auto& b : rootBodies(doc))
      if (auto body = std::dynamic_pointer_cast<sim::SimBody>(b); body && body->facesAhead())
        body->facesAhead()->wait();
    sim::waitForWorkAhead();
    const double allEnd = processCpu();
    wholeAll += allEnd - pRead;
    runToEnd += allEnd - all1;
    const auto ahead2 = sim::toolpath::aheadCounts();
    ahead.computed += ahead2.computed - ahead1.computed;
    ahead.used += ahead2.used - ahead1.used;
    // The run's own program generated once more: what toolpath generation adds to the run, counted on every
    // thread (the host offsets large regions on a few). The plans the run kept would answer it at once.
    sim::toolpath::forgetKeptPlans();
    const double p3 = processCpu();
    const auto t3 = Clock::now();
    for (size_t i = 0; i < all->count() && !profiled; ++i)
      if (auto op = std::dynamic_pointer_cast<sim::SimOperation>(all->item(i))) {
        auto generated = sim::computeToolpath(*op);
        benchmark::DoNotOptimize(generated);
      }
    toolpaths += processCpu() - p3;
    toolpathsWall += seconds(t3, Clock::now());
    steps.clear();
    for (size_t i = 0; i < marks.size(); ++i)
      steps.emplace_back(marks[i].second, (i + 1 < marks.size() ? marks[i + 1].first : c2) - marks[i].first);
    load += c1 - c0;
    read += cRead - c0;
    run += c2 - c1;
    runAll += all2 - all1;
    ++rounds;
    state.SetIterationTime(seconds(t1, t2));
    host.loader().unloadAll();
  }
  state.counters["operations"] = static_cast<double>(operations);
  state.counters["run_s"] = run / rounds;
  // The host plans large pockets ahead on threads of its own while the run goes on: run_s leaves that out.
  state.counters["run_all_threads_s"] = runAll / rounds;
  // Pocket plans computed ahead on other threads during the run, and how many of them the run used.
  state.counters["ahead_plans"] = static_cast<double>(ahead.computed) / rounds;
  state.counters["ahead_used"] = static_cast<double>(ahead.used) / rounds;
  state.counters["load_s"] = load / rounds;
  state.counters["host_read_s"] = read / rounds;
  state.counters["host_read_cpu_all_s"] = readAll / rounds;
  state.counters["host_read_wall_s"] = readWall / rounds;
  state.counters["setup_s"] = (load - read) / rounds;
  state.counters["setup_cpu_all_s"] = setupAll / rounds;
  state.counters["setup_wall_s"] = setupWall / rounds;
  state.counters["raw_read_s"] = raw / rounds;
  state.counters["toolpaths_cpu_s"] = toolpaths / rounds;
  state.counters["toolpaths_wall_s"] = toolpathsWall / rounds;
  state.counters["toolpaths/host_read"] = toolpaths / read;
  // Every thread from the run's start (the load's from the read's) until all work begun ahead is done.
  state.counters["run_all_to_end_s"] = runToEnd / rounds;
  state.counters["whole_all_s"] = wholeAll / rounds;
  state.counters["run/raw"] = runToEnd / raw;
  state.counters["whole/raw"] = wholeAll / raw;
  state.counters["run_thread/raw"] = run / raw;
  state.counters["whole_thread/raw"] = (load + run) / raw;
  std::printf("steps of %s (processor s):\n", fs::path(path).filename().c_str());
  for (const auto& [name, t] : steps) std::printf("  %10.6f  %s\n", t, name.c_str());
}

void BM_FullRun(benchmark::State& state) {
  measure(state, plateFile(static_cast<int>(state.range(0))));
  state.counters["features"] = static_cast<double>(state.range(0));
}

// The real parts: 0 the sample plate, 1 NIST CTC-02, 2 an MFCAD cube.
void BM_FullRunRealPart(benchmark::State& state) {
  static const std::string parts[] = {
      kelvane_test::sample_part("sample_plate.step"),
      kelvane_test::ctc02(),
      kelvane_test::testdata("mfcad/2-2-10-12-13-23.step"),
  };
  const auto& path = parts[state.range(0)];
  if (!fs::exists(path)) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  state.SetLabel(fs::path(path).filename().string());
  measure(state, path);
}

}  // namespace

BENCHMARK(BM_FullRunRealPart)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRun)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
