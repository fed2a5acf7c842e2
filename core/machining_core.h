// machining_core: the automatic programming run and the machining helpers the 2.5D agents share. This is the
// interface other modules reach through the loader ("machining_core"); the agents inside the module work on
// its state directly (core/core_module.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/preview_data.h"
#include "core/run_inputs.h"
#include "host/api/cam.h"
#include "host/api/core.h"
#include "host/api/loader.h"

namespace kelvane::core {

// A progress callback a caller may keep in machining_core; the run does not call it.
using ProgressHook = std::function<void(int step, const std::string& message)>;

// The main dialog's choices for one run, by the names the dialog hands them over; every field is absent unless
// the caller sets it.
struct RunRequest {
  std::optional<nlohmann::ordered_json> context;        // handed to the agents unchanged; the dialog sets none
  std::optional<nlohmann::ordered_json> material_data;  // the chosen material preset
  std::optional<std::string> material_name;             // its name, for what the run tells the user
  std::optional<std::string> tool_library_path;         // relative to the local tool library folder
  std::optional<OperationFamilies> operations_config;   // the chosen families; absent in automatic mode
  DiameterLimitMap diameter_limits;                     // hole family -> range (mm)
  std::optional<ToolOverrides> preview_tool_overrides;  // custom mode's tools per feature group
  std::optional<std::string> cutting_mode;              // "hem" or "standard"; anything else counts as "hem"
};

class MachiningCoreApi : public host::Module {
 public:
  using host::Module::Module;

  // ---- optional neighbours, fixed when the module loads
  // True when surface_survey and freeform_mill both loaded from `surfacing`.
  virtual bool available_3d() const = 0;
  // True when apocket_survey and apocket_builder both loaded from `pocketing`.
  virtual bool apocket_available() const = 0;
  // freeform_mill as loaded, or null when the 3D modules are not available.
  virtual host::Ptr<host::Module> freeform_mill() const = 0;

  // ---- tool library of the current run or preview
  // The library path relative to the local tool library folder ('/' separators), or absent.
  virtual std::optional<std::string> active_tool_lib_path() const = 0;
  // "toollibraryroot://Local/" + the active path, or the default library when no path is active.
  virtual host::Ptr<host::URL> _get_tool_library_url() const = 0;
  // The first tool whose display name ("D6.0mm") is exactly `display_name`, or null.
  virtual host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>& tools_list,
                                                           const std::string& display_name) const = 0;

  // ---- the automatic programming run of the active setup
  // Runs every chosen agent in its fixed order behind a progress dialog, generates the toolpaths and reports
  // completion. Agent failures are dropped (the agents show their own); a failure outside the agents' guards
  // reaches the caller.
  virtual void run(const RunRequest& request) = 0;

  // ---- the custom mode's preview of the active setup (the first setup when none is active)
  // Lists the feature groups with their default tools, the hole diameters, threads and operation families;
  // creates nothing. A non-empty path becomes the current tool library first. Never throws: a failure of the
  // whole scan is the result's `error`, a failing section its own error field.
  virtual PreviewData scan_for_preview(const std::optional<std::string>& tool_library_path) = 0;

  // ---- progress hook
  virtual void set_progress_hook(ProgressHook hook_fn) = 0;
  // Empty unless set.
  virtual ProgressHook get_progress_hook() const = 0;
};

}  // namespace kelvane::core
