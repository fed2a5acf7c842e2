// Hole recognition and hole operation creation on plates of 10, 100 and 1,000 holes of mixed kinds: through
// and blind drilled holes, counterbores, modelled M6/M8/M10 tapping holes, M16 and bore-sized holes.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <cmath>

#include "tests/unit/holes/hole_host.h"

namespace {

using namespace kelvane::core::holes;

// Cuts a grid plate with seven hole cases in rotation and times two stages on it. Recognition runs
// the drilling and the boring analysis over the same models, with a context fetched beforehand.
// Creation programs the holes from a fixed tool library, with a new setup made off the clock for
// each pass. The widest cutter is 22 mm, so the pitch leaves at least 8 mm of wall between
// neighbours.
constexpr double kPitchMm = 30, kThicknessMm = 20;

// A cylinder cut tool in centimetres from `top_mm` down by `depth_mm` (0: through), 1 mm clear above.
TopoDS_Shape cutter(double x, double y, double dia, double depth_mm) {
  // A 12 mm blind hole has its floor at 8 mm and a cylinder 13 mm tall, ending at 21 mm. A through
  // hole starts 1 mm under the plate, so that it breaks out cleanly.
  const double bottom = depth_mm > 0 ? kThicknessMm - depth_mm : -1;
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x / 10, y / 10, bottom / 10), gp_Dir(0, 0, 1)), dia / 20,
                                  (kThicknessMm + 1 - bottom) / 10)
      .Shape();
}

support::Part plate(int holes) {
  const int cols = static_cast<int>(std::ceil(std::sqrt(holes)));
  // Rounds up so that a part-filled last row still has plate under it: 10 holes in 4 columns need
  // 3 rows, a plate of 120 by 90 mm.
  const int rows = (holes + cols - 1) / cols;
  BRep_Builder bb;
  TopoDS_Compound tools;
  bb.MakeCompound(tools);
  for (int i = 0; i < holes; ++i) {
    const double x = kPitchMm * (i % cols + 0.5), y = kPitchMm * (i / cols + 0.5);
    switch (i % 7) {
      case 0:
        bb.Add(tools, cutter(x, y, 6.6, 0));
        break;  // clearance hole
      case 1:
        bb.Add(tools, cutter(x, y, 5.0, 12));
        break;  // blind hole
      case 2:   // counterbore
        bb.Add(tools, cutter(x, y, 6.6, 0));
        // Shares its axis with the through hole and stops at 13.6 mm, which leaves the step
        // between the two diameters.
        bb.Add(tools, cutter(x, y, 11, 6.4));
        break;
      case 3:
        bb.Add(tools, cutter(x, y, 5.035, 0));
        break;  // M6
      case 4:
        bb.Add(tools, cutter(x, y, 6.83, 14));
        break;  // M8 blind
      case 5:
        bb.Add(tools, cutter(x, y, 8.526, 0));
        break;  // M10
      default:
        // Only remainder 6 lands here, and because 7 is odd those indices alternate between even
        // and odd: 6 gives 22 mm, 13 gives 14.023 mm, 20 gives 22 mm again. A plate of 10 holes
        // therefore has one bore and no M16 hole.
        bb.Add(tools, cutter(x, y, i % 2 ? 14.023 : 22, 0));
        break;  // M16 or a bore
    }
  }
  return support::PartBuilder().box(cols * kPitchMm, rows * kPitchMm, kThicknessMm).cut(tools).build();
}

const std::vector<holes_test::ToolSpec>& library() {
  // Filled on the first call; later calls return the same list.
  static const std::vector<holes_test::ToolSpec> tools = [] {
    std::vector<holes_test::ToolSpec> t;
    for (double d : {3.0, 5.0, 6.0, 6.5, 6.8, 8.0, 8.5, 10.0, 11.0, 14.0}) t.push_back({.type = "drill", .dc_mm = d});
    for (double d : {6.0, 10.0, 16.0, 20.0, 30.0}) t.push_back({.type = "spot drill", .dc_mm = d});
    for (double d : {6.0, 10.0, 16.0}) t.push_back({.type = "flat end mill", .dc_mm = d, .flutes = 3});
    t.push_back({.type = "tap right hand", .dc_mm = 6, .pitch_mm = 1.0});
    t.push_back({.type = "tap right hand", .dc_mm = 8, .pitch_mm = 1.25});
    t.push_back({.type = "tap right hand", .dc_mm = 10, .pitch_mm = 1.5});
    t.push_back({.type = "thread mill", .dc_mm = 8, .pitch_mm = 2.5});
    return t;
  }();
  return tools;
}

void BM_HoleRecognition(benchmark::State& state) {
  holes_test::HoleHost h;
  h.setUp(plate(static_cast<int>(state.range(0))));
  auto ctx = kelvane::core::_get_cam_context();
  size_t found = 0;
  for (auto _ : state) {
    auto records = _drill_analyze_all_holes(h.setup()->models(), ctx->setup_z_axis, ctx->modelToWcsTransform);
    auto segments = _bore_analyze_all_holes(h.setup()->models(), ctx->setup_z_axis, ctx->modelToWcsTransform);
    // The counter takes the last pass's drilling records, with a null result counted as 0. The
    // boring segments do not enter it.
    found = records ? records->size() : 0;
    benchmark::DoNotOptimize(segments);
  }
  state.counters["holes"] = static_cast<double>(found);
}

// Every hole family, in the run's order, into a fresh setup each time.
void BM_HoleOperations(benchmark::State& state) {
  holes_test::HoleHost h;
  auto part = plate(static_cast<int>(state.range(0)));
  h.setUp(part);
  h.useTools(library());
  size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Reuses the part cut before the loop, so a pass repeats the setup but not the boolean cut.
    h.setUp(part);
    state.ResumeTiming();
    made = holes_test::programHoles(h)->count();
  }
  state.counters["operations"] = static_cast<double>(made);
}

BENCHMARK(BM_HoleRecognition)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoleOperations)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
