// What the rough agent's operation builders share: the run's flat end mills, the face boundaries of an
// adaptive clearing, the roughing expressions of the cutting mode, tool choices by height and the add step.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/rough/rough.h"
#include "core/shared/op_build.h"
#include "core/shared/tool_fit.h"

namespace kelvane::core::rough::detail {

// The flat end mills of the run's tool library, in query order.
std::vector<host::Ptr<host::Tool>> run_flat_end_mills(MachiningCore& core);

// One outside-loop face contour per face in `stockContours` (skipped when the strategy has none).
void select_stock_contours(const host::Ptr<host::CAMParameters>& params,
                           const std::vector<host::Ptr<host::BRepFace>>& faces);

// The adaptive clearing of the profile, island and open-pocket roughing from `topHeight_mode` on: down from
// the stock top to the contour, the cutting mode's load and stepdown, 0.2 mm stock radially, 0.1 mm axially.
void set_adaptive_roughing(MachiningCore& core, const host::Ptr<host::CAMParameters>& params);

// The choices of a list with their z_mm and tool name, in list order. Those that name no tool are passed over
// unless `keep_unnamed` (an entry that still decides its height, with an empty name).
std::vector<std::pair<double, std::string>> named_choices(const std::vector<ZToolChoice>& custom_tools,
                                                          bool keep_unnamed = false);
// The tool name chosen on row i (the entry whose `index` is i), empty when that row chose none.
std::string choice_at(const std::vector<ZToolChoice>& custom_tools, size_t i);

// The largest mill of at most `max_mm`, first in list order among equals; null when none is that small.
// The tools that pass between the walls of every floor with `stock_mm` left on both sides: a wider mill gives
// no toolpath there. A floor's narrower side in the model's X and Y, and four times its area over its outline's
// length, bound the passage.
std::vector<host::Ptr<host::Tool>> tools_passing(const std::vector<host::Ptr<host::Tool>>& tools,
                                                 const std::vector<host::Ptr<host::BRepFace>>& floors, double stock_mm);
host::Ptr<host::Tool> largest_up_to(const std::vector<host::Ptr<host::Tool>>& tools, double max_mm);

// The cut of a 2D adaptive clearing from the stock top of the setup down to `lowest` (setup Z, cm), leaving
// `radial_stock_mm` on the walls.
CutDemand clearing_cut(const host::Ptr<host::Setup>& setup, double lowest, double radial_stock_mm);

}  // namespace kelvane::core::rough::detail
