#include "commands/material_editor/material_editor_module.h"

#include <cstdio>
#include <cstdlib>

#include "store/cutting_data.h"

namespace kelvane::material_editor {

MaterialEditorModule::MaterialEditorModule(host::ModuleInfo info) : MaterialEditor(std::move(info)) {
  // The module's own folder goes first on the search path, so that the store is found beside it.
  try {
    _current_dir = moduleInfo().dir;
    auto& loader = host::loader();
    if (!loader.hasPath(_current_dir)) loader.insertPath(0, _current_dir);
  } catch (...) {
    // Without its folder on the search path the neighbours below are looked for along the host's own path.
  }
  // Without the store the dialog opens with its error text only.
  try {
    materials_db = host::loader().loadAs<CuttingData>("cutting_data");
    MATERIALS_AVAILABLE = true;
  } catch (const host::ModuleLoadError&) {
    materials_db = nullptr;
    MATERIALS_AVAILABLE = false;
  }
}

std::shared_ptr<EditorState> MaterialEditorModule::load_all_dbs() {
  try {
    if (!materials_db) throw host::HostError("cutting_data is not loaded");
    auto state = std::make_shared<EditorState>();
    for (const auto& [name, preset] : materials_db->DEFAULT_MATERIAL_DB().items()) state->default_db_keys.insert(name);
    state->user_db = materials_db->load_user_material_db();
    state->merged_db = materials_db->get_merged_material_db();
    if (!state->user_db.is_object() || !state->merged_db.is_object())
      throw std::invalid_argument("the store gave a table that is not a map");
    _material_manager_state = state;
    return state;
  } catch (...) {
    // A store that cannot be loaded or read (a HostError, a file error, a table of the wrong shape) gives an empty
    // state: the dialog opens with no preset instead of failing.
    return std::make_shared<EditorState>();
  }
}

double fz_to_input(double fz_mm) { return fz_mm / 10.0; }

double fz_from_input(double value_cm) {
  // Fifteen significant digits are more than anyone types and drop the last bit that /10 then *10 may leave.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value_cm * 10.0);
  return std::strtod(text, nullptr);
}

}  // namespace kelvane::material_editor

KELVANE_MODULE(kelvane::material_editor::MaterialEditorModule)
