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

class FreeformMill : public host::Module {
 public:
  using host::Module::Module;

  // The full 3D run. `context` is accepted and not read. Catches its own failures and shows them.
  virtual void run(const std::optional<nlohmann::ordered_json>& context, const FreeformRunOptions& options = {}) = 0;
  // What the last full run or finish-only run left without a finishing operation: faces no ball end mill of the
  // library both forms and reaches.
  virtual std::vector<Unmachined3d> left_unmachined() const = 0;

  // The custom mode's 3D preview, creating no operation: {"rough_tools", "finish_tools" (each a list of
  // {"name", "diameter" mm}), "blend_groups", "scallop_groups" (with "type"), "contour_groups",
  // "parallel_groups" (each a list of {"entity_tokens", "suggested_tool", "face_count"}), "all_3d_tokens",
  // "suggested_rough_tool"}. The groups are those the finish-only run would machine, with the tool it would
  // take ("D6.0"); "suggested_rough_tool" is the rough-only run's own choice ("D10.0", null for none). Leaves
  // the listed faces claimed as that run would. Never throws.
  // `tool_library_path` (relative to the local library folder) is the dialog's library; absent or empty: the
  // library of the last full run, else the module's default. `survey_blacklist` is the survey's blacklist of
  // the active setup, taken as the full run takes it (its small fillets and chamfers stay candidates).
  virtual nlohmann::ordered_json scan_for_preview_3d(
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
