// Distances between the edges of one face's loops, as the island and floor scans ask them (every edge of one loop
// against every edge of the others): the kernel's fresh distance query per pair, the host's first answer (each
// edge's vertices and boxes worked out once, then the kernel's own pair distances) and the host's answer to a pair
// asked again. Parts: a plate whose top face holds N round holes and N square pockets' rims.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopTools_ListOfShape.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"

namespace {

TopoDS_Shape plate(int features) {
  const int side = static_cast<int>(std::ceil(std::sqrt(2.0 * features)));
  const double pitch = 2.0, size = side * pitch + 2.0;
  TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(size, size, 3)).Shape();
  TopTools_ListOfShape tools, args;
  for (int i = 0; i < 2 * features; ++i) {
    const double x = 2.0 + (i % side) * pitch, y = 2.0 + (i / side) * pitch;
    if (i % 2 == 0)
      tools.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp_Dir(0, 0, 1)), 0.4, 5).Shape());
    else
      tools.Append(BRepPrimAPI_MakeBox(gp_Pnt(x - 0.5, y - 0.5, 1.5), 1.0, 1.0, 2).Shape());
  }
  args.Append(block);
  BRepAlgoAPI_Cut cut;
  cut.SetArguments(args);
  cut.SetTools(tools);
  cut.Build();
  return cut.Shape();
}

struct Floor {
  host::Ptr<sim::SimDocument> document;
  std::vector<std::pair<host::Ptr<host::BRepEdge>, host::Ptr<host::BRepEdge>>> pairs;
};

// The top face's edge pairs across its loops, on a fresh document (nothing kept yet).
Floor topFloor(const TopoDS_Shape& shape) {
  Floor f;
  f.document = sim::documentFromShape(shape, "Plate");
  auto design = sim::designOf(f.document);
  const auto body = design->rootComponent()->bRepBodies().front();
  host::Ptr<host::BRepFace> top;
  for (const auto& face : body->faces())
    if (!top || face->loops().size() > top->loops().size()) top = face;
  const auto& loops = top->loops();
  for (size_t a = 0; a < loops.size(); ++a)
    for (size_t b = 0; b < loops.size(); ++b)
      if (a != b)
        for (const auto& ea : loops[a]->edges())
          for (const auto& eb : loops[b]->edges()) f.pairs.emplace_back(ea, eb);
  return f;
}

void BM_KernelEdgeDistance(benchmark::State& state) {
  const Floor f = topFloor(plate(static_cast<int>(state.range(0))));
  for (auto _ : state)
    for (const auto& [a, b] : f.pairs) {
      BRepExtrema_DistShapeShape d(sim::SimDesign::shapeOf(a), sim::SimDesign::shapeOf(b));
      benchmark::DoNotOptimize(d.Value());
    }
  state.counters["pairs"] = static_cast<double>(f.pairs.size());
}
BENCHMARK(BM_KernelEdgeDistance)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_HostEdgeDistanceFirstAsk(benchmark::State& state) {
  const TopoDS_Shape shape = plate(static_cast<int>(state.range(0)));
  sim::installSimMeasureManager();
  auto measure = host::measureManager();
  size_t pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Floor f = topFloor(shape);
    pairs = f.pairs.size();
    state.ResumeTiming();
    for (const auto& [a, b] : f.pairs) benchmark::DoNotOptimize(measure->measureMinimumDistance(a, b)->value());
    state.PauseTiming();
    f = {};
    state.ResumeTiming();
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_HostEdgeDistanceFirstAsk)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_HostEdgeDistanceAskedAgain(benchmark::State& state) {
  const Floor f = topFloor(plate(static_cast<int>(state.range(0))));
  sim::installSimMeasureManager();
  auto measure = host::measureManager();
  for (const auto& [a, b] : f.pairs) measure->measureMinimumDistance(a, b);
  for (auto _ : state)
    for (const auto& [a, b] : f.pairs) benchmark::DoNotOptimize(measure->measureMinimumDistance(a, b)->value());
  state.counters["pairs"] = static_cast<double>(f.pairs.size());
}
BENCHMARK(BM_HostEdgeDistanceAskedAgain)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
