/*
 * Makes pilot drilling operations for holes whose lowest wall is wide enough. Qualifying holes are
 * collected first, each then gets a drill sized from its own diameter, and holes that end up with
 * the same drill size share one operation. The folder is fetched only once a drill was found, so a
 * run with nothing to do creates none.
 */
#include <algorithm>
#include <map>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/core_module.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"

namespace kelvane::core::holes {

namespace {

// What one operation needs; holes_mm serves only the diameter range in its name.
struct PreDrillGroup {
  Ptr<host::Tool> tool;
  std::vector<Ptr<host::BRepFace>> faces;
  std::vector<double> holes_mm;
};

}  // namespace

int _drill_create_pre_drill_ops(MachiningCore& core, const std::vector<HoleRecord>& all_holes,
                                const Ptr<host::Setup>& setup, const Ptr<host::CAM>& /*cam*/,
                                const Ptr<host::ObjectCollection>& created_ops) {
  try {
    const auto limits = detail::family_limits(core, limit_keys::PREDRILL);
    const double min_mm = limits.min.value_or(MachiningCore::PRE_DRILL_MIN_DIA_MM);

    struct Candidate {
      std::vector<Ptr<host::BRepFace>> faces;
      double dia_mm, dia_cm;
    };
    std::vector<Candidate> candidates;
    for (const auto& hole : all_holes) {
      if (hole.all_faces.empty()) continue;
      // Only the bottom segment decides: a wide counterbore over a small hole needs no pilot.
      const double dia_cm = hole.actual_diameters_cm.at(hole.all_faces.size() - 1);
      const double dia_mm = dia_cm * 10;
      // Both bounds are inclusive, and only the minimum has a default: without a set maximum there
      // is no upper bound.
      if (dia_mm < min_mm) continue;
      if (limits.max && dia_mm > *limits.max) continue;
      candidates.push_back({hole.is_through_segments.empty() ? std::vector<Ptr<host::BRepFace>>{hole.all_faces.back()}
                                                             : faces_of(hole.is_through_segments.back()),
                            dia_mm, dia_cm});
    }
    if (candidates.empty()) return 0;

    auto lib = detail::open_run_library(core);
    std::map<double, PreDrillGroup> groups;
    for (const auto& c : candidates) {
      const double max_cm = c.dia_cm * MachiningCore::PRE_DRILL_TOOL_MAX_RATIO;
      const auto choice = detail::choose_reaching(
          core, setup, c.faces, {}, "Pre-Drill", "drill",
          [&](const ToolTest& usable) { return _drill_find_best_drill(lib, max_cm, max_cm, usable); });
      if (!choice.tool) continue;
      // Keyed in mm to two decimals, so drills of 9.998 and 10.001 mm both land under 10.0. The
      // map's order puts smaller drills first.
      auto& g = groups[kelvane::round_half_even(choice.diameter_cm * 10, 2)];
      g.tool = choice.tool;
      g.faces.insert(g.faces.end(), c.faces.begin(), c.faces.end());
      g.holes_mm.push_back(c.dia_mm);
    }
    if (groups.empty()) return 0;

    auto folder_ops = _hole_get_folder(setup, "Pre-Drill");
    int count = 0;
    for (const auto& [key, g] : groups) {
      const double mn = *std::min_element(g.holes_mm.begin(), g.holes_mm.end());
      const double mx = *std::max_element(g.holes_mm.begin(), g.holes_mm.end());
      // Holes of 12 and 16 mm sharing an 8 mm drill give "Pre-Drill for ⌀12.0-16.0mm (Tool ⌀8.0)";
      // a single diameter gets no range.
      std::string name = "Pre-Drill for ⌀" + kelvane::fixed_text(mn, 1);
      if (mn != mx) name += "-" + kelvane::fixed_text(mx, 1);
      name += "mm (Tool ⌀" + kelvane::fixed_text(key, 1) + ")";
      const detail::DrillRecipe recipe{"'deep-drilling'", "'from hole bottom'", std::nullopt, false};
      if (detail::create_drill_op(core, setup, folder_ops, g.tool, name, recipe, g.faces, created_ops)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
