// The rough agent's recognisers and its whole driver on plates with 10, 100 and 1,000 islands or open pockets.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <memory>

#include "core/core_module.h"
#include "core/rough/rough.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

// Measures the rough agent on two synthetic plates, one with islands standing in a pocket and one
// with a row of open notches. The scan benchmarks time a single recogniser against a context
// captured when the bench was built. The agent benchmarks time the whole driver, which adds
// operations to the setup on every pass and is therefore held to one iteration. Plates, host and
// core are made before the clock starts.
constexpr double kPitch = 5.0;  // mm between features
constexpr double kTop = 20.0;   // plate thickness, mm

// Takes all its lengths in millimetres and divides by 10 for the kernel; the name gives the unit
// of the result. Boxes fill the grid row by row from the corner (x0, y0), and z0 must lie below
// z1.
TopoDS_Shape boxes_cm(int n, int columns, double size_x, double size_y, double z0, double z1, double x0, double y0) {
  TopoDS_Compound all;
  BRep_Builder builder;
  builder.MakeCompound(all);
  for (int i = 0; i < n; ++i) {
    const double x = x0 + (i % columns) * kPitch, y = y0 + (i / columns) * kPitch;
    builder.Add(all,
                BRepPrimAPI_MakeBox(gp_Pnt(x / 10, y / 10, z0 / 10), size_x / 10, size_y / 10, (z1 - z0) / 10).Shape());
  }
  return all;
}

// A pocket 10 mm deep holding n islands of 2 x 2 mm, 3 mm high, on a grid.
support::Part islands_plate(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  // The pocket reaches 10 mm beyond the grid, and the plate 10 mm beyond the pocket on each side.
  // For 10 islands in 4 columns and 3 rows the pocket is 30 by 25 mm and the plate 50 by 45 mm.
  const double w = columns * kPitch + 10, l = rows * kPitch + 10;
  // The islands are fused after the pocket is cut, as the pocket would otherwise take them away.
  // They start at 16 mm, 6 mm inside the pocket wall, and stand from its floor at 10 mm up to 13
  // mm, 7 mm under the plate's top.
  return support::PartBuilder()
      .box(w + 20, l + 20, kTop)
      .pocket({.x = (w + 20) / 2, .y = (l + 20) / 2, .width = w, .length = l, .depth = 10})
      .fuse(boxes_cm(n, columns, 2, 2, kTop - 10, kTop - 7, 16, 16))
      .build();
}

// n notches 2 mm wide cut 3 mm into the plate's front side and 5 mm down: each floor is walled on three sides.
support::Part notched_plate(int n) {
  // Passing n as the column count keeps every notch in one row along the front. Each box spans y
  // from -1 to 3 mm and z from 15 to 21 mm, so it breaks out through the front and the top. With a
  // 5 mm pitch, 3 mm of wall remains between notches, and 10 notches make a plate 60 mm long.
  return support::PartBuilder()
      .box(n * kPitch + 10, 40, kTop)
      .cut(boxes_cm(n, n, 2, 4, kTop - 5, kTop + 1, 5, -1))
      .build();
}

// The shared setup host, headless, with machining_core built in-process.
class Bench : public support::SetupHost {
 public:
  // The order matters: the part is opened first, then the core is built on the host's folder, and
  // the context is read last because it describes the setup that is open at that moment.
  explicit Bench(const support::Part& part) : SetupHost(support::headless_host_options()) {
    open(part);
    core_ = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", host_->addinDir() + "/machining_core.so", host_->addinDir()});
    context_ = *kelvane::core::rough::_rough_get_cam_context(host::Application::get());
  }
  // Drops the core before the base class takes the host down.
  ~Bench() override { core_.reset(); }
  kelvane::core::MachiningCore& core() { return *core_; }
  const kelvane::core::rough::CamContext& ctx() const { return context_; }
  // Called inside the timed loops, so fetching the collection counts towards each scan's time.
  host::Ptr<host::ObjectCollection> models() const { return context_.setup->models(); }

 private:
  std::unique_ptr<kelvane::core::MachiningCore> core_;
  kelvane::core::rough::CamContext context_;
};

// The counter repeats the number of islands asked for; the scan's result is kept from being
// optimised away but is not compared with it.
void BM_IslandFloorScan(benchmark::State& state) {
  Bench bench(islands_plate(static_cast<int>(state.range(0))));
  const auto& c = bench.ctx();
  for (auto _ : state)
    benchmark::DoNotOptimize(kelvane::core::rough::_rough_scan_island_floors(bench.models(), c.setup_z_axis,
                                                                             c.modelToWcsTransform, c.vectorTransform));
  state.counters["islands"] = static_cast<double>(state.range(0));
}

// Uses the same plate as the island floor scan, so the two times can be set side by side for one
// n.
void BM_OverIslandScan(benchmark::State& state) {
  Bench bench(islands_plate(static_cast<int>(state.range(0))));
  const auto& c = bench.ctx();
  for (auto _ : state)
    benchmark::DoNotOptimize(kelvane::core::rough::_over_island_scan(bench.models(), c.setup_z_axis,
                                                                     c.modelToWcsTransform, c.vectorTransform));
  state.counters["islands"] = static_cast<double>(state.range(0));
}

// Runs on the notched plate, whose floors are open at the front, where the island plate has a
// closed pocket.
void BM_OpenPocketScan(benchmark::State& state) {
  Bench bench(notched_plate(static_cast<int>(state.range(0))));
  const auto& c = bench.ctx();
  for (auto _ : state)
    benchmark::DoNotOptimize(kelvane::core::rough::_rough_scan_open_pockets_new(
        bench.models(), c.setup_z_axis, c.modelToWcsTransform, c.vectorTransform));
  state.counters["open_pockets"] = static_cast<double>(state.range(0));
}

// The whole agent: scans, claims and every roughing operation (each iteration adds a new set).
void BM_RoughAgentIslands(benchmark::State& state) {
  Bench bench(islands_plate(static_cast<int>(state.range(0))));
  for (auto _ : state) kelvane::core::rough::_run_rough_agent_logic(bench.core(), std::nullopt, nullptr, true);
  state.counters["islands"] = static_cast<double>(state.range(0));
}

// The plate grows in length alone, to 5,010 mm at 1,000 notches, while the island plate grows both
// ways.
void BM_RoughAgentOpenPockets(benchmark::State& state) {
  Bench bench(notched_plate(static_cast<int>(state.range(0))));
  for (auto _ : state) kelvane::core::rough::_run_rough_agent_logic(bench.core(), std::nullopt, nullptr, true);
  state.counters["open_pockets"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_IslandFloorScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverIslandScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPocketScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// A single iteration, because a second one would start from a setup already holding the first
// one's operations and would measure a different state.
BENCHMARK(BM_RoughAgentIslands)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoughAgentOpenPockets)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
