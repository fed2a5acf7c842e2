// The full 3D run (surface analysis and every 3D operation) as the host loads freeform_mill, on plates with 10,
// 100 and 1,000 domes, and on the sample mould next to the opening of its STEP file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "host/sim/brep_document.h"
#include "host/sim/cam_product.h"
#include "host/sim/cam_tools.h"
#include "host/sim/sim_host.h"
#include "surface3d/freeform_mill.h"
#include "surface3d/surface_survey.h"
#include "tests/support/part_builder.h"

namespace {

// n half domes of 8 mm on a plate, on a grid 12 mm apart: each dome is a sphere face standing on the top.
host::Ptr<sim::SimDocument> domes_plate(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  support::PartBuilder part;
  part.box(columns * 12.0 + 8, rows * 12.0 + 8, 10);
  for (int i = 0; i < n; ++i) part.sphere(10.0 + (i % columns) * 12.0, 10.0 + (i / columns) * 12.0, 10, 8);
  return part.build().document;
}

struct MillHost {
  explicit MillHost(const host::Ptr<sim::SimDocument>& document) : document(document) {
    sim::SimHostOptions options;
    options.userInterface = false;
    host = std::make_unique<sim::SimHost>(options);
    host->loader().appendPath(host->addinDir());
    sim::installSampleLibraries(host->appData());
    sim::activate(host->app(), document);
    cam = sim::camOf(document);
    host::Entities models;
    for (const auto& b : sim::designOf(document)->allBodiesInRoot()) models.push_back(b);
    setup = sim::addSetup(cam, models);
    pt = setup->workCoordinateSystem();
    pt.invert();
    vec = pt;
    vec.setTranslation(host::Vector3D::create(0, 0, 0));
    survey = host->loader().loadAs<SurfaceSurvey>("surfacing.surface_survey");
    mill = host->loader().loadAs<FreeformMill>("surfacing.freeform_mill");
    // The host builds its face boxes, classifiers and ray intersectors on first use; time the 3D run, not them.
    run();
    clear();
  }
  ~MillHost() {
    survey.reset();
    mill.reset();
    setup.reset();
    cam.reset();
    host->loader().unloadAll();
  }
  // The run's 3D step: the survey, then the full run with its blacklist.
  size_t run() {
    survey->survey(setup, vec, pt);
    FreeformRunOptions options;
    options.tool_library_path = "Orrimax Tools Library.json";
    options.external_blacklist = survey->get_survey_blacklist();
    mill->run(std::nullopt, options);
    return setup->allOperations()->count();
  }
  void clear() {
    const auto ops = setup->allOperations();
    for (const auto& item : ops->items())
      if (auto op = host::cast<host::OperationBase>(item)) op->deleteMe();
  }

  host::Ptr<sim::SimDocument> document;
  std::unique_ptr<sim::SimHost> host;
  std::shared_ptr<sim::SimCAM> cam;
  host::Ptr<host::Setup> setup;
  host::Matrix3D pt, vec;
  host::Ptr<SurfaceSurvey> survey;
  host::Ptr<FreeformMill> mill;
};

const host::Ptr<sim::SimDocument>& plate_of(int n) {
  static std::map<int, host::Ptr<sim::SimDocument>> plates;
  auto& doc = plates[n];
  if (!doc) doc = domes_plate(n);
  return doc;
}

void BM_Full3dRunDomes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MillHost h(plate_of(n));
  size_t ops = 0;
  for (auto _ : state) {
    ops = h.run();
    state.PauseTiming();
    h.clear();
    state.ResumeTiming();
  }
  state.counters["domes"] = n;
  state.counters["faces"] = static_cast<double>(sim::designOf(h.document)->allBodiesInRoot()[0]->faces().size());
  state.counters["operations"] = static_cast<double>(ops);
}
BENCHMARK(BM_Full3dRunDomes)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

const std::string kMould = std::string(KELVANE_SOURCE_DIR) + "/samples/parts/sample_mould.step";

void BM_OpenMouldStep(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sim::openStepDocument(kMould));
}
BENCHMARK(BM_OpenMouldStep)->Unit(benchmark::kMillisecond);

void BM_Full3dRunMould(benchmark::State& state) {
  MillHost h(sim::openStepDocument(kMould));
  size_t ops = 0;
  for (auto _ : state) {
    ops = h.run();
    state.PauseTiming();
    h.clear();
    state.ResumeTiming();
  }
  state.counters["operations"] = static_cast<double>(ops);
}
BENCHMARK(BM_Full3dRunMould)->Unit(benchmark::kMillisecond);

}  // namespace
