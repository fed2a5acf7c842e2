// Pocket recognition and operation building on plates with a grid of pockets: how the time grows with the
// number of pockets (10, 100, 1,000). Run by hand: build/bin/bench_pockets.
#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <map>

#include "core/core_module.h"
#include "core/pockets/pockets.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

// Times pocket recognition alone and operation building alone, each for blind and for through
// pockets. Both stages draw on one cache of plates, so a plate is cut once per size and kind
// however often a benchmark function is entered. Recognition needs no host and works on a bare
// collection of models. The building benchmarks open the plate in a host and scan it before the
// clock starts, then pass the same scan result to the builder in every iteration.
constexpr double kPitch = 2.0;  // cm between pocket centres
constexpr double kSide = 1.0;   // cm, square pockets

// A 3 cm plate with n square pockets (blind 0.5 cm deep, or through) cut in one boolean.
const support::Part& plate(int n, bool through) {
  // The returned references stay valid as more plates are added, because inserting into a std::map
  // does not move its existing elements.
  static std::map<std::pair<int, bool>, support::Part> cache;
  auto key = std::make_pair(n, through);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const int per_row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  // One extra pitch gives the border: 10 pockets make 4 per row and a 10 cm plate. The first
  // pocket spans 1.5 to 2.5 cm and the last column ends at 8.5 cm, which leaves 1.5 cm on both
  // sides.
  const double size = per_row * kPitch + kPitch;
  TopoDS_Compound tools;
  BRep_Builder b;
  b.MakeCompound(tools);
  for (int i = 0; i < n; ++i) {
    const double x = kPitch + (i % per_row) * kPitch - kSide / 2, y = kPitch + (i / per_row) * kPitch - kSide / 2;
    // In centimetres. Both kinds of box end at 3.1, 0.1 above the plate: a blind one is 0.6 tall
    // from its floor at 2.5, a through one 3.2 tall from 0.1 below the underside.
    const double z0 = through ? -0.1 : 2.5;
    b.Add(tools, BRepPrimAPI_MakeBox(gp_Pnt(x, y, z0), kSide, kSide, 3.1 - z0).Shape());
  }
  // The builder's box takes millimetres while the cutters above are in centimetres, hence the
  // factor of 10 and a thickness of 30.
  auto part = support::PartBuilder().box(size * 10, size * 10, 30).cut(tools).build();
  return cache.emplace(key, std::move(part)).first->second;
}

host::Ptr<host::ObjectCollection> models_of(const support::Part& part) {
  auto models = host::ObjectCollection::create();
  models->add(part.body);
  return models;
}

// Runs `count_found` on the plate until the timer is done; n pockets must be found every time.
template <class CountFound>
void run_recognition(benchmark::State& state, bool through, CountFound count_found) {
  const int n = static_cast<int>(state.range(0));
  auto models = models_of(plate(n, through));
  size_t found = 0;
  for (auto _ : state) {
    found = count_found(models);
    benchmark::DoNotOptimize(found);
  }
  // Compares the last pass's count after the timing has ended, so the check adds nothing to the
  // measurement. A mismatch turns the run into an error in place of a time.
  if (found != static_cast<size_t>(n)) state.SkipWithError("not every pocket was found");
  state.counters["pockets"] = n;
  // Gives the size that Complexity() on the registration fits the growth curve against.
  state.SetComplexityN(n);
}

void BM_BlindPocketRecognition(benchmark::State& state) {
  const host::Matrix3D identity;
  // The plate is modelled with its top facing +Z, so identity transforms and a fixed axis do the
  // work of a setup.
  run_recognition(state, false, [&](const auto& models) {
    return kelvane::core::pockets::_pocket_scan_blind_pockets(models, {0, 0, 1}, identity, identity).size();
  });
}

void BM_ThroughPocketRecognition(benchmark::State& state) {
  const host::Matrix3D identity;
  run_recognition(state, true, [&](const auto& models) {
    // Square through pockets have to come back in the irregular list; counted anywhere else, they
    // would fail the check on n.
    return kelvane::core::pockets::_through_scan_pockets(models, identity, identity).irregular.size();
  });
}

// The plate in an active setup of the shared setup host, with the sample libraries and machining_core.
struct Shop : support::SetupHost {
  explicit Shop(const support::Part& part) : SetupHost(part) {
    // Has to follow the base constructor, since the module's paths come from the host that it
    // creates.
    core = std::make_unique<kelvane::core::MachiningCore>(
        host::ModuleInfo{"machining_core", host_->addinDir() + "/machining_core.so", host_->addinDir()});
  }
  // Lets the core go while the base class's host still exists.
  ~Shop() override { core.reset(); }
  std::unique_ptr<kelvane::core::MachiningCore> core;
};

void BM_BlindPocketOperations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto& part = plate(n, false);
  Shop shop(part);
  const host::Matrix3D identity;
  // Scanned once outside the loop, so recognition time does not leak into the building time.
  const auto candidates =
      kelvane::core::pockets::_pocket_scan_blind_pockets(models_of(part), {0, 0, 1}, identity, identity);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kelvane::core::pockets::_pocket_build_ops(*shop.core, shop.setup(), candidates, shop.host().ui(), "all"));
  }
  // Reports the number of pockets cut into the plate, not the number of candidates the scan
  // returned.
  state.counters["pockets"] = n;
  state.SetComplexityN(n);
}

void BM_ThroughPocketOperations(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto& part = plate(n, true);
  Shop shop(part);
  const host::Matrix3D identity;
  const auto found = kelvane::core::pockets::_through_scan_pockets(models_of(part), identity, identity);
  for (auto _ : state) {
    // Takes only the irregular pockets of the scan, the same list that the recognition benchmark
    // counts.
    benchmark::DoNotOptimize(kelvane::core::pockets::_through_build_3d_pocket_ops(*shop.core, shop.setup(),
                                                                                  found.irregular, shop.host().ui()));
  }
  state.counters["pockets"] = n;
  state.SetComplexityN(n);
}

BENCHMARK(BM_BlindPocketRecognition)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ThroughPocketRecognition)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_BlindPocketOperations)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ThroughPocketOperations)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
