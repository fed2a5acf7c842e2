// A body's box as a setup asks it: every face's tight box, the costly ones (tori, surfaces of revolution, B-splines)
// measured in steps side by side. The body is built afresh from the part's shape each time (nothing kept), on 1
// thread (each face one kernel call) or more. Time is wall time; `cpu_all_ms` counts the processor time of every
// thread of the process, so work spread to other threads shows.
// Parts: the sample plate (4 tori, 4 revolved curves), the sample mould and CTC-02.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/testdata.h"

namespace {

double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

const std::vector<std::string>& parts() {
  static const std::vector<std::string> p = {kelvane_test::sample_part("sample_plate.step"),
                                             kelvane_test::sample_part("sample_mould.step"), kelvane_test::ctc02()};
  return p;
}

const TopoDS_Shape& shapeOf(size_t part) {
  static std::vector<TopoDS_Shape> shapes(parts().size());
  if (shapes[part].IsNull()) {
    const auto design = sim::readStepDesign(parts()[part]);
    shapes[part] = sim::SimDesign::shapeOf(design->rootComponent()->bRepBodies().front());
  }
  return shapes[part];
}

void BM_BodyBox(benchmark::State& state) {
  const auto part = static_cast<size_t>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  const TopoDS_Shape& shape = shapeOf(part);
  sim::SpeedSettings settings = sim::speed();
  settings.threads.faceBoxes = threads;
  const sim::SpeedScope scope(settings);
  double cpu = 0;
  for (auto _ : state) {
    const auto document = sim::documentFromShape(shape, "Part");
    const auto body = sim::designOf(document)->rootComponent()->bRepBodies().front();
    const double cpu0 = processCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(body->boundingBox());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu += processCpuMs() - cpu0;
  }
  state.counters["cpu_all_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
  state.SetLabel(parts()[part].substr(parts()[part].find_last_of('/') + 1));
}
BENCHMARK(BM_BodyBox)
    ->ArgsProduct({{0, 1, 2}, {1, 8, 15}})
    ->ArgNames({"part", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
