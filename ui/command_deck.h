// command_deck: the add-in's user-interface module. It defines the five commands and the toolbar panel in the
// CAM workspace's milling tab, builds the dialogs (handing the auxiliary ones to their modules) and turns the
// main dialog into a run. Loaded by addin_entry ("command_deck"), which calls start and stop.
#pragma once

#include <optional>
#include <string>

#include "core/preview_data.h"
#include "host/api/loader.h"

namespace kelvane {

class CommandDeck : public host::Module {
 public:
  using host::Module::Module;

  // ---- add-in start and stop (no failure leaves either; both report in host message boxes)
  // Replaces the five command definitions, attaches the shared command-created handler, and gets or adds the
  // toolbar panel in the milling tab (the workspace's own panels when the tab is missing) with one visible
  // control per command.
  virtual void start() = 0;
  // Releases every handler and deletes the definitions and the panel, from the milling tab and from the
  // workspace's own panels.
  virtual void stop() = 0;

  // ---- identifiers
  static constexpr const char* ADDIN_NAME = "KELVANE";  // the panel's label
  static constexpr const char* PANEL_ID = "Kelvane_Panel_v1";
  static constexpr const char* WORKSPACE_ID = "CAMEnvironment";
  static constexpr const char* MILLING_TAB_ID = "CAMMillingTab";

  static constexpr const char* COMMAND_ID_MAIN = "Kelvane_Main_v1";
  static constexpr const char* COMMAND_NAME_MAIN = "Kelvane";
  static constexpr const char* COMMAND_DESC_MAIN =
      "Automated CAM operation generation with material-based feeds and speeds.";
  static constexpr const char* COMMAND_ID_HOLE_SEARCHER = "Kelvane_HoleSearcher_v1";
  static constexpr const char* COMMAND_NAME_HOLE_SEARCHER = "Hole Searcher";
  static constexpr const char* COMMAND_DESC_HOLE_SEARCHER =
      "Scan and display a summary report of all holes in the Setup";
  static constexpr const char* COMMAND_ID_MATERIAL_MGR = "Kelvane_MaterialManager_v1";
  static constexpr const char* COMMAND_NAME_MATERIAL_MGR = "Manage Materials";
  static constexpr const char* COMMAND_DESC_MATERIAL_MGR = "Add/Edit/Delete Material Presets";
  static constexpr const char* COMMAND_ID_SETTINGS = "Kelvane_Setting_v1";
  static constexpr const char* COMMAND_NAME_SETTINGS = "Machine Settings";
  static constexpr const char* COMMAND_DESC_SETTINGS = "Configure Clearance/Retract Heights and Machine Limits";
  static constexpr const char* COMMAND_ID_REMOVER = "Kelvane_Remover_v1";
  static constexpr const char* COMMAND_NAME_REMOVER = "Remover";
  static constexpr const char* COMMAND_DESC_REMOVER = "Chain drilling to remove large material areas";

  // ---- folders
  // The add-in folder: the one that holds command_deck.
  virtual const std::string& current_dir() const = 0;
  // current_dir + "/resources"; a command's icons are in RESOURCES_DIR + "/" + its id.
  virtual const std::string& RESOURCES_DIR() const = 0;

  // ---- neighbours, decided once when the module loads
  // machining_core loaded (bound as core_logic).
  virtual bool CORE_AVAILABLE() const = 0;
  // cutting_data loaded (bound as materials_db).
  virtual bool MATERIALS_AVAILABLE() const = 0;

  // ---- state
  // How many event handler objects the module keeps alive now (start's one, and one or two per dialog).
  virtual size_t handler_count() const = 0;
  // The preview scan the main dialog created last holds; absent before its first scan.
  virtual const std::optional<core::PreviewData>& preview_data() const = 0;
};

}  // namespace kelvane
