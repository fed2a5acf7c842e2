// The host's 3D finishing toolpaths (parallel, contour, scallop, blend) of the add-in's own program: the sample
// mould and the three free-form parts of the shared test data, programmed in-process as the driver does, then
// every 3D finishing operation computed again on the models' mesh the program made, set against a raw STEP read of
// the same file in this process (what the whole must stay within three times of). Counters: the operations, their
// cutting length, and the machined area over the stepover (what the work grows with) with the time per metre of
// it. Then one operation with its stepover halved and halved again: the time per metre of area ÷ stepover should
// stay flat. Run by hand: build/bin/bench_surface_bench (KELVANE_SIM_REFERENCE=1 for the host on one thread).
#include <benchmark/benchmark.h>

#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>

#include "bench/bench_host.h"
#include "core/machining_core.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/setup_stock.h"
#include "host/sim/sim_host.h"
#include "host/sim/toolpaths/toolpath_plan.h"
#include "host/sim/toolpaths/toolpath_surface.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::simHost;

struct Programmed {
  host::Ptr<sim::SimDocument> doc;
  host::Ptr<host::Setup> setup;
  std::vector<std::shared_ptr<sim::SimOperation>> surfaces;  // the 3D finishing operations
};

bool finishing3d(const sim::SimOperation& op) {
  const std::string& s = op.state().strategy.name;
  return s == "parallel" || s == "contour3d" || s == "scallop" || s == "blend";
}

Programmed& programmed(const std::string& path) {
  static std::map<std::string, Programmed> parts;
  auto [it, fresh] = parts.try_emplace(path);
  Programmed& p = it->second;
  if (!fresh) return p;
  sim::SimHost& host = simHost();
  p.doc = sim::openStepDocument(path);
  sim::activate(host.app(), p.doc);
  host::Entities bodies;
  for (const auto& b : sim::designOf(p.doc)->rootComponent()->bRepBodies()) bodies.push_back(b);
  p.setup = sim::addSetup(sim::camOf(p.doc), bodies);
  auto core = host::loader().loadAs<kelvane::core::MachiningCoreApi>("machining_core");
  kelvane::core::RunRequest request;
  request.tool_library_path = "Orrimax Tools Library.json";
  core->run(request);
  for (const auto& op : std::dynamic_pointer_cast<sim::SimSetup>(p.setup)->simOperations()) {
    while (op->isGenerating()) host::doEvents();
    if (finishing3d(*op)) p.surfaces.push_back(op);
  }
  return p;
}

const std::string& partPath(int which) {
  static const std::string parts[] = {
      kelvane_test::sample_part("sample_mould.step"), kelvane_test::testdata("freeform/schenkel_catia.stp"),
      kelvane_test::testdata("freeform/cornetta_core.stp"), kelvane_test::testdata("freeform/r103_lever.stp")};
  return parts[which];
}

// The area an operation machines over its stepover, mm (its machined faces, or every face of the models).
double areaOverStepover(const sim::SimOperation& op) {
  auto setup = op.state().setup.lock();
  if (!setup) return 0;
  const auto job = sim::toolpath::readSurfaceJob(sim::toolpath::OpContext(op, *setup));
  if (!job || !(job->stepoverMm > 0)) return 0;
  double mm2 = 0;
  if (job->wholeModel) {
    for (const auto& body : job->bodies)
      for (const auto& f : body->faces()) mm2 += f->area() * 100.0;
  } else {
    for (const auto& f : job->machined) mm2 += f->area() * 100.0;
  }
  return mm2 / job->stepoverMm;
}

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_RawStepRead(benchmark::State& state) {
  const std::string& path = partPath(static_cast<int>(state.range(0)));
  state.SetLabel(fs::path(path).filename().string());
  for (auto _ : state) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
      state.SkipWithError(("cannot read " + path).c_str());
      return;
    }
    reader.TransferRoots();
    benchmark::DoNotOptimize(reader.OneShape());
  }
}
BENCHMARK(BM_RawStepRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SurfaceToolpaths(benchmark::State& state) {
  const std::string& path = partPath(static_cast<int>(state.range(0)));
  if (!fs::exists(path)) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  state.SetLabel(fs::path(path).filename().string());
  Programmed& p = programmed(path);
  double length = 0, cpu = 0, work = 0, seconds = 0;
  std::map<std::string, double> byStrategy;  // seconds of each strategy's operations
  for (const auto& op : p.surfaces) work += areaOverStepover(*op);
  for (auto _ : state) {
    sim::stock::forgetKeptStock();
    length = 0;
    const double c0 = processCpu();
    const auto t0 = Clock::now();
    for (const auto& op : p.surfaces) {
      const auto t1 = Clock::now();
      if (auto r = sim::computeToolpath(*op)) length += r->cuttingMm;
      byStrategy[op->state().strategy.name] += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
    cpu += processCpu() - c0;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["operations"] = static_cast<double>(p.surfaces.size());
  state.counters["cut_mm"] = length;
  state.counters["area_per_stepover_m"] = work / 1000.0;
  state.counters["cpu_all_threads_s"] = cpu / iterations;
  state.counters["s_per_m"] = work > 0 ? seconds / iterations / (work / 1000.0) : 0;
  for (const auto& [strategy, t] : byStrategy) state.counters[strategy + "_s"] = t / iterations;
}
BENCHMARK(BM_SurfaceToolpaths)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mould's operation with the most area over stepover, its stepover divided by 1, 2 and 4.
void BM_SurfaceStepover(benchmark::State& state) {
  Programmed& p = programmed(partPath(0));
  std::shared_ptr<sim::SimOperation> op;
  double most = 0;
  for (const auto& o : p.surfaces)
    if (const double w = areaOverStepover(*o); w > most && o->parameters()->itemByName("stepover")) most = w, op = o;
  if (!op) {
    state.SkipWithError("no 3D finishing operation with a stepover");
    return;
  }
  state.SetLabel(op->name());
  auto param = op->parameters()->itemByName("stepover");
  const std::string was = param->expression();
  const int divide = static_cast<int>(state.range(0));
  param->setExpression("(" + was + ") / " + std::to_string(divide));
  const double work = areaOverStepover(*op);
  double length = 0, seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (auto r = sim::computeToolpath(*op)) length = r->cuttingMm;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    seconds += s;
  }
  param->setExpression(was);
  state.counters["cut_mm"] = length;
  state.counters["area_per_stepover_m"] = work / 1000.0;
  state.counters["s_per_m"] = work > 0 ? seconds / static_cast<double>(state.iterations()) / (work / 1000.0) : 0;
}
BENCHMARK(BM_SurfaceStepover)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
