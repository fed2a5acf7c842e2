// The stock each operation of a setup starts from: the setup's stock box cut, in the setup's order, by the
// toolpaths of the operations before it, whatever order they were generated in. An operation ahead that was not
// generated (or was changed since) has its toolpath computed for it, and kept for its own generation. States of
// the stock are kept by what made them (the grid and every toolpath before), so a later operation starts from
// the longest run of operations it shares with one asked before, and a change anywhere ahead is never missed.
// Internal to host/sim.
#pragma once

#include <memory>
#include <optional>

#include "host/sim/cam/cam_product.h"
#include "host/sim/toolpaths/stock_map.h"

namespace sim::stock {

// The shape of a tool as it cuts the stock; a radius of 0 when the tool has no readable diameter.
ToolShape shapeOf(const host::Ptr<host::Tool>& tool);

// True when the operation's toolpath depends on what the operations before it left: rest machining from the
// previous operations.
bool readsStock(const SimOperation& op);

// What the operations ahead of `op` in its setup are as they stand (which, in order, and each one's changes): a rest
// operation's toolpath holds while this print is the one it was generated with.
uint64_t aheadPrint(const SimOperation& op);

// The Z-map grid over the setup's stock for an operation stepping over by `stepoverMm`: square cells of a quarter
// of the stepover, at least 0.1 mm, and coarser where the stock would need more than kMaxCells of them.
inline constexpr double kMinCellMm = 0.1;
inline constexpr double kCellsPerStepover = 4;
inline constexpr size_t kMaxCells = size_t{1} << 24;
Grid gridFor(const SimSetup& setup, double stepoverMm);

// The stock left before `op` by the operations ahead of it in its setup, on `grid`; null when the operation has
// no setup any more.
std::shared_ptr<const ZMap> stockBefore(const SimOperation& op, const Grid& grid);
// The stock `op` leaves: the stock before it, cut by its own toolpath.
std::shared_ptr<const ZMap> stockAfter(const SimOperation& op, const Grid& grid);

// Called by computeToolpath first: the toolpath of an operation that the stock of its setup already needed (an
// operation ahead of a rest operation), or of a rest operation planned on the stock before it. Nullopt when
// neither: the caller computes it.
std::optional<std::optional<ToolpathResult>> keptOrOnStock(const SimOperation& op);

// Forgets every kept stock state and toolpath (what the benchmarks measure).
void forgetKeptStock();

}  // namespace sim::stock
