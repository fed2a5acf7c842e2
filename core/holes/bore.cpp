/*
 * Turns bore wall segments into pairs of host bore operations: a roughing one that leaves 0.2 mm
 * on the wall and a finishing one that leaves none. Segments are first merged by rounded diameter,
 * each group then gets its two flat end mills, and the operations are built from the finished
 * plans. Planning takes the run as an optional pointer: without it mills are picked by diameter
 * alone, with it they must also reach the walls.
 */
#include <cmath>
#include <limits>
#include <map>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"
#include "core/shared/tool_read.h"
#include "core/shared/unmachined.h"

namespace kelvane::core::holes {

namespace {

constexpr double kBoreLimitTol = 0.05;  // mm each side: a 14.95 mm wall still counts as a 15 mm bore
constexpr double kRoughStockMm = 0.2;   // the roughing's radial stock

double diameter_mm_of(const ToolChoice& c) {
  // NaN marks a choice whose diameter was not filled in, so it is read from the tool instead. Both
  // sources are in cm, hence the factor 10.
  if (!std::isnan(c.diameter_cm)) return c.diameter_cm * 10.0;
  return read_tool_diameter(c.tool) * 10.0;
}

void set_bore_common(const Ptr<host::CAMParameters>& params, const std::vector<Ptr<host::BRepFace>>& faces) {
  set_expression(params, "holeMode", "'selection-faces'");
  detail::set_faces(params, "circularFaces", faces);
  set_expression(params, "topHeight_mode", "'from hole top'");
  set_expression(params, "bottomHeight_mode", "'from hole bottom'");
}

}  // namespace

// Prefers the widest usable mill not above the limit and falls back to the smallest usable one.
// With mills of 0.6, 1.0 and 1.6 cm, a limit of 1.2 gives 1.0, while a limit of 0.4 gives 0.6. The
// result can therefore be wider than asked, and the caller must check that it fits.
ToolChoice _bore_find_best_endmill(const Ptr<host::ToolLibrary>& toolLib, double max_dia_cm,
                                   std::optional<double> /*hole_dia_cm*/, const ToolTest& usable) {
  auto mills = detail::query_tools(toolLib, {{"tool_type", host::ValueInput::createByString("flat end mill")}});
  ToolChoice best, smallest{nullptr, std::numeric_limits<double>::infinity()};
  for (const auto& tool : mills) {
    auto d = detail::tool_real(tool, "tool_diameter");
    // A mill without a positive diameter cuts nothing, and its passes could not be counted.
    if (!d || !(*d > 0)) continue;
    if (usable && !usable(tool)) continue;
    // Both comparisons are strict, so of several mills with the same diameter the first in query
    // order wins.
    if (*d < smallest.diameter_cm) smallest = {tool, *d};
    if (*d <= max_dia_cm && *d > best.diameter_cm) best = {tool, *d};
  }
  if (best.tool) return best;
  if (smallest.tool) return smallest;
  return {};
}

std::vector<BorePlan> _bore_plan_groups(const Ptr<host::ToolLibrary>& toolLib,
                                        const std::vector<BoreSegment>& holes_list, double min_mm,
                                        std::optional<double> max_mm, const BoreRun* run) {
  // An ordered map, so the plans come out from the smallest diameter to the largest.
  std::map<double, std::pair<std::vector<Ptr<host::BRepFace>>, int>> groups;
  for (const auto& seg : holes_list) {
    if (seg.dia_mm < min_mm - kBoreLimitTol) continue;
    if (max_mm && seg.dia_mm > *max_mm + kBoreLimitTol) continue;
    // Walls of 14.96 and 15.04 mm both land under 15.0 and share one pair of operations. The
    // limits above are tested on the unrounded diameter.
    auto& [faces, walls] = groups[kelvane::round_half_even(seg.dia_mm, 1)];
    const auto own = faces_of(seg);
    faces.insert(faces.end(), own.begin(), own.end());
    ++walls;
  }
  std::vector<BorePlan> plans;
  for (auto& [D, group] : groups) {
    auto& [faces, walls] = group;
    const std::string rough_name = "Bore Rough ⌀" + kelvane::real_text(D) + "mm";
    // Takes the tool test as an argument because choose_reaching may call it twice, the second
    // time without a test.
    auto find_rough = [&](const ToolTest& usable) {
      return _bore_find_best_endmill(toolLib, D * MachiningCore::ROUGH_TOOL_RATIO / 10.0, D / 10.0, usable);
    };
    const detail::HoleReach how{std::nullopt, false, kRoughStockMm / 10.0};
    // Without a run only the diameter counts. With a run that notes, a group whose mills are all
    // too short is reported. With a run that does not note, the same reach test applies silently.
    const auto rough = !run        ? find_rough({})
                       : run->note ? detail::choose_reaching(run->core, run->setup, faces, how, rough_name,
                                                             "flat end mill", find_rough)
                                   : find_rough(detail::reaches_holes(run->setup, faces, how));
    if (!rough.tool) continue;
    const double Dr = diameter_mm_of(rough);
    // A roughing mill that leaves no room for its stock on both sides cannot bore the hole: leave the group alone.
    if (Dr + 2 * kRoughStockMm > D) {
      if (run && run->note && Dr < D)
        note_unmachined(run->core, {rough_name, detail::holes_text(faces),
                                    "no flat end mill fits its width of " + kelvane::fixed_text(D, 1) + " mm"});
      continue;
    }
    // The finishing limit follows from the roughing mill's diameter, not from the hole's. Reach is
    // tested with zero stock because this pass runs at the wall itself.
    auto finish = _bore_find_best_endmill(
        toolLib, Dr * MachiningCore::FINISH_TOOL_RATIO / 10.0, std::nullopt,
        run ? detail::reaches_holes(run->setup, faces, {std::nullopt, false, 0.0}) : ToolTest{});
    if (!finish.tool) finish = rough;
    // The faces are moved out of the group here, so nothing after this line may read them.
    plans.push_back({D, std::move(faces), walls, rough, finish});
  }
  return plans;
}

int _bore_create_milling_ops(MachiningCore& core, const std::vector<BoreSegment>& holes_list,
                             const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                             const Ptr<host::ObjectCollection>& created_ops) {
  if (holes_list.empty()) return 0;
  int count = 0;
  try {
    const auto limits = detail::family_limits(core, limit_keys::BORE);
    auto lib = detail::open_run_library(core);

    const BoreRun run{core, setup};
    for (const auto& plan :
         _bore_plan_groups(lib, holes_list, limits.min.value_or(MachiningCore::BORE_MIN_DIA_MM), limits.max, &run)) {
      const double D = plan.dia_mm;
      const auto& faces = plan.faces;
      const auto& rough = plan.rough;
      const auto& finish = plan.finish;
      const double Dr = diameter_mm_of(rough);
      const double Df = diameter_mm_of(finish);

      // The radial way from the mill's edge, when centred, to the wall: D = 30 and Dr = 16 give 7
      // mm. The planner has dropped mills without room for their stock.
      const double S = D / 2.0 - Dr / 2.0;
      const double C = Dr * MachiningCore::STEPOVER_CEILING;
      // With S = 7 and a ceiling C of 4 mm, this gives 2 stepovers.
      const int n = S <= C ? 1 : static_cast<int>(std::ceil(S / C));
      // Rounded up to whole millimetres so that n steps cover at least S: 7 / 2 = 3.5 becomes 4,
      // and 2 x 4 = 8.
      const long s = S > 0 ? static_cast<long>(std::ceil(S / n)) : 0;

      auto rin = new_input(setup, "bore", rough.tool,
                           "Bore Rough ⌀" + kelvane::real_text(D) + "mm (T" + kelvane::fixed_text(Dr, 1) + ")");
      auto rp = rin->parameters();
      set_bore_common(rp, faces);
      set_expression(rp, "useStockToLeave", "true");
      host::doEvents();
      set_expression(rp, "stockToLeave", kelvane::real_text(kRoughStockMm) + " mm");
      // A single pass leaves the host's multiple-pass parameters as they are.
      if (n > 1) {
        set_expression(rp, "doMultiplePasses", "true");
        set_expression(rp, "numberOfStepovers", std::to_string(n));
        set_expression(rp, "stepover", std::to_string(s) + " mm");
      }
      detail::apply_feeds(core, rin, rough.tool, "Milling");
      if (detail::add_to_folder(core, folder_ops, rin, created_ops)) ++count;

      auto fin = new_input(setup, "bore", finish.tool,
                           "Bore Finish ⌀" + kelvane::real_text(D) + "mm (T" + kelvane::fixed_text(Df, 1) + ")");
      auto fp = fin->parameters();
      set_bore_common(fp, faces);
      set_expression(fp, "useStockToLeave", "false");
      set_expression(fp, "plungeAngle", "4 deg");
      detail::apply_feeds(core, fin, finish.tool, "Milling");
      if (detail::add_to_folder(core, folder_ops, fin, created_ops)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
