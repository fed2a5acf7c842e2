/*
 * Chamfers hole mouths with spot drills, using at most one operation for each of three diameter
 * tiers. Holes are sorted into tiers by their first modelled diameter, and the widest hole of a
 * tier sets the smallest tool that may cut it. A tier without holes or without a suitable tool is
 * passed over, and the others still run.
 */
#include <array>
#include <limits>

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"

namespace kelvane::core::holes {

// Picks the narrowest usable spot drill that is at least min_cm wide: with 0.6, 1.0 and 1.6 cm and
// a minimum of 0.8, it returns 1.0. A failed query gives null, just as when no drill fits.
Ptr<host::Tool> _chamfer_find_spot_drill(const Ptr<host::ToolLibrary>& toolLib, double min_cm, const ToolTest& usable) {
  try {
    Ptr<host::Tool> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const auto& tool :
         detail::query_tools(toolLib, {{"tool_type", host::ValueInput::createByString("spot drill")}})) {
      auto d = detail::tool_real(tool, "tool_diameter");
      if (d && *d >= min_cm && *d < best_d && (!usable || usable(tool))) {
        best = tool;
        best_d = *d;
      }
    }
    return best;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int _chamfer_create_single_op(MachiningCore& core, const Ptr<host::Setup>& setup,
                              const Ptr<host::Operations>& folder_ops, const Ptr<host::Tool>& tool,
                              const std::vector<Ptr<host::BRepFace>>& faces, const std::string& name,
                              const Ptr<host::ObjectCollection>& created_ops) {
  // Failures are caught here for each operation, so one failing tier does not stop the caller's
  // loop over the rest.
  try {
    auto input = new_input(setup, "drill", tool, name);
    auto params = input->parameters();
    set_expression(params, "cycleType", "'counter-boring'");
    set_expression(params, "dwellingPeriod", "2 s");
    set_expression(params, "holeMode", "'selection-faces'");
    detail::set_faces(params, "holeFaces", faces);
    set_expression(params, "bottomHeight_mode", "'to chamfer width'");
    set_expression(params, "toChamferWidth", "0.1 mm");
    set_expression(params, "topHeight_mode", "'from hole top'");
    detail::apply_feeds(core, input, tool, "Drilling");
    // Only an operation the host returned counts as a chamfer made.
    return detail::add_to_folder(core, folder_ops, input, created_ops) ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int _drill_create_chamfer_ops(MachiningCore& core, const std::vector<HoleRecord>& all_holes,
                              const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                              const Ptr<host::ObjectCollection>& created_ops) {
  if (all_holes.empty()) return 0;
  try {
    auto lib = detail::open_run_library(core);
    struct Tier {
      const char* label;
      std::vector<Ptr<host::BRepFace>> faces;
      double largest_mm = 0;
    };
    // The labels are fixed texts; they do not follow the tier constants.
    std::array<Tier, 3> tiers{Tier{"Chamfer 1-4mm (ø", {}, 0}, Tier{"Chamfer 5-15mm (ø", {}, 0},
                              Tier{"Chamfer 16mm+ (ø", {}, 0}};
    for (const auto& hole : all_holes) {
      if (hole.all_faces.empty()) continue;
      // A record with faces but no diameter makes at(0) throw, which ends the whole call with 0
      // before any operation is made.
      const double d = hole.actual_diameters_cm.at(0) * 10.0;  // the modelled mouth, not the thread size
      // Both tier bounds are inclusive, so a hole exactly at a bound falls into the smaller tier.
      Tier& tier = d <= MachiningCore::CHAMFER_TIER_1_MAX   ? tiers[0]
                   : d <= MachiningCore::CHAMFER_TIER_2_MAX ? tiers[1]
                                                            : tiers[2];
      // Just the first face is selected, the one that goes with the diameter read above; the
      // hole's other faces stay out of the operation.
      tier.faces.push_back(hole.all_faces.front());
      if (d > tier.largest_mm) tier.largest_mm = d;
    }

    int count = 0;
    for (const auto& tier : tiers) {
      if (tier.faces.empty()) continue;
      // If the middle tier's widest hole is 12 mm, the name becomes "Chamfer 5-15mm (ø12.0max)".
      const std::string name = tier.label + kelvane::fixed_text(tier.largest_mm, 1) + "max)";
      // The chamfer is cut 0.1 mm under each hole's top.
      const auto choice = detail::choose_reaching(
          core, setup, tier.faces, {0.01, false, std::nullopt}, name, "spot drill", [&](const ToolTest& usable) {
            // The minimum is the tier's widest mouth times the margin, turned from mm to cm. One
            // tool cuts the whole tier, so it must suit the widest hole.
            return ToolChoice{
                _chamfer_find_spot_drill(lib, tier.largest_mm * MachiningCore::CHAMFER_TOOL_MARGIN / 10.0, usable), 0};
          });
      const auto& spot = choice.tool;
      if (!spot) continue;
      count += _chamfer_create_single_op(core, setup, folder_ops, spot, tier.faces, name, created_ops);
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
