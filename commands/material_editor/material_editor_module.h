// The material_editor module class: its state (the guarded store, the editor state) and the Manage Materials
// dialog's form and actions. Sources of the module share it; the unit tests build it in-process.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/material_editor.h"
#include "common/json_text.h"
#include "host/api/core.h"
#include "host/api/ui.h"

namespace kelvane {

class CuttingData;

namespace material_editor {

// The first item of the material list, which stands for "no preset chosen".
inline constexpr const char* kPlaceholder = "--- Select Material to Edit ---";

// ---- feed tier text
// Drilling feed tiers: (largest drill diameter mm, feed mm/rev) pairs.
using TierList = std::vector<std::pair<double, double>>;
// The stored tiers as "2:0.03, 4:0.06" (stored order, numbers as stored); "" for none; "ERROR_FORMATTING" when
// the stored value is no list of pairs of numbers or texts.
std::string format_fn_tiers(const kelvane::ordered_json& fn_tiers_list);
// The tier box's text read back, ascending by diameter (stable); or the message, already shown in a message
// box of `ui` when there is one. Exactly one side is present. Only a failing message box throws.
struct TierReading {
  std::optional<TierList> tiers;
  std::optional<std::string> message;
};
TierReading parse_fn_tiers(const std::string& fn_tiers_str, const host::Ptr<host::UserInterface>& ui);

// ---- the editor state: the store's tables at one moment
struct EditorState {
  kelvane::ordered_json merged_db = kelvane::ordered_json::object();  // built-in presets with the user's laid over
  std::set<std::string> default_db_keys;                              // the built-in names
  kelvane::ordered_json user_db = kelvane::ordered_json::object();    // the user's file as read
};

class MaterialEditorModule : public MaterialEditor {
 public:
  explicit MaterialEditorModule(host::ModuleInfo info);

  void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) override;
  void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                            const host::Ptr<host::CommandInput>& changed_input,
                            const host::Ptr<host::UserInterface>& ui) override;
  bool handle_execute(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui) override;

  // ---- the tables
  // Reads the store's tables afresh and makes them the editor state; on any failure a new empty state, the
  // module's state left as it was. Never throws.
  std::shared_ptr<EditorState> load_all_dbs();

  // ---- the form (each reports its own failures in a message box)
  // Shows the named preset: name, source, values (fz shown in the "mm" input's centimetres), and whether the
  // name is fixed and the preset can be deleted.
  void populate_fields(const host::Ptr<host::CommandInputs>& inputs, const std::string& material_name);
  // The new-material state: empty name, zero values, the default tiers, delete disabled, the placeholder chosen.
  void clear_fields(const host::Ptr<host::CommandInputs>& inputs);
  // Refills the material list from freshly read tables and clears the form. Host failures reach the caller.
  void refresh_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui);

  // ---- module state (a new dialog reloads the module, so each dialog starts afresh)
  std::string _current_dir;             // the folder of this module's file
  host::Ptr<CuttingData> materials_db;  // null when cutting_data could not be loaded
  bool MATERIALS_AVAILABLE = false;
  std::shared_ptr<EditorState> _material_manager_state;  // null until the first successful load

 private:
  void fill_material_list(const host::Ptr<host::DropDownCommandInput>& list);
  void delete_selected(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui);
  bool save_form(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui);
};

// The "mm" value inputs hold centimetres: fz in mm to the input's value and back, without the last-digit
// noise of the division.
double fz_to_input(double fz_mm);
double fz_from_input(double value_cm);

}  // namespace material_editor

}  // namespace kelvane
