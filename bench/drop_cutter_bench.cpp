// The drop-cutter on the sample mould: meshing its setup's models at two deflections, and drops of a ball, a flat and a
// bull-nose end mill over a grid of points across the part, with the triangles each drop tested (the grid's measure)
// beside what testing every triangle costs. Run by hand: build/bin/bench_drop_cutter_bench.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/toolpaths/drop_cutter.h"
#include "samples/generator/sample_mould.h"
#include "tests/support/setup_host.h"

namespace {

using sim::cutter::Cutter;
using sim::cutter::PartMesh;

// The mould open in a headless host with an upright setup over it; never torn down.
struct MouldHost : support::SetupHost {
  MouldHost() : SetupHost(support::headless_library_host_options()) {
    auto document = sim::openStepDocument(samples::sampleMouldPath());
    open(document, support::root_bodies(document));
  }
  const sim::SimSetup& simSetup() const { return *std::dynamic_pointer_cast<sim::SimSetup>(setup_); }
};

MouldHost& mould() {
  static MouldHost* h = new MouldHost();
  return *h;
}

// At a chordal deflection of range(0) micrometres: the finest mesh, and the one an operation at 0.1 mm drops on.
void BM_MeshMould(benchmark::State& state) {
  auto& h = mould();
  const double deflection = static_cast<double>(state.range(0)) / 1000;
  size_t triangles = 0;
  // Once: the mesh is kept for every later caller.
  for (auto _ : state) triangles = PartMesh::ofSetup(h.simSetup(), deflection)->triangles().size();
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_MeshMould)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

const Cutter kCutters[] = {Cutter::ball(4), Cutter::ball(12), Cutter::flat(10), Cutter::bullNose(10, 1)};

// Drops on a grid of 0.5 mm over the whole mould, per cutter.
void BM_DropsOverMould(benchmark::State& state) {
  auto mesh = PartMesh::ofSetup(mould().simSetup());
  const Cutter c = kCutters[state.range(0)];
  const auto& box = mesh->bounds();
  constexpr double kStep = 0.5;
  size_t drops = 0;
  PartMesh::countTests(true);
  for (auto _ : state) {
    drops = 0;
    for (double y = box.min.y; y <= box.max.y; y += kStep)
      for (double x = box.min.x; x <= box.max.x; x += kStep) {
        benchmark::DoNotOptimize(mesh->drop(c, x, y));
        ++drops;
      }
  }
  const double tests = static_cast<double>(PartMesh::testsCounted()) / static_cast<double>(state.iterations());
  PartMesh::countTests(false);
  state.counters["drops"] = static_cast<double>(drops);
  state.counters["triangles_per_drop"] = tests / static_cast<double>(drops);
  state.counters["triangles"] = static_cast<double>(mesh->triangles().size());
  state.SetItemsProcessed(static_cast<int64_t>(drops) * state.iterations());
}
BENCHMARK(BM_DropsOverMould)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What the grid saves: one drop testing every triangle of the mesh.
void BM_DropTestingEveryTriangle(benchmark::State& state) {
  auto mesh = PartMesh::ofSetup(mould().simSetup());
  const Cutter c = Cutter::ball(12);
  const auto& box = mesh->bounds();
  const double x = 0.5 * (box.min.x + box.max.x), y = 0.5 * (box.min.y + box.max.y);
  for (auto _ : state) {
    double best = -1e300;
    for (const auto& t : mesh->triangles()) best = std::max(best, sim::cutter::dropOnTriangle(c, x, y, t));
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_DropTestingEveryTriangle)->Unit(benchmark::kMillisecond);

}  // namespace
