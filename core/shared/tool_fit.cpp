#include "core/shared/tool_fit.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "core/shared/room.h"
#include "core/shared/tool_library.h"
#include "core/shared/walk.h"

namespace kelvane::core {

namespace {

// Lengths of a library and heights of a model agree to far better than this (cm).
constexpr double kSlack = 1e-7;

std::optional<double> length_of(const host::Ptr<host::Tool>& tool, const char* name) {
  try {
    auto v = tool_parameter_number(tool, name);
    if (v && std::isfinite(*v)) return v;
  } catch (const std::exception&) {
    // A value the library does not hold as a number limits nothing, as one it does not give.
  }
  return std::nullopt;
}

std::string mm_text(double cm) { return kelvane::fixed_text(cm * 10.0, 1) + " mm"; }

}  // namespace

ToolLengths tool_lengths(const host::Ptr<host::Tool>& tool) {
  ToolLengths t;
  if (!tool) return t;
  t.diameter = length_of(tool, "tool_diameter").value_or(0.0);
  t.flute = length_of(tool, "tool_fluteLength");
  t.below_holder = length_of(tool, "tool_bodyLength");
  t.shank = length_of(tool, "tool_shaftDiameter");
  return t;
}

double stock_top_of(const host::Ptr<host::Setup>& setup, const host::Matrix3D& pt_transform) {
  auto box = setup ? setup->stockBox() : nullptr;
  return box ? box_max_z(box, pt_transform) : kNoHeight;
}

bool tool_reaches(const ToolLengths& tool, const CutDemand& cut) {
  if (tool.below_holder && cut.stock_top - cut.lowest > *tool.below_holder + kSlack) return false;
  // Beside a wall the shank runs as close to it as the tool's own cut; in a hole, the hole is the opening.
  const double opening = cut.hole ? std::max(*cut.hole, tool.diameter) : tool.diameter + 2 * cut.radial_stock;
  const bool shank_stays_out = tool.shank && *tool.shank > opening + kSlack;
  return !(shank_stays_out && tool.flute && cut.top - cut.lowest > *tool.flute + kSlack);
}

bool tool_fits(const ToolLengths& tool, const CutDemand& cut) {
  if (!(tool.diameter > 0)) return false;
  return !cut.room || fits_room(tool.diameter, cut.radial_stock, *cut.room);
}

std::vector<host::Ptr<host::Tool>> tools_reaching(const std::vector<host::Ptr<host::Tool>>& tools,
                                                  const CutDemand& cut) {
  std::vector<host::Ptr<host::Tool>> out;
  for (const auto& t : tools)
    if (tool_reaches(tool_lengths(t), cut)) out.push_back(t);
  return out;
}

host::Ptr<host::Tool> fitting_tool(const host::Ptr<host::Tool>& picked,
                                   const std::vector<host::Ptr<host::Tool>>& candidates, const CutDemand& cut) {
  if (!picked) return nullptr;
  if (tool_fits(tool_lengths(picked), cut)) return picked;
  host::Ptr<host::Tool> best;
  double best_d = 0;
  for (const auto& t : candidates) {
    const ToolLengths lengths = tool_lengths(t);
    if (tool_fits(lengths, cut) && (!best || lengths.diameter > best_d)) {
      best = t;
      best_d = lengths.diameter;
    }
  }
  return best;
}

std::string too_short_reason(const std::string& kind, double depth_below_stock_top) {
  return "no " + kind + " is long enough for its depth of " + mm_text(depth_below_stock_top) + " below the stock top";
}

std::string no_tool_reason(const std::vector<host::Ptr<host::Tool>>& tools, const CutDemand& cut,
                           const std::string& kind) {
  bool any_fits = false;
  for (const auto& t : tools) any_fits = any_fits || tool_fits(tool_lengths(t), cut);
  if (!any_fits) {
    const double width = cut.hole ? *cut.hole : 2 * cut.room.value_or(0);
    std::string reason = "no " + kind + " fits its width of " + mm_text(width);
    if (cut.radial_stock > 0 && !cut.hole) reason += " with " + mm_text(cut.radial_stock) + " left on each wall";
    return reason;
  }
  return too_short_reason(kind + " that fits", cut.stock_top - cut.lowest);
}

}  // namespace kelvane::core
