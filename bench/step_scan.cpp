// The scan of a STEP file's text before the kernel parses it, over the largest shared part (CTC-02, 3.4 MB)
// read from the file as a read does: bytes per second, from which the cost on any size follows (it is linear),
// to set against the read itself (build/bin/raw_step_read FILE).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "host/sim/brep/step_scan.h"
#include "tests/support/testdata.h"

namespace {

void BM_ScanCtc02(benchmark::State& state) {
  const int fd = ::open(kelvane_test::ctc02().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("no CTC-02");
  const off_t size = ::lseek(fd, 0, SEEK_END);
  for (auto _ : state) {
    auto problem = sim::stepFileProblem(fd);
    if (problem) state.SkipWithError(problem->c_str());
    benchmark::DoNotOptimize(problem);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  ::close(fd);
}
BENCHMARK(BM_ScanCtc02)->Unit(benchmark::kMillisecond);

}  // namespace
