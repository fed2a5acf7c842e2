// The stock model of a setup: the add-in's own program on the sample mould, NIST CTC-02 and the CTC-04 plate (the
// automatic run, in-process as the driver makes it), then the Z-map of the stock before the program's first rest
// machining operation (its last operation when it has none), swept from nothing by every operation ahead of it, on
// the cells a stepover of 1 mm and of 0.4 mm asks for (0.25 and 0.1 mm, coarser where the stock would need too
// many), and once more when the states before are kept (what a second rest operation costs). Counters: the map's
// cells, the tiles that hold cells of their own, what the map holds in memory, the operations swept and their
// cutting length. Then the program's adaptive roughings computed again (the part's mesh made already), the rest
// roughing's stock with them: their time on every thread and by the clock, and their cutting length. Run by hand:
// build/bin/bench_stock_bench (KELVANE_SIM_REFERENCE=1 for the host on one thread).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "bench/bench_host.h"
#include "core/machining_core.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/setup_stock.h"
#include "host/sim/sim_host.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::simHost;

// A part programmed by the add-in, kept for every benchmark of it.
struct Programmed {
  host::Ptr<sim::SimDocument> doc;
  host::Ptr<host::Setup> setup;
  std::vector<std::shared_ptr<sim::SimOperation>> ops;
};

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
  p.ops = std::dynamic_pointer_cast<sim::SimSetup>(p.setup)->simOperations();
  for (const auto& op : p.ops)
    while (op->isGenerating()) host::doEvents();
  return p;
}

const std::string& partPath(int which) {
  static const std::string parts[] = {kelvane_test::sample_part("sample_mould.step"), kelvane_test::ctc02(),
                                      kelvane_test::testdata("nist/nist_ctc_04_asme1_rd.stp")};
  return parts[which];
}

void BM_StockBeforeAnOperation(benchmark::State& state) {
  const std::string& path = partPath(static_cast<int>(state.range(0)));
  if (!fs::exists(path)) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  state.SetLabel(fs::path(path).filename().string());
  Programmed& p = programmed(path);
  if (p.ops.empty()) {
    state.SkipWithError("no operations");
    return;
  }
  const double stepover = static_cast<double>(state.range(1)) / 10.0;
  const auto grid = sim::stock::gridFor(*std::dynamic_pointer_cast<sim::SimSetup>(p.setup), stepover);
  const bool kept = state.range(2) != 0;
  size_t target = p.ops.size() - 1;
  for (size_t k = 0; k < p.ops.size(); ++k)
    if (sim::stock::readsStock(*p.ops[k])) {
      target = k;
      break;
    }
  if (target == 0) {
    state.SkipWithError("nothing ahead of the operation");
    return;
  }
  std::shared_ptr<const sim::stock::ZMap> map;
  for (auto _ : state) {
    if (!kept)
      sim::stock::forgetKeptStock();
    else
      sim::stock::stockBefore(*p.ops[target - 1], grid);
    const auto t0 = Clock::now();
    map = sim::stock::stockBefore(*p.ops[target], grid);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  double cut = 0;
  for (size_t k = 0; k < target; ++k)
    if (const auto& r = p.ops[k]->toolpathResult()) cut += r->cuttingMm;
  state.counters["cell_mm"] = grid.cellMm;
  state.counters["cells"] = static_cast<double>(grid.nx) * grid.ny;
  state.counters["detailed_tiles"] = map ? static_cast<double>(map->detailedTiles()) : 0;
  const double tiles = std::ceil(grid.nx / 64.0) * std::ceil(grid.ny / 64.0);
  state.counters["tiles"] = tiles;
  // The cells of its detailed tiles and a pointer and a count per tile of its table.
  state.counters["map_mb"] = map ? (static_cast<double>(map->detailedTiles()) * sim::stock::ZMap::kTile *
                                        sim::stock::ZMap::kTile * sizeof(float) +
                                    tiles * 2 * sizeof(void*)) /
                                       1e6
                                 : 0;
  state.counters["operations"] = static_cast<double>(target);
  state.counters["cut_mm"] = cut;
}

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_AdaptiveRoughs(benchmark::State& state) {
  const std::string& path = partPath(static_cast<int>(state.range(0)));
  if (!fs::exists(path)) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  state.SetLabel(fs::path(path).filename().string());
  Programmed& p = programmed(path);
  std::vector<std::shared_ptr<sim::SimOperation>> roughs;
  for (const auto& op : p.ops)
    if (op->state().strategy.name == "adaptive") roughs.push_back(op);
  double cpu = 0, length = 0;
  for (auto _ : state) {
    sim::stock::forgetKeptStock();
    length = 0;
    const double c0 = processCpu();
    const auto t0 = Clock::now();
    for (const auto& op : roughs)
      if (auto r = sim::computeToolpath(*op)) length += r->cuttingMm;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    cpu += processCpu() - c0;
  }
  state.counters["operations"] = static_cast<double>(roughs.size());
  state.counters["cut_mm"] = length;
  state.counters["cpu_all_threads_s"] = cpu / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_AdaptiveRoughs)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Part (0 the mould, 1 CTC-02, 2 CTC-04), stepover in tenths of a millimetre, whether the states before are kept.
BENCHMARK(BM_StockBeforeAnOperation)
    ->ArgsProduct({{0, 1, 2}, {10, 4}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
