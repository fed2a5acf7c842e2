// The machining_core module object: its neighbours, its constants and the run-wide state. The agents
// (core::pockets, core::holes, …) are free functions that take this object for the state they read and write.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/machining_core.h"
#include "core/shared/unmachined.h"
#include "special_pockets/apocket_claims.h"
#include "store/island_claims.h"
#include "store/machine_profile.h"

namespace kelvane::core {

// One row of the metric thread table, all in mm.
struct ThreadRange {
  const char* designation;  // "M6x1.0": the name shown to the user
  double min_hole_mm;       // smallest modelled hole diameter
  double max_hole_mm;       // largest modelled hole diameter (min + 0.004)
  double tap_drill_mm;
  double nominal_mm;
  double pitch_mm;
};

// Factors of the 2D adaptive roughing, both fractions of the tool diameter.
struct CuttingModePreset {
  double stepdown;
  double optimal_load;
};

class MachiningCore : public MachiningCoreApi {
 public:
  // Loads island_claims (its failure is machining_core's) and the optional 3D and special-pocket modules.
  explicit MachiningCore(const host::ModuleInfo& info);
  ~MachiningCore() override;

  // ---- thresholds (mm unless the name says otherwise)
  static constexpr double BORE_MIN_DIA_MM = 15.0;
  static constexpr double ROUGH_TOOL_RATIO = 0.7;   // roughing end mill for the hole diameter times this
  static constexpr double FINISH_TOOL_RATIO = 0.8;  // finishing end mill for the roughing mill times this
  static constexpr double STEPOVER_CEILING = 0.6;   // largest radial step, fraction of the roughing mill
  static constexpr double PRE_DRILL_MIN_DIA_MM = 14.0;
  static constexpr double PRE_DRILL_TOOL_MAX_RATIO = 0.5;
  static constexpr double CHAMFER_TIER_1_MAX = 4.0;
  static constexpr double CHAMFER_TIER_2_MAX = 15.0;
  static constexpr double CHAMFER_TOOL_MARGIN = 1.2;
  static constexpr double THREAD_MILL_MIN_DIA_MM = 12.0;  // nominal thread size
  static constexpr double THREAD_TOOL_RATIO = 0.7;
  static constexpr double SHARP_CORNER_MAX_DIA = 3.0;  // compared with tool diameters in cm
  static constexpr double BREAK_THROUGH_OFFSET = 1.0;

  // ---- tables
  static const std::array<ThreadRange, 41> THREAD_RANGES;
  // The row whose modelled hole range (widened by 0.00001 mm each side) holds the diameter, or null.
  static const ThreadRange* find_thread_range(double hole_dia_mm);
  static const std::map<std::string, CuttingModePreset> CUTTING_MODE_PRESETS;
  // The preset of ACTIVE_CUTTING_MODE, the "hem" row when the mode has none.
  const CuttingModePreset& active_cutting_preset() const;

  // ---- default tool library, made at load
  host::Ptr<host::URL> MILLING_LIB_URL;

  // ---- run-wide state: written by the run at its start, read by the agents and helpers
  std::optional<nlohmann::ordered_json> ACTIVE_SETTINGS;       // machine settings; absent: no heights, no caps
  std::optional<nlohmann::ordered_json> ACTIVE_MATERIAL_DATA;  // the chosen material preset
  std::optional<std::string> ACTIVE_MATERIAL_NAME;             // its name, absent when the caller gave none
  // The preset's sections ("Milling", "Drilling", "Tapping") operations of this run took speeds from or tried
  // to: a value there that cannot be used is told at the end of the run. Filled by the feeds helper, which
  // the builders call with the module as they read it.
  mutable std::set<std::string> CUTTING_SECTIONS_READ;
  std::optional<std::string> ACTIVE_TOOL_LIB_PATH;     // relative to the local library folder
  DiameterLimitMap ACTIVE_DIAMETER_LIMITS;             // by limit_keys
  std::optional<ToolOverrides> ACTIVE_TOOL_OVERRIDES;  // custom mode's tools per feature group
  std::string ACTIVE_CUTTING_MODE = "hem";
  bool APOCKET_ALREADY_RAN = false;
  bool APOCKET_BUILT_THIS_RUN = false;  // the special-pocket builder was called since the run began
  std::vector<Unmachined> UNMACHINED;   // what the agents could not machine, shown at the end of the run
  ProgressHook PROGRESS_HOOK;

  // ---- availability, fixed at load
  bool AVAILABLE_3D = false;
  bool APOCKET_AVAILABLE = false;
  // Null when their flag is false.
  host::Ptr<host::Module> surface_survey;
  host::Ptr<host::Module> freeform_mill_module;
  host::Ptr<host::Module> apocket_survey;
  host::Ptr<host::Module> apocket_builder;

  // ---- neighbours
  IslandClaims& island_claims() const { return *island_claims_; }
  // The special-pocket registry as the survey fills it ("pocketing.apocket_claims"); throws when it cannot load.
  host::Ptr<ApocketClaims> load_apocket_claims() const;
  // The machine settings store, loaded by name at the start of each run; throws when it cannot load.
  host::Ptr<MachineProfile> load_machine_profile() const;

  // ---- MachiningCoreApi
  bool available_3d() const override { return AVAILABLE_3D; }
  bool apocket_available() const override { return APOCKET_AVAILABLE; }
  host::Ptr<host::Module> freeform_mill() const override { return freeform_mill_module; }
  std::optional<std::string> active_tool_lib_path() const override { return ACTIVE_TOOL_LIB_PATH; }
  host::Ptr<host::URL> _get_tool_library_url() const override;
  host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>& tools_list,
                                                   const std::string& display_name) const override;
  void run(const RunRequest& request) override;
  PreviewData scan_for_preview(const std::optional<std::string>& tool_library_path) override;
  void set_progress_hook(ProgressHook hook_fn) override { PROGRESS_HOOK = std::move(hook_fn); }
  ProgressHook get_progress_hook() const override { return PROGRESS_HOOK; }

 private:
  host::Ptr<IslandClaims> island_claims_;
};

}  // namespace kelvane::core
