// The simulated host's 2.5D toolpath generation: plates with 10, 100 and 1,000 pockets (one 2D pocket and one
// 2D contour over all of them), and CTC-02, whose STEP load is the yardstick for the generation of a program on
// it (here a program of its own; bench_full_run times the run's program, its toolpaths_* counters). Run by hand:
// build/bin/bench_toolpath_bench.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <map>

#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "host/sim/toolpaths/toolpath.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"
#include "tests/support/testdata.h"

namespace {

constexpr double kPitch = 2.0;  // cm between pocket centres
constexpr double kSide = 1.2;   // cm, square pockets

// One shared setup host for the whole program, never torn down: headless, the sample libraries alone.
sim::SimHost& simHost() {
  static support::SetupHost* rig = new support::SetupHost(support::headless_library_host_options());
  return rig->host();
}

host::Ptr<host::Tool> mill(double mm) {
  auto lib = host::CAMManager::get()->libraryManager()->toolLibraries()->toolLibraryAtURL(
      host::URL::create("toollibraryroot://Local/Orrimax Tools Library.json"));
  auto q = lib->createQuery();
  q->criteria()->add("tool_type", host::ValueInput::createByString("flat end mill"));
  q->criteria()->add("tool_diameter", host::ValueInput::createByReal(mm / 10.0));
  return q->execute().front()->tool();
}

// A 3 cm plate with n square pockets 0.5 cm deep cut in one boolean.
support::Part plate(int n) {
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double size = perRow * kPitch + kPitch;
  TopoDS_Compound tools;
  BRep_Builder b;
  b.MakeCompound(tools);
  for (int i = 0; i < n; ++i) {
    const double x = kPitch + (i % perRow) * kPitch - kSide / 2, y = kPitch + (i / perRow) * kPitch - kSide / 2;
    b.Add(tools, BRepPrimAPI_MakeBox(gp_Pnt(x, y, 2.5), kSide, kSide, 0.6).Shape());
  }
  return support::PartBuilder().box(size * 10, size * 10, 30).cut(tools).build();
}

std::vector<host::Ptr<host::BRepFace>> floorsAt(const host::Ptr<host::BRepBody>& body, double zCm) {
  std::vector<host::Ptr<host::BRepFace>> out;
  for (const auto& f : body->faces()) {
    auto box = f->boundingBox();
    if (f->geometry()->surfaceType() == host::SurfaceTypes::PlaneSurfaceType &&
        std::abs(box->maxPoint().z - zCm) < 1e-6 && std::abs(box->minPoint().z - zCm) < 1e-6)
      out.push_back(f);
  }
  return out;
}

// One operation of the strategy over the faces: pocket selections, or face contours inside them.
std::shared_ptr<sim::SimOperation> operationOn(const host::Ptr<host::Setup>& setup, const std::string& strategy,
                                               const std::vector<host::Ptr<host::BRepFace>>& faces, double toolMm) {
  auto in = setup->operations()->createInput(strategy);
  in->setTool(mill(toolMm));
  const bool pocket = strategy == "pocket2d";
  auto value = host::cast<host::CadContours2dParameterValue>(
      in->parameters()->itemByName(pocket ? "pockets" : "contours")->value());
  auto sel = value->getCurveSelections();
  for (const auto& f : faces) {
    if (pocket) {
      sel->createNewPocketSelection()->setInputGeometry({f});
    } else {
      auto c = sel->createNewFaceContourSelection();
      c->setInputGeometry({f});
      c->setLoopType(host::LoopTypes::OnlyOutsideLoops);
      c->setSideType(host::SideTypes::AlwaysInsideSideType);
    }
  }
  value->applyCurveSelections(sel);
  return std::dynamic_pointer_cast<sim::SimOperation>(setup->operations()->add(in));
}

void BM_PlatePocketToolpaths(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  simHost();
  auto part = plate(n);
  part.activate(simHost().app());
  auto setup = part.setup();
  const auto floors = floorsAt(part.body, 2.5);
  if (floors.size() != static_cast<size_t>(n)) state.SkipWithError("not every floor was found");
  auto pocket = operationOn(setup, "pocket2d", floors, 4);
  auto contour = operationOn(setup, "contour2d", floors, 4);
  double length = 0;
  for (auto _ : state) {
    auto a = sim::computeToolpath(*pocket);
    auto b = sim::computeToolpath(*contour);
    if (!a || !b || !a->valid || !b->valid) state.SkipWithError("a toolpath is not valid");
    length = a->feedMm() + b->feedMm();
    benchmark::DoNotOptimize(length);
  }
  state.counters["pockets"] = n;
  state.counters["feed_mm"] = length;
}
BENCHMARK(BM_PlatePocketToolpaths)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Ctc02StepLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = sim::openStepDocument(kelvane_test::ctc02(), {});
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_Ctc02StepLoad)->Unit(benchmark::kMillisecond);

// On CTC-02: a 2D pocket on every horizontal face that faces up below the top, with a 3 mm mill, and the
// profile of the part: more operations than a run makes.
void BM_Ctc02Toolpaths(benchmark::State& state) {
  simHost();
  auto doc = sim::openStepDocument(kelvane_test::ctc02(), {});
  sim::activate(simHost().app(), doc);
  auto design = host::cast<sim::SimDesign>(doc->products()->itemByProductType("DesignProductType"));
  host::Entities models;
  for (const auto& b : design->allBodiesInRoot()) models.push_back(b);
  auto setup = sim::addSetup(doc, models, {});
  std::vector<host::Ptr<host::BRepFace>> floors;
  const double top = setup->stockBox()->maxPoint().z;
  for (const auto& m : models)
    for (const auto& f : host::cast<host::BRepBody>(m)->faces()) {
      if (f->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) continue;
      auto box = f->boundingBox();
      host::Vector3D n;
      f->evaluator()->getNormalAtPoint(f->pointOnFace(), n);
      if (n.z > 0.999 && box->maxPoint().z < top - 0.01) floors.push_back(f);
    }
  std::vector<std::shared_ptr<sim::SimOperation>> ops;
  for (const auto& f : floors) ops.push_back(operationOn(setup, "pocket2d", {f}, 3));
  {
    auto in = setup->operations()->createInput("contour2d");
    in->setTool(mill(10));
    auto value = host::cast<host::CadContours2dParameterValue>(in->parameters()->itemByName("contours")->value());
    auto sel = value->getCurveSelections();
    auto s = sel->createNewSilhouetteSelection();
    s->setIsSetupModelSelected(true);
    s->setLoopType(host::LoopTypes::OnlyOutsideLoops);
    s->setSideType(host::SideTypes::StartOutsideSideType);
    value->applyCurveSelections(sel);
    ops.push_back(std::dynamic_pointer_cast<sim::SimOperation>(setup->operations()->add(in)));
  }
  size_t computed = 0;
  for (auto _ : state) {
    computed = 0;
    for (const auto& op : ops) computed += sim::computeToolpath(*op).has_value();
    benchmark::DoNotOptimize(computed);
  }
  state.counters["operations"] = static_cast<double>(ops.size());
  state.counters["computed"] = static_cast<double>(computed);
}
BENCHMARK(BM_Ctc02Toolpaths)->Unit(benchmark::kMillisecond);

}  // namespace
