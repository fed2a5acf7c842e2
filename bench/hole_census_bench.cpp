// The Hole Searcher's analysis and report on plates of 10, 100 and 1,000 holes: plain holes, counterbores and
// modelled M6 cores, cut in one pass.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

#include "commands/hole_census/hole_census_module.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

// Times the path from a CAM context to finished report text on a near-square grid of holes. All
// cuts go into one compound and the part is opened in a bare host before the timed loop, so
// modelling stays out of the result. Each iteration fetches the context afresh, analyses the
// setup's models and formats the records.
constexpr double kPitchMm = 25, kThicknessMm = 15;

// A cylinder in centimetres from `depth_mm` below the top (0: through) up to 1 mm above it.
TopoDS_Shape bore(double x_mm, double y_mm, double diameter_mm, double depth_mm) {
  // Heights count up from the plate's underside. A through hole runs from -1 to 16 mm, while a 6.4
  // mm counterbore starts at 8.6 mm. The overshoot keeps the tool's end faces from coinciding with
  // the plate's own.
  const double bottom = depth_mm > 0 ? kThicknessMm - depth_mm : -1;
  // Dividing by 20 turns a diameter in millimetres into a radius in centimetres: 6.6 mm gives 0.33
  // cm.
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x_mm / 10, y_mm / 10, bottom / 10), gp_Dir(0, 0, 1)), diameter_mm / 20,
                                  (kThicknessMm + 1 - bottom) / 10)
      .Shape();
}

void BM_HoleReport(benchmark::State& state) {
  const int holes = static_cast<int>(state.range(0));
  const int cols = static_cast<int>(std::ceil(std::sqrt(holes)));
  BRep_Builder builder;
  TopoDS_Compound cuts;
  builder.MakeCompound(cuts);
  for (int i = 0; i < holes; ++i) {
    // Holes sit at cell centres: with 10 holes in 4 columns, hole 5 falls in column 1, row 1, at
    // 37.5 mm both ways.
    const double x = kPitchMm * (i % cols + 0.5), y = kPitchMm * (i / cols + 0.5);
    if (i % 3 == 0) builder.Add(cuts, bore(x, y, 6.6, 0));
    if (i % 3 == 1) {
      builder.Add(cuts, bore(x, y, 6.6, 0));
      builder.Add(cuts, bore(x, y, 11, 6.4));
    }
    if (i % 3 == 2) builder.Add(cuts, bore(x, y, 5.035, 10));
  }
  support::SetupHost rig(support::bare_host_options());
  rig.open(support::PartBuilder()
               .box(cols * kPitchMm, ((holes + cols - 1) / cols) * kPitchMm, kThicknessMm)
               .cut(cuts)
               .build());
  auto& host = rig.host();
  const auto& part = rig.part();
  // Built once ahead of the loop, so the timing covers the table's use and not its making.
  const auto table = kelvane::hole_census::thread_ranges();
  for (auto _ : state) {
    auto context = kelvane::hole_census::get_cam_context(host.application()).context;
    auto records =
        kelvane::hole_census::analyze_all_holes(context->setup, context->setup->models(), context->setup_z_axis,
                                                context->modelToWcsTransform, context->ui, table);
    benchmark::DoNotOptimize(kelvane::hole_census::get_hole_report_string(*records, context->setup->name()));
  }
  state.counters["holes"] = holes;
  state.counters["faces"] = static_cast<double>(part.body->faces().size());
}
BENCHMARK(BM_HoleReport)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
