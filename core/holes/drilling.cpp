#include <cmath>
#include <map>
#include <tuple>

#include "common/number_text.h"
#include "common/rounding.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

int _drill_create_drilling_ops(MachiningCore& core, const std::vector<HoleRecord>& normal_holes,
                               const Ptr<host::Setup>& setup, const Ptr<host::CAM>& /*cam*/,
                               const Ptr<host::Operations>& folder_ops,
                               const Ptr<host::ObjectCollection>& created_ops) {
  if (normal_holes.empty()) return 0;
  try {
    const auto limits = detail::family_limits(core, limit_keys::DRILLING);
    auto lib = detail::open_run_library(core);

    // Every segment is drilled at its own diameter. The flag of the key is whether the drill's point may run
    // below the segment: only below a hole's lowest wall, and only when the hole opens there or ends in a cone.
    // Groups whose point stops sort before those of that diameter whose point runs through.
    std::map<std::tuple<double, bool>, std::vector<Ptr<host::BRepFace>>> groups;
    for (const auto& hole : normal_holes) {
      for (const auto& seg : hole.is_through_segments) {
        auto cyl = host::cast<host::Cylinder>(require(seg.face, "hole face")->geometry());
        if (!cyl) throw host::HostError("hole segment is not a cylinder");
        const double d_cm = kelvane::round_half_even(cyl->radius() * 2, 6);
        const double d_mm = d_cm * 10;
        if (limits.min && d_mm < *limits.min) continue;
        if (limits.max && d_mm > *limits.max) continue;
        auto& faces = groups[{d_cm, seg.is_through && hole.tip_through_bottom}];
        const auto own = faces_of(seg);
        faces.insert(faces.end(), own.begin(), own.end());
      }
    }

    int count = 0;
    for (const auto& [key, faces] : groups) {
      const auto [d_cm, through] = key;
      const std::string plain = "Drill ⌀" + kelvane::fixed_text(d_cm * 10, 2) + "mm";
      const auto choice = detail::choose_reaching(
          core, setup, faces, {std::nullopt, through, std::nullopt}, plain, "drill",
          [&](const ToolTest& usable) { return _drill_find_best_drill(lib, d_cm, std::nullopt, usable); });
      if (!choice.tool) continue;
      std::string name = plain;
      if (std::abs(choice.diameter_cm - d_cm) >= 1e-06)
        name += " (Tool " + kelvane::fixed_text(choice.diameter_cm * 10, 2) + ")";
      const detail::DrillRecipe recipe{"'deep-drilling'", "'from hole bottom'", std::nullopt, through};
      if (detail::create_drill_op(core, setup, folder_ops, choice.tool, name, recipe, faces, created_ops)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
