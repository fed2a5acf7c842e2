// Opening parts and building their host topology; face, loop and edge queries through the host against the same
// walk in raw OpenCASCADE; repeated ray casts on one body. Parts are plates with N through holes, so the face
// count is about N + 6: sizes of about 100, 1,000 and 10,000 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "tests/support/testdata.h"

namespace {

// A plate with `holes` through holes on a square grid (centimetres), cut in one boolean.
const TopoDS_Shape& plate(int holes) {
  static std::map<int, TopoDS_Shape> cache;
  auto it = cache.find(holes);
  if (it != cache.end()) return it->second;
  int side = static_cast<int>(std::ceil(std::sqrt(holes)));
  double pitch = 1.0, size = side * pitch + 1.0;
  TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(size, size, 2)).Shape();
  TopTools_ListOfShape tools, args;
  for (int i = 0; i < holes; ++i) {
    double x = 1.0 + (i % side) * pitch, y = 1.0 + (i / side) * pitch;
    tools.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp_Dir(0, 0, 1)), 0.3, 4).Shape());
  }
  args.Append(block);
  BRepAlgoAPI_Cut cut;
  cut.SetArguments(args);
  cut.SetTools(tools);
  cut.SetRunParallel(true);
  cut.Build();
  return cache[holes] = cut.Shape();
}

int holesFor(int faces) { return faces - 6; }

void setFaces(benchmark::State& state, const TopoDS_Shape& s) {
  int n = 0;
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) ++n;
  state.counters["faces"] = n;
}

// ---- opening ----------------------------------------------------------------------------------------------------

void BM_BuildHostTopology(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto design = sim::SimDesign::create("Bench");
    auto body = design->addBody(shape);
    benchmark::DoNotOptimize(body->faces().size());
  }
  setFaces(state, shape);
}
BENCHMARK(BM_BuildHostTopology)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Building the tables and every face's loops: what a recogniser's first pass over a part costs.
void BM_BuildHostTopologyWithLoops(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto design = sim::SimDesign::create("Bench");
    auto body = design->addBody(shape);
    size_t n = 0;
    for (const auto& f : body->faces()) n += f->loops().size();
    benchmark::DoNotOptimize(n);
  }
  setFaces(state, shape);
}
BENCHMARK(BM_BuildHostTopologyWithLoops)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenStepFile(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  auto path =
      (std::filesystem::temp_directory_path() / ("kelvane_bench_" + std::to_string(state.range(0)) + ".step")).string();
  sim::writeStep(shape, path, "Bench");
  for (auto _ : state) {
    auto design = sim::readStepDesign(path);
    benchmark::DoNotOptimize(design->rootComponent()->bRepBodies()[0]->faces().size());
  }
  std::filesystem::remove(path);
  setFaces(state, shape);
}
BENCHMARK(BM_OpenStepFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- queries: the same walk both ways ---------------------------------------------------------------------------
// Every face, its loops, each loop's co-edges, each co-edge's edge and the faces on that edge.

void BM_HostFaceLoopEdgeWalk(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  auto design = sim::SimDesign::create("Bench");
  auto body = design->addBody(shape);
  for (const auto& f : body->faces()) f->loops();  // the first pass builds the loops; measured above
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& f : body->faces())
      for (const auto& l : f->loops())
        for (const auto& c : l->coEdges()) n += c->edge()->faces().size();
    benchmark::DoNotOptimize(n);
  }
  setFaces(state, shape);
}
BENCHMARK(BM_HostFaceLoopEdgeWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RawOcctFaceWireEdgeWalk(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  for (auto _ : state) {
    size_t n = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
      for (TopoDS_Iterator w(f.Current()); w.More(); w.Next())
        for (TopoDS_Iterator e(w.Value()); e.More(); e.Next()) n += edgeFaces.FindFromKey(e.Value()).Extent();
    benchmark::DoNotOptimize(n);
  }
  setFaces(state, shape);
}
BENCHMARK(BM_RawOcctFaceWireEdgeWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Every face's surface kind.
void BM_HostSurfaceTypes(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  auto design = sim::SimDesign::create("Bench");
  auto body = design->addBody(shape);
  for (auto _ : state) {
    int n = 0;
    for (const auto& f : body->faces()) n += static_cast<int>(f->geometry()->surfaceType());
    benchmark::DoNotOptimize(n);
  }
  setFaces(state, shape);
}
BENCHMARK(BM_HostSurfaceTypes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RawOcctSurfaceTypes(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    int n = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
      n += static_cast<int>(BRepAdaptor_Surface(TopoDS::Face(f.Current()), false).GetType());
    benchmark::DoNotOptimize(n);
  }
  setFaces(state, shape);
}
BENCHMARK(BM_RawOcctSurfaceTypes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- rays -----------------------------------------------------------------------------------------------------

void BM_RepeatedRayCast(benchmark::State& state) {
  const auto& shape = plate(holesFor(static_cast<int>(state.range(0))));
  auto design = sim::SimDesign::create("Bench");
  auto body = design->addBody(shape);
  for (auto _ : state) {
    auto hits = body->findBRepUsingRay({0.5, 0.5, 5}, {0, 0, -1}, host::BRepEntityTypes::BRepFaceEntityType);
    benchmark::DoNotOptimize(hits->count());
  }
  // Stays 1: the intersector is built on the first cast and kept.
  state.counters["intersector_builds"] = static_cast<sim::SimBody&>(*body).intersectorBuilds();
  setFaces(state, shape);
}
BENCHMARK(BM_RepeatedRayCast)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- points inside faces ---------------------------------------------------------------------------------------

// The first point inside every face of a fresh body, as the run's scans ask it once per face (Arg 0: the sample
// plate read from STEP each time, as the driver opens it). Most faces are answered at the middle of their
// parameter box: on planes and cylinders the host answers without building the kernel's classifier.
void BM_PointOnEveryFace(benchmark::State& state) {
  const bool sample = state.range(0) == 0;
  const TopoDS_Shape shape = sample ? TopoDS_Shape() : plate(holesFor(static_cast<int>(state.range(0))));
  double classifiers = 0, faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto design =
        sample ? sim::readStepDesign(kelvane_test::sample_part("sample_plate.step")) : sim::SimDesign::create("Bench");
    auto body = sample ? design->rootComponent()->bRepBodies().front() : design->addBody(shape);
    state.ResumeTiming();
    for (const auto& f : body->faces()) {
      try {
        benchmark::DoNotOptimize(f->pointOnFace());
      } catch (const host::HostError&) {
      }
    }
    state.PauseTiming();
    classifiers = 0;
    faces = static_cast<double>(body->faces().size());
    for (const auto& f : body->faces())
      classifiers += static_cast<const sim::SimFace&>(*f).simEvaluator()->kernelClassifiers();
    body.reset();
    design.reset();
    state.ResumeTiming();
  }
  state.counters["kernel_classifiers"] = classifiers;
  state.counters["faces"] = faces;
}
BENCHMARK(BM_PointOnEveryFace)->Arg(0)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointOnEveryFace)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
