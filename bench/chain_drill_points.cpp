// Chain drilling's drill points on the top edges of plates with N round pockets (N + 4 edges: the outline and
// one circle per pocket), at a 1 mm pitch: the work one OK of the Remover does before it builds the sketch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "commands/chain_drill/offset_points.h"
#include "tests/support/part_builder.h"

namespace {

struct TopEdges {
  support::Part part;
  std::vector<host::Ptr<host::Base>> edges;
};

TopEdges plate_with_pockets(int pockets) {
  const int side = static_cast<int>(std::ceil(std::sqrt(pockets)));
  const double size = side * 10.0 + 10.0;
  support::PartBuilder builder;
  builder.box(size, size, 10);
  for (int i = 0; i < pockets; ++i)
    builder.hole({.x = 10.0 + (i % side) * 10.0, .y = 10.0 + (i / side) * 10.0, .diameter = 6, .depth = 4});
  TopEdges out{builder.build(), {}};
  for (const auto& e : out.part.body->edges())
    if (std::fabs(e->pointOnEdge().z - 1.0) < 1e-9) out.edges.push_back(e);
  return out;
}

void BM_OffsetPointsOnTopEdges(benchmark::State& state) {
  const auto top = plate_with_pockets(static_cast<int>(state.range(0)));
  size_t points = 0;
  for (auto _ : state) {
    auto result = kelvane::chain_drill::_generate_offset_points(top.edges, 0.45, 0.1, host::Vector3D::create(0, 0, 1),
                                                                host::Vector3D::create(0, -1, 0));
    points = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["edges"] = static_cast<double>(top.edges.size());
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_OffsetPointsOnTopEdges)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
