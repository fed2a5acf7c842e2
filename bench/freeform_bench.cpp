// The full 3D run of freeform_mill as the host loads it from the add-in folder's surfacing package: analysis and
// operations on plates carrying 10, 100 and 1,000 domes whose feet are rounded into the plate, and on the sample
// mould beside the cost of opening the mould's STEP file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "samples/generator/sample_mould.h"
#include "surface3d/freeform_mill.h"
#include "surface3d/surface_survey.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

constexpr double kTop = 20;  // plate thickness, mm

// n spherical domes of radius 8 mm standing 5 mm proud of a plate, 22 mm apart, their feet rounded by 3 mm:
// per dome a sphere face (scallop) and a torus (blend) of the smallest blend radius.
support::Part domesPlate(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  support::PartBuilder part;
  part.box(columns * 22.0 + 8, rows * 22.0 + 8, kTop);
  // One boolean for all domes: they do not touch each other.
  BRep_Builder b;
  TopoDS_Compound domes;
  b.MakeCompound(domes);
  for (int i = 0; i < n; ++i) {
    const double x = 15.0 + (i % columns) * 22.0, y = 15.0 + (i / columns) * 22.0;
    b.Add(domes, BRepPrimAPI_MakeSphere(gp_Pnt(x * 0.1, y * 0.1, (kTop - 3) * 0.1), 0.8).Shape());
  }
  part.fuse(domes);
  part.fillet(3, support::edges::both(support::edges::atHeight(kTop), support::edges::circular()));
  return part.build();
}

// The shared setup host, headless (the add-in folder on its module path, the sample libraries installed), with
// one part open in the active document and an upright setup over its bodies.
struct FreeformHost : support::SetupHost {
  explicit FreeformHost(host::Ptr<sim::SimDocument> doc)
      : SetupHost(support::headless_host_options()), document(std::move(doc)) {
    open(document, support::root_bodies(document));
    pt = setup_->workCoordinateSystem();
    pt.invert();
    vec = pt;
    vec.setTranslation(host::Vector3D::create(0, 0, 0));
    try {
      survey = host_->loader().loadAs<kelvane::SurfaceSurvey>("surfacing.surface_survey");
      mill = host_->loader().loadAs<kelvane::FreeformMill>("surfacing.freeform_mill");
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ~FreeformHost() override {
    survey.reset();
    mill.reset();
  }
  // The run's 3D step as the run makes it: the survey, then the full 3D run with the survey's blacklist and the
  // metric sample library; the operations it made are removed untimed.
  size_t runOnce(benchmark::State* state) {
    survey->survey(setup_, vec, pt);
    kelvane::FreeformRunOptions options;
    options.tool_library_path = "Milling Tools (Metric).json";
    options.external_blacklist = survey->get_survey_blacklist();
    mill->run(std::nullopt, options);
    if (state) state->PauseTiming();
    auto ops = setup_->operations();
    const size_t made = ops->count();
    while (ops->count() > 0) ops->item(ops->count() - 1)->deleteMe();
    if (state) state->ResumeTiming();
    return made;
  }

  host::Ptr<sim::SimDocument> document;
  host::Matrix3D pt, vec;
  host::Ptr<kelvane::SurfaceSurvey> survey;
  host::Ptr<kelvane::FreeformMill> mill;
  std::string error;
};

// Times full runs on the host's part, with its face count and the operations a run makes as counters.
void fullRuns(benchmark::State& state, FreeformHost& h) {
  if (!h.mill) {
    state.SkipWithError(("freeform_mill not loaded: " + h.error).c_str());
    return;
  }
  // The host builds its face boxes, classifiers and ray intersectors on first use; time the 3D run, not them.
  h.runOnce(nullptr);
  size_t operations = 0;
  for (auto _ : state) operations = h.runOnce(&state);
  size_t faces = 0;
  for (size_t i = 0; i < h.setup()->models()->count(); ++i)
    if (auto body = host::cast<host::BRepBody>(h.setup()->models()->item(i))) faces += body->faces().size();
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["operations"] = static_cast<double>(operations);
}

void BM_FullRunOnDomes(benchmark::State& state) {
  FreeformHost h(domesPlate(static_cast<int>(state.range(0))).document);
  fullRuns(state, h);
}
BENCHMARK(BM_FullRunOnDomes)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

const std::string kMould = samples::sampleMouldPath();

void BM_OpenMouldStep(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sim::openStepDocument(kMould));
}
BENCHMARK(BM_OpenMouldStep)->Unit(benchmark::kMillisecond);

void BM_FullRunOnMould(benchmark::State& state) {
  FreeformHost h(sim::openStepDocument(kMould));
  fullRuns(state, h);
}
BENCHMARK(BM_FullRunOnMould)->Unit(benchmark::kMillisecond);

}  // namespace
