// The command_deck module object: the module's state and the host event handler classes that share it. The
// module's own files (start-up, dialogs, input handling, the run request) all work on this one object.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/machining_core.h"
#include "core/preview_data.h"
#include "host/api/ui.h"
#include "ui/command_deck.h"

namespace kelvane::command_deck {

struct CommandSpec {
  const char* id;
  const char* name;
  const char* description;
};

// The order in which definitions are removed and created.
inline constexpr std::array<CommandSpec, 5> DEFINITION_ORDER{{
    {CommandDeck::COMMAND_ID_MAIN, CommandDeck::COMMAND_NAME_MAIN, CommandDeck::COMMAND_DESC_MAIN},
    {CommandDeck::COMMAND_ID_HOLE_SEARCHER, CommandDeck::COMMAND_NAME_HOLE_SEARCHER,
     CommandDeck::COMMAND_DESC_HOLE_SEARCHER},
    {CommandDeck::COMMAND_ID_MATERIAL_MGR, CommandDeck::COMMAND_NAME_MATERIAL_MGR,
     CommandDeck::COMMAND_DESC_MATERIAL_MGR},
    {CommandDeck::COMMAND_ID_SETTINGS, CommandDeck::COMMAND_NAME_SETTINGS, CommandDeck::COMMAND_DESC_SETTINGS},
    {CommandDeck::COMMAND_ID_REMOVER, CommandDeck::COMMAND_NAME_REMOVER, CommandDeck::COMMAND_DESC_REMOVER},
}};

// The order of the panel's controls: the main command first, chain drilling second.
inline constexpr std::array<const char*, 5> CONTROL_ORDER{
    CommandDeck::COMMAND_ID_MAIN, CommandDeck::COMMAND_ID_REMOVER, CommandDeck::COMMAND_ID_HOLE_SEARCHER,
    CommandDeck::COMMAND_ID_MATERIAL_MGR, CommandDeck::COMMAND_ID_SETTINGS};

class CommandDeckModule;

// One family of show buttons: the identifier's prefix (the whole identifier when `exact`), the messages that
// report a failure, and the tokens of the group a row stands for (absent when the row has no group).
struct ShowFamily {
  const char* prefix;
  bool exact;
  const char* inner_message;  // null: a failed lookup is reported with the outer message
  const char* outer_message;
  std::function<std::optional<std::vector<std::string>>(const core::PreviewData&, long row)> tokens;
};
// In the order the dispatch tests them.
const std::vector<ShowFamily>& show_families();

// The seven named arguments of machining_core's run, as the main dialog's OK reads them.
struct RunChoices {
  std::optional<std::string> material_name;  // the chosen preset; its data is looked up once the core is known
  std::optional<nlohmann::ordered_json> material_data;
  std::optional<std::string> tool_library_path;
  std::optional<core::OperationFamilies> operations_config;  // absent in automatic mode
  core::DiameterLimitMap diameter_limits;
  std::optional<core::ToolOverrides> preview_tool_overrides;  // absent in automatic mode
  std::string cutting_mode = "hem";
};

// ---- host event handlers: no state of their own beyond the module they serve

class CommandCreatedHandler : public host::CommandCreatedEventHandler {
 public:
  explicit CommandCreatedHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::CommandCreatedEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class InputChangedHandler : public host::InputChangedEventHandler {
 public:
  explicit InputChangedHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::InputChangedEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class CommandExecuteHandler : public host::CommandEventHandler {
 public:
  explicit CommandExecuteHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::CommandEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class CommandDeckModule : public CommandDeck {
 public:
  explicit CommandDeckModule(const host::ModuleInfo& info);

  void start() override;
  void stop() override;

  const std::string& current_dir() const override { return _current_dir; }
  const std::string& RESOURCES_DIR() const override { return RESOURCES_DIR_; }
  bool CORE_AVAILABLE() const override { return CORE_AVAILABLE_; }
  bool MATERIALS_AVAILABLE() const override { return MATERIALS_AVAILABLE_; }
  size_t handler_count() const override { return _handlers.size(); }
  const std::optional<core::PreviewData>& preview_data() const override { return _preview_data; }

  // ---- module state, shared by every handler of the module (process-wide, no copies)
  std::string _current_dir;
  std::string RESOURCES_DIR_;
  host::Ptr<core::MachiningCoreApi> core_logic;  // null when machining_core did not load
  bool CORE_AVAILABLE_ = false;
  host::Ptr<host::Module> materials_db;  // cutting_data; null when it did not load
  bool MATERIALS_AVAILABLE_ = false;
  // Every handler the module attached, kept alive here: the host holds handlers weakly.
  std::vector<std::shared_ptr<void>> _handlers;
  // The main dialog created last: its inputs by id, the library listing it showed, its last preview scan.
  nlohmann::ordered_map<std::string, host::Ptr<host::CommandInput>> _command_inputs;
  nlohmann::ordered_map<std::string, std::string> _tool_lib_paths;
  std::optional<core::PreviewData> _preview_data;
  // The tool lists the user changed since the last scan, by id, each with the entity tokens of the special
  // pocket its row showed then (empty for the other rows). Only these send a tool to the run: a list the user
  // left as the scan filled it lets the agent choose, as in automatic mode.
  std::map<std::string, std::vector<std::string>> _user_picks;

  // ---- operations the dialogs share (ui/tool_libraries.cpp, ui/section_visibility.cpp)
  // The local tool library folder's *.json files at every depth, each under its relative '/' path as both key
  // and value; empty when APPDATA is unset, the folder is missing or the search fails. `ui` is not used.
  nlohmann::ordered_map<std::string, std::string> _get_local_tool_libraries(
      const host::Ptr<host::UserInterface>& ui) const;
  // Empties the main dialog's highlight selection; never fails.
  void _clear_highlights();
  // Makes `faces` (faces or edges; an entity refused directly is retried through its native object) the
  // highlight selection; never fails, and what was added before a failure stays.
  void _highlight_faces(const std::vector<host::Ptr<host::Base>>& faces);
  // Shows only the scan button, or hides the whole custom-mode section.
  void _set_operations_visible(bool visible);

  // ---- the main dialog (ui/main_dialog.cpp, ui/group_rows.cpp)
  // Builds every input of a new main dialog, resetting the inputs map, the library listing and the preview.
  void build_main_dialog(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui);

  // ---- the main dialog's input handling (ui/main_dialog_changes.cpp and the files it names)
  // A change of one of the main dialog's inputs (mode, operation list, scan, diameter ranges, show buttons).
  void main_dialog_changed(const host::Ptr<host::InputChangedEventArgs>& args);
  // Automatic mode hides the custom-mode section, clears the highlight and unticks every family.
  void switch_mode(const host::Ptr<host::DropDownCommandInput>& mode);
  // Shows the diameter ranges of the ticked hole families and the rows of the ticked families (family_selection.cpp).
  void select_families(const host::Ptr<host::DropDownCommandInput>& ops);
  void refill_apocket_row(int row);
  // Notes a user's change of a tool list (main_dialog_changes.cpp).
  void note_user_pick(const std::string& id);
  // After a scan: only the special-pocket picks whose row still shows the same pocket are kept.
  void keep_picks_of_unchanged_apocket_rows();
  // The bore groups of the last scan within the bore range chosen, at most ten.
  std::vector<const core::BoreGroup*> filter_bore_range();
  // Scans with the chosen library and refreshes the dialog from the result (scan_refresh.cpp).
  void scan_and_refresh(const host::Ptr<host::BoolValueCommandInput>& button);
  // The group row fills of a scan (group_rows_fill.cpp).
  void fill_pocket_rows();
  void fill_through_rows();
  void fill_rough_rows();
  void fill_finish_rows();
  void fill_3d_rows();
  // A show button's press: highlights its row's group (show_buttons.cpp).
  void show_group(const ShowFamily& family, const host::Ptr<host::BoolValueCommandInput>& button);

  // ---- OK of the main dialog (ui/run_request.cpp, ui/tool_overrides.cpp)
  // OK of the main dialog: reads it into the run request and runs machining_core; failures reach the caller.
  void execute_main_dialog(const host::Ptr<host::UserInterface>& ui);
  // The main dialog's choices as machining_core's run takes them.
  RunChoices read_run_request() const;
  // The tool chosen per feature group in custom mode, from the visible rows and the last preview scan.
  core::ToolOverrides collect_tool_overrides() const;
  // Hands the choices to machining_core's run (ui/run_call.cpp); failures reach the caller.
  void call_run(const RunChoices& choices);
  // The drop-down of the main dialog created last under that id, or null; and its selected item's name.
  host::Ptr<host::DropDownCommandInput> drop_down(const std::string& id) const;
  std::optional<std::string> selected_name(const std::string& id) const;
  // The merged material table, or null when cutting_data is missing or is not the material store.
  std::optional<nlohmann::ordered_json> material_table() const;
};

// Rows of each group row family the main dialog holds.
inline constexpr int MAX_POCKETS = 15;
inline constexpr int MAX_THROUGH = 10;
inline constexpr int MAX_APOCKET = 10;
inline constexpr int MAX_GROUP_ROWS = 10;

// The nominal size of a thread designation ("M6x1.0" gives 6), or absent when the name does not read as one.
std::optional<double> extract_m_size(const std::string& thread_name);

// The icon folder of a command.
std::string icon_folder(const CommandDeckModule& deck, const std::string& command_id);

}  // namespace kelvane::command_deck
