// freeform_mill (package `surfacing`): the 3D strategies on the active setup, which it finds itself: the full
// 3D run (adaptive roughing with rest machining, then blend, scallop, contour and parallel finishing), the 3D
// preview of the custom mode and its rough-only and finish-only runs. Load it as "surfacing.freeform_mill" and
// cast to FreeformMill.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/run_inputs.h"
#include "host/api/loader.h"

namespace kelvane {

// The full 3D run's choices; every field absent by default.
struct FreeformRunOptions {
  // Relative to the local tool library folder; absent: the module's own default library.
  std::optional<std::string> tool_library_path;
  // The survey's small fillets and chamfers. The run finishes them as it finishes every other face it reaches
  // (nothing else forms a pocket's small floor round), so they no longer keep a face out of its strategies.
  std::optional<std::set<std::string>> external_blacklist;
  std::optional<nlohmann::ordered_json> material_data;
  // The machine settings the caller's run read at its start; absent: the module reads them itself, once.
  std::optional<nlohmann::ordered_json> machine_settings;
};

// A group of faces the last 3D run could give no finishing operation, and why.
struct Unmachined3d {
  std::string operation;  // the operation it would have been: "Scallop - Scallop Group 2"
  std::string feature;    // its faces: "faces F12, F15 down to Z -20.50 mm"
  std::string reason;     // "no ball end mill fits their 0.64 mm hollow and reaches 20.5 mm below the stock top"
};

// A tool the 3D preview offers: its product id, or "D<mm, one decimal>" without a unit.
struct Tool3d {
  std::string name;
  double diameter = 0.0;  // mm
  bool operator==(const Tool3d&) const = default;
};

// A group of faces the 3D preview lists: one finishing operation of the finish-only run.
struct SurfaceGroup3d {
  std::vector<std::string> entity_tokens;  // its faces, in the group's order
  std::string suggested_tool;  // the ball end mill the run would take ("D6.0"); "Auto" without a ball end mill
  int face_count = 0;
  std::optional<std::string> type;  // scallop groups: "dome_floor", "dome_steep" or "groove"
  bool operator==(const SurfaceGroup3d&) const = default;
};

// The custom mode's 3D preview: the library's tools and the groups the finish-only run would machine.
struct Preview3d {
  std::vector<Tool3d> rough_tools;   // the flat end mills
  std::vector<Tool3d> finish_tools;  // the ball end mills
  std::vector<SurfaceGroup3d> blend_groups;
  std::vector<SurfaceGroup3d> scallop_groups;
  std::vector<SurfaceGroup3d> contour_groups;
  std::vector<SurfaceGroup3d> parallel_groups;
  std::vector<std::string> all_3d_tokens;  // every listed face once
  // The flat end mill the 3D roughing would take by itself ("D10.0"); absent when it would take none.
  std::optional<std::string> suggested_rough_tool;
  bool operator==(const Preview3d&) const = default;
};

class FreeformMill : public host::Module {
 public:
  using host::Module::Module;

  // The full 3D run. `context` is accepted and not read. Catches its own failures and shows them.
  virtual void run(const std::optional<nlohmann::ordered_json>& context, const FreeformRunOptions& options = {}) = 0;
  // What the last full run or finish-only run left without a finishing operation: faces no ball end mill of the
  // library both forms and reaches.
  virtual std::vector<Unmachined3d> left_unmachined() const = 0;

  // The custom mode's 3D preview, creating no operation. The groups are those the finish-only run would
  // machine, with the tool it would take; the suggested rough tool is the rough-only run's own choice. Leaves
  // the listed faces claimed as that run would. Never throws: what it cannot list stays empty (all of it
  // without an active setup).
  // `tool_library_path` (relative to the local library folder) is the dialog's library; absent or empty: the
  // library of the last full run, else the module's default. `survey_blacklist` is the survey's blacklist of
  // the active setup, taken as the full run takes it (its small fillets and chamfers stay candidates).
  virtual Preview3d scan_for_preview_3d(
      const std::optional<std::string>& tool_library_path = std::nullopt,
      const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) = 0;
  // The 3D adaptive roughing alone, with the flat end mill of that display name ("D10.0mm") or one of its own
  // choice; 0 or 1. Keeps `material_data` (absent included) for its feeds and speeds.
  virtual int run_rough_only(const std::optional<std::string>& rough_tool,
                             const std::optional<nlohmann::ordered_json>& material_data,
                             const std::optional<std::string>& tool_library_path = std::nullopt,
                             const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) = 0;
  // Blend, scallop, contour and parallel finishing. A list entry names the tool of the group that shares most
  // faces with the entry's `entity_tokens` (the preview row's group); an entry without faces, the group of
  // that index. Returns the number of operations created.
  virtual int run_finish_only(const std::vector<core::IndexedToolChoice>& blend_tools,
                              const std::vector<core::IndexedToolChoice>& scallop_tools,
                              const std::vector<core::IndexedToolChoice>& contour_tools,
                              const std::vector<core::IndexedToolChoice>& parallel_tools,
                              const std::optional<nlohmann::ordered_json>& material_data,
                              const std::optional<std::string>& tool_library_path = std::nullopt,
                              const std::optional<std::set<std::string>>& survey_blacklist = std::nullopt) = 0;
};

}  // namespace kelvane
