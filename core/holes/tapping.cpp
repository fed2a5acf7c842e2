/*
 * Makes right-hand tapping operations, one per thread designation, nominal diameter and pitch.
 * Holes outside the size limits are dropped first; each remaining group then needs a tap that
 * matches its diameter and pitch and can reach its holes, or it is skipped while the others go on.
 * The thread pitch is written last, once the host has made the operation.
 */
#include <map>
#include <tuple>

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"
#include "core/shared/walk.h"

namespace kelvane::core::holes {

int _drill_create_tapping_ops(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                              const Ptr<host::Setup>& setup, const Ptr<host::CAM>& /*cam*/,
                              const Ptr<host::Operations>& folder_ops, const Ptr<host::ObjectCollection>& created_ops) {
  if (tapped_holes.empty()) return 0;
  try {
    const auto limits = detail::family_limits(core, limit_keys::TAPPING);
    auto lib = detail::open_run_library(core);

    // Keyed by designation first: groups come out in designation text order ("M10x1.5" before "M3x0.5").
    std::map<std::tuple<std::string, double, double>, std::vector<Ptr<host::BRepFace>>> groups;
    for (const auto& hole : tapped_holes) {
      if (!hole.thread_data || !hole.tap_face) continue;
      const double nominal = hole.thread_data->nominal_mm;
      // Without a set minimum there is no lower bound. At the top, a nominal equal to a chosen
      // maximum is still tapped, while one equal to the default hand-over size is not.
      if (limits.min && nominal < *limits.min) continue;
      // A chosen maximum replaces the default hand-over to thread milling.
      if (limits.max ? nominal > *limits.max : nominal >= MachiningCore::THREAD_MILL_MIN_DIA_MM) continue;
      // The table's mm become the host's cm: 6 mm with a 1 mm pitch is keyed as 0.6 and 0.1, the
      // values the tool query below compares with.
      auto& faces = groups[{hole.thread_designation, nominal / 10.0, hole.thread_data->pitch_mm / 10.0}];
      const auto own = tap_faces_of(hole);
      faces.insert(faces.end(), own.begin(), own.end());
    }

    int count = 0;
    for (const auto& [key, faces] : groups) {
      const auto& [designation, nominal_cm, pitch_cm] = key;
      auto taps = detail::query_tools(lib, {{"tool_type", host::ValueInput::createByString("tap right hand")},
                                            {"tool_diameter", host::ValueInput::createByReal(nominal_cm)},
                                            {"tool_threadPitch", host::ValueInput::createByReal(pitch_cm)}});
      if (taps.empty()) continue;
      const auto chosen =
          detail::choose_reaching(core, setup, faces, {}, "Tap " + designation, "tap", [&](const ToolTest& usable) {
            // The taps already match in size and pitch, so the first usable one wins. The diameter
            // stays 0 because only the tool is read afterwards.
            for (const auto& t : taps)
              if (!usable || usable(t)) return ToolChoice{t, 0};
            return ToolChoice{};
          });
      if (!chosen.tool) continue;
      const auto& tap = chosen.tool;
      auto input = new_input(setup, "drill", tap, "Tap " + designation);
      auto params = input->parameters();
      // The operation is created with the "drill" strategy; this cycle type is what turns it into
      // tapping.
      set_expression(params, "cycleType", "'right-tapping'");
      set_expression(params, "holeMode", "'selection-faces'");
      detail::set_faces(params, "holeFaces", faces);
      set_expression(params, "bottomHeight_mode", "'from hole bottom'");
      detail::apply_feeds(core, input, tap, "Tapping");
      Ptr<host::OperationBase> op;
      if (!detail::add_to_folder(core, folder_ops, input, nullptr, true, &op)) continue;
      // The pitch lives on the operation the host made, not on the input.
      detail::set_expr_if_offered(op->parameters(), "threadPitch", kelvane::real_text(pitch_cm) + " cm");
      ++count;
      // The collection is optional; the operation counts either way.
      if (created_ops) created_ops->add(op);
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
