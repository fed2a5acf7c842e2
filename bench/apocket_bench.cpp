// The special-pocket modules as the host loads them, on plates with 4 and 16 pockets whose floor edges are
// rounded: the survey of every up-facing floor (two layers of neighbours per floor; the floors share one height,
// so they merge into one special pocket) and the builder's three operations for it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "special_pockets/apocket_builder.h"
#include "special_pockets/apocket_survey.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

// n pockets of 16 x 12 mm, 6 mm deep with 3 mm corners, on a grid 24 mm apart; floor edges rounded 1 mm.
support::Part pockets_plate(int n) {
  const int columns = static_cast<int>(std::ceil(std::sqrt(n)));
  const int rows = (n + columns - 1) / columns;
  support::PartBuilder part;
  part.box(columns * 24.0 + 8, rows * 24.0 + 8, 20);
  for (int i = 0; i < n; ++i)
    part.pocket({.x = 16.0 + (i % columns) * 24.0,
                 .y = 16.0 + (i / columns) * 24.0,
                 .width = 16,
                 .length = 12,
                 .depth = 6,
                 .cornerRadius = 3});
  part.fillet(1, support::edges::atHeight(14));
  return part.build();
}

struct PocketHost : support::SetupHost {
  explicit PocketHost(int pockets) : SetupHost(support::headless_host_options()) {
    open(pockets_plate(pockets));
    pt = setup_->workCoordinateSystem();
    pt.invert();
    vec = pt;
    vec.setTranslation(host::Vector3D::create(0, 0, 0));
    for (const auto& f : part_.body->faces()) {
      host::Vector3D n;
      if (f->geometry()->surfaceType() == host::SurfaceTypes::PlaneSurfaceType &&
          f->evaluator()->getNormalAtPoint(f->pointOnFace(), n) && n.z > 0.999 && f->boundingBox()->maxPoint().z < 1.9)
        floors.push_back(f);
    }
    survey = host_->loader().loadAs<kelvane::ApocketSurvey>("pocketing.apocket_survey");
    builder = host_->loader().loadAs<kelvane::ApocketBuilder>("pocketing.apocket_builder");
    // The host builds its adjacency tables on first use; time the survey, not them.
    survey->survey_apockets(setup_, floors, vec, pt);
  }
  ~PocketHost() override {
    survey.reset();
    builder.reset();
  }

  host::Matrix3D pt, vec;
  std::vector<host::Ptr<host::BRepFace>> floors;
  host::Ptr<kelvane::ApocketSurvey> survey;
  host::Ptr<kelvane::ApocketBuilder> builder;
};

void BM_Survey(benchmark::State& state) {
  PocketHost h(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(h.survey->survey_apockets(h.setup(), h.floors, h.vec, h.pt));
}
BENCHMARK(BM_Survey)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SurveyAndBuild(benchmark::State& state) {
  PocketHost h(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    h.survey->survey_apockets(h.setup(), h.floors, h.vec, h.pt);
    benchmark::DoNotOptimize(h.builder->run_apocket_operations(h.setup(), h.cam(), h.vec, h.pt));
    state.PauseTiming();
    auto ops = h.setup()->operations();
    while (ops->count() > 0) ops->item(ops->count() - 1)->deleteMe();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SurveyAndBuild)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
