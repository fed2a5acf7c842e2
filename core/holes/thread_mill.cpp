/*
 * Turns recognised tapped holes into thread milling operations, one per distinct thread rather
 * than one per hole. Holes are first filtered by size and pooled by thread data, then each pool
 * gets a tool, an operation input and a place in the folder. The tool picker runs as a callback of
 * the reach check, which hands it a test that candidate tools must also pass. Thread sizes arrive
 * in mm and are converted to cm when the pools are keyed, so everything after that works in cm.
 */
#include <algorithm>
#include <map>
#include <tuple>

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/holes/hole_ops.h"
#include "core/holes/holes.h"

namespace kelvane::core::holes {

// Returns an empty choice when no mill qualifies or a std::exception is thrown, so callers must
// test `tool` before using it. An empty `usable` means no extra test.
ToolChoice _drill_find_best_thread_mill(const Ptr<host::ToolLibrary>& toolLib, double pitch_cm, double hole_cm,
                                        double tap_drill_cm, const ToolTest& usable) {
  try {
    std::vector<ToolChoice> valid;
    for (const auto& tool :
         detail::query_tools(toolLib, {{"tool_type", host::ValueInput::createByString("thread mill")}})) {
      // A tool missing either value is skipped, since its fit can't be judged. A maximum pitch
      // equal to the wanted pitch still qualifies.
      auto max_pitch = detail::tool_real(tool, "tool_maximumThreadPitch");
      auto dia = detail::tool_real(tool, "tool_diameter");
      if (max_pitch && dia && *max_pitch >= pitch_cm && (!usable || usable(tool))) valid.push_back({tool, *dia});
    }
    std::vector<ToolChoice> preferred;
    for (const auto& c : valid)
      if (c.diameter_cm < hole_cm * MachiningCore::THREAD_TOOL_RATIO) preferred.push_back(c);
    // The fallback has to enter the tap-drilled hole, which is smaller than the nominal size.
    if (preferred.empty())
      for (const auto& c : valid)
        if (c.diameter_cm < tap_drill_cm) preferred.push_back(c);
    if (preferred.empty()) return {};
    // Largest diameter first; the stable sort lets the earlier tool in query order win a tie.
    std::stable_sort(preferred.begin(), preferred.end(),
                     [](const ToolChoice& a, const ToolChoice& b) { return a.diameter_cm > b.diameter_cm; });
    return preferred.front();
  } catch (const std::exception&) {
    return {};
  }
}

int _drill_create_thread_milling_ops(MachiningCore& core, const std::vector<HoleRecord>& tapped_holes,
                                     const Ptr<host::Setup>& setup, const Ptr<host::CAM>& /*cam*/,
                                     const Ptr<host::Operations>& folder_ops,
                                     const Ptr<host::ObjectCollection>& created_ops) {
  if (tapped_holes.empty()) return 0;
  try {
    const auto limits = detail::family_limits(core, limit_keys::THREADMILL);
    // The lower limit has a default, the upper one applies only when set; a hole exactly on either
    // limit is kept.
    const double min_mm = limits.min.value_or(MachiningCore::THREAD_MILL_MIN_DIA_MM);
    auto lib = detail::open_run_library(core);

    std::map<std::tuple<std::string, double, double, double>, std::vector<Ptr<host::BRepFace>>> groups;
    for (const auto& hole : tapped_holes) {
      if (!hole.thread_data || !hole.tap_face) continue;
      const ThreadRange& t = *hole.thread_data;
      if (t.nominal_mm < min_mm) continue;
      if (limits.max && t.nominal_mm > *limits.max) continue;
      // Doubles are compared exactly, so only holes with identical thread values share an
      // operation. A 10 mm thread with 1.5 mm pitch and 8.5 mm tap drill gets the sizes 1.0, 0.15
      // and 0.85.
      auto& faces = groups[{hole.thread_designation, t.nominal_mm / 10.0, t.pitch_mm / 10.0, t.tap_drill_mm / 10.0}];
      const auto own = tap_faces_of(hole);
      faces.insert(faces.end(), own.begin(), own.end());
    }

    int count = 0;
    for (const auto& [key, faces] : groups) {
      const auto& [designation, nominal_cm, pitch_cm, tap_cm] = key;
      // The mill runs along the wall with its own cut as the opening.
      const auto choice =
          detail::choose_reaching(core, setup, faces, {std::nullopt, false, 0.0}, "Thread Mill " + designation,
                                  "thread mill", [&](const ToolTest& usable) {
                                    return _drill_find_best_thread_mill(lib, pitch_cm, nominal_cm, tap_cm, usable);
                                  });
      // A group without a tool is passed over; the remaining groups still get their operations.
      if (!choice.tool) continue;
      auto input = new_input(setup, "thread", choice.tool, "Thread Mill " + designation);
      auto params = input->parameters();
      set_expression(params, "holeMode", "'selection-faces'");
      detail::set_faces(params, "circularFaces", faces);
      detail::set_expr_if_offered(params, "threadPitch", kelvane::real_text(pitch_cm) + " cm");
      // Radial distance from the drilled wall to the nominal size: 1.0 and 0.85 cm give 0.5 -
      // 0.425 = 0.075 cm. A negative result leaves the parameter untouched.
      const double offset = (nominal_cm / 2.0) - (tap_cm / 2.0);
      if (offset >= 0) detail::set_expr_if_offered(params, "pitchDiameterOffset", kelvane::real_text(offset) + " cm");
      set_expression(params, "threadingHand", "'right'");
      set_expression(params, "bottomHeight_mode", "'from hole bottom'");
      set_expression(params, "topHeight_mode", "'from hole top'");
      set_expression(params, "doMultiplePasses", "true");
      set_expression(params, "stepover", "0.5 mm");
      detail::apply_feeds(core, input, choice.tool, "Milling");
      // Thread milling keeps the host's clearance and retract heights.
      if (detail::add_to_folder(core, folder_ops, input, created_ops, /*with_heights=*/false)) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kelvane::core::holes
