// The island and finish agents on plates with 10 and 100 round bosses standing on the plate's top: the island
// scan (every island is measured against every other loop of its floor) and both agents whole.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/core_module.h"
#include "core/finish/finish.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

// n bosses of 4 mm, 3 mm high, 8 mm apart on a grid, on a plate 10 mm thick.
support::Part bosses_plate(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  support::PartBuilder part;
  part.box(columns * 8.0 + 12, rows * 8.0 + 12, 10);
  for (int i = 0; i < n; ++i)
    part.boss({.x = 10.0 + (i % columns) * 8.0, .y = 10.0 + (i / columns) * 8.0, .diameter = 4, .height = 3});
  return part.build();
}

// The shared setup host without a user interface, the part in an active setup, machining_core built in-process.
struct FinishHost : support::SetupHost {
  explicit FinishHost(int bosses) : SetupHost(support::headless_host_options()) {
    open(bosses_plate(bosses));
    core = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", host_->addinDir() + "/machining_core.so", host_->addinDir()});
    context = *kelvane::core::finish::_island_get_cam_context(host::Application::get());
  }
  ~FinishHost() override { core.reset(); }

  std::unique_ptr<kelvane::core::MachiningCore> core;
  kelvane::core::finish::CamContext context;
};

void BM_IslandScan(benchmark::State& state) {
  FinishHost h(static_cast<int>(state.range(0)));
  const auto& c = h.context;
  for (auto _ : state)
    benchmark::DoNotOptimize(kelvane::core::finish::_island_scan_islands(c.setup->models(), c.setup_z_axis,
                                                                         c.modelToWcsTransform, c.vectorTransform));
  state.counters["islands"] = static_cast<double>(state.range(0));
}

// Each iteration adds another set of operations to the setup.
void BM_IslandAgent(benchmark::State& state) {
  FinishHost h(static_cast<int>(state.range(0)));
  for (auto _ : state) kelvane::core::finish::run_island_agent(*h.core);
  state.counters["islands"] = static_cast<double>(state.range(0));
}

void BM_FinishAgent(benchmark::State& state) {
  FinishHost h(static_cast<int>(state.range(0)));
  for (auto _ : state) kelvane::core::finish::run_finish_agent(*h.core, std::nullopt, true);
  state.counters["islands"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_IslandScan)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IslandAgent)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FinishAgent)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
