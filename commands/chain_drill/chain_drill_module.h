// The chain_drill module class: its state (the guarded neighbours and the dialog's lists) and the Remover's
// entry points. Sources of the module share it; the unit tests build it in-process.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/chain_drill.h"
#include "commands/chain_drill/drill_tools.h"
#include "common/json_text.h"
#include "host/api/cam.h"
#include "host/api/core.h"
#include "host/api/ui.h"

namespace kelvane {

class CuttingData;
class MachineProfile;

namespace chain_drill {

class ChainDrillModule : public ChainDrill {
 public:
  explicit ChainDrillModule(host::ModuleInfo info);

  void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) override;
  void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                            const host::Ptr<host::CommandInput>& changed_input,
                            const host::Ptr<host::UserInterface>& ui) override;
  bool handle_execute(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui) override;

  // ---- module state (a new dialog reloads the module, so each dialog starts afresh)
  host::Ptr<CuttingData> materials_db;  // null when cutting_data could not be loaded
  bool MATERIALS_AVAILABLE = false;
  host::Ptr<MachineProfile> machine_profile;  // null when machine_profile could not be loaded
  bool SETTINGS_AVAILABLE = false;
  std::string _current_dir;  // the folder of this module's file
  // Tool library display name to its path (the same text), in the order the search found them.
  std::vector<std::pair<std::string, std::string>> _tool_lib_paths;
  // The drills of the library the dialog shows, as _load_drill_tools_from_library gives them.
  std::vector<DrillToolEntry> _drill_tools;

 private:
  void on_library_change(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::CommandInput>& changed);
  void on_edge_selection_change(const host::Ptr<host::CommandInputs>& inputs);
};

// What OK hands on, once the dialog's checks have passed: makes the sketch of drill points and the operations
// in the active setup and tells the outcome in a message box of `ui`, naming the preset (`material_name`) when
// values of its drilling data cannot be used. Never throws.
void _create_remover_operations(const std::vector<host::Ptr<host::Base>>& edges, double offset_cm, double pitch_cm,
                                double depth_cm, const host::Ptr<host::Tool>& center_drill_tool,
                                const host::Ptr<host::Tool>& deep_drill_tool,
                                const std::optional<host::Vector3D>& user_direction,
                                const std::optional<kelvane::ordered_json>& material_data,
                                const std::optional<kelvane::ordered_json>& machine_settings,
                                const host::Ptr<host::UserInterface>& ui, const std::string& material_name = "");

// Appends "None" (selected) and the display text of every entry of `type` ("spot", "drill") in list order.
void fill_drill_list(const host::Ptr<host::DropDownCommandInput>& drop_down, const std::vector<DrillToolEntry>& tools,
                     const std::string& type);

// The first active setup of the CAM product, in the host's order; null when none is active.
host::Ptr<host::Setup> first_active_setup(const host::Ptr<host::CAM>& cam);

}  // namespace chain_drill

}  // namespace kelvane
