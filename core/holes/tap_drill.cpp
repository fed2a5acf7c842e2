/*
 * Makes the drilling operations that open tapped holes to their tap drill size. Holes are grouped
 * by tap drill diameter, by whether the drill's point may pass the bottom, and by thread, and each
 * group that finds a drill is offered to the host as one operation. Holes of one thread with
 * different bottoms stay apart because the flag goes into both the tool choice and the recipe.
 */
#include <map>
#include <tuple>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"

namespace kelvane::core::holes {

int _drill_create_tap_drills(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                             const Ptr<host::Setup>& setup, const Ptr<host::CAM>& /*cam*/,
                             const Ptr<host::Operations>& folder_ops, const Ptr<host::ObjectCollection>& created_ops) {
  if (tapped_holes.empty()) return 0;
  try {
    auto lib = detail::open_run_library(core);
    // Key order: smaller tap drill first, then holes whose bottom stops the drill's point before those it runs
    // through, then designation.
    std::map<std::tuple<double, bool, std::string>, std::vector<Ptr<host::BRepFace>>> groups;
    for (const auto& hole : tapped_holes) {
      if (!hole.thread_data) continue;
      const double tap_cm = hole.thread_data->tap_drill_mm / 10.0;
      const bool through = hole.tip_through_bottom;
      auto& faces = groups[{kelvane::round_half_even(tap_cm, 6), through, hole.thread_designation}];
      // Every wall's faces are selected, not just those of the smallest wall that tapping uses.
      const auto own = faces_of(hole);
      faces.insert(faces.end(), own.begin(), own.end());
    }

    int count = 0;
    for (const auto& [key, faces] : groups) {
      const auto& [tap_cm, through, designation] = key;
      // With no separate maximum the target is also the ceiling, so the drill is never larger than
      // the tap drill size.
      const auto choice = detail::choose_reaching(
          core, setup, faces, {std::nullopt, through, std::nullopt}, "Drill For " + designation, "drill",
          [&](const ToolTest& usable) { return _drill_find_best_drill(lib, tap_cm, std::nullopt, usable); });
      if (!choice.tool) continue;
      // The name shows the chosen drill, which can be under the target: 4.9 mm picked for 5.0
      // gives "(⌀4.90)".
      const std::string name =
          "Drill For " + designation + " (⌀" + kelvane::fixed_text(choice.diameter_cm * 10, 2) + ")";
      const detail::DrillRecipe recipe{"'deep-drilling'", "'from hole bottom'", std::nullopt, through};
      if (detail::create_drill_op(core, setup, folder_ops, choice.tool, name, recipe, faces, created_ops)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
