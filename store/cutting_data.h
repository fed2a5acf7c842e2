// cutting_data: the material presets from which spindle speeds and feeds are computed — 28 built-in
// materials merged with the user's own presets from User_Materials.json. Load it by name ("cutting_data")
// and cast to CuttingData; one instance per process, so its folder set-up runs once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/json_text.h"
#include "host/api/loader.h"

namespace kelvane {

// A material preset (`material_data`) is an open record of three sections:
//   "Drilling": {"Vc": m/min, "fn_tiers": [[max drill diameter mm, feed mm/rev], ...] ascending by diameter}
//   "Tapping":  {"Vc": m/min, "fn_is_pitch": true}
//   "Milling":  {"Vc": m/min, "fz": mm per tooth}
// A material table maps names to presets: the built-in names first in their order, a user entry of the same
// name replacing the built-in one whole in its place, new user names after them in the file's order. Entries
// from the user's file are not examined: readers check every value they use.
class CuttingData : public host::Module {
 public:
  using host::Module::Module;

  // ---- where the user's presets live (settled when the module loads)
  virtual const std::string& APP_NAME() const = 0;                  // "Kelvane"
  virtual const std::string& USER_MATERIALS_FILE_NAME() const = 0;  // "User_Materials.json"
  // APPDATA, or the home folder when APPDATA is unset or empty.
  virtual const std::string& APP_DATA_DIR() const = 0;
  virtual const std::string& AGENT_DATA_FOLDER() const = 0;  // APP_DATA_DIR/APP_NAME
  // AGENT_DATA_FOLDER/USER_MATERIALS_FILE_NAME, or HOME_DIR/USER_MATERIALS_FILE_NAME when the data folder
  // could not be set up.
  virtual const std::string& USER_MATERIALS_PATH() const = 0;
  // The home folder; set only when the data folder could not be set up.
  virtual const std::optional<std::string>& HOME_DIR() const = 0;

  // ---- the material tables
  // The 28 built-in presets, constant for the life of the process.
  virtual const kelvane::ordered_json& DEFAULT_MATERIAL_DB() const = 0;
  // The user's presets as the file holds them; empty when there is no file (silently) or when it cannot be
  // read, decoded or parsed, or holds no JSON object (each with a line on standard output).
  virtual kelvane::ordered_json load_user_material_db() const = 0;
  // Replaces the user's file with `user_data_dict` (an object of presets). (true, "Materials saved
  // successfully.") or (false, the reason); never throws. A file that could not be read is first kept as
  // User_Materials.json.bak (User_Materials.json.bak.1, ... when earlier backups are there: none is ever
  // replaced), and the message says so. The file is locked from its read to its replacement.
  virtual std::pair<bool, std::string> save_user_material_db(const kelvane::ordered_json& user_data_dict) const = 0;
  // A read-modify-write of the user's presets under the file's lock, so that saves at the same time never
  // lose each other's presets: the presets are read afresh as load_user_material_db reads them, `change`
  // edits them, and they are saved as save_user_material_db saves them. When `change` returns false nothing is
  // written and the result is (false, "").
  virtual std::pair<bool, std::string> update_user_material_db(
      const std::function<bool(kelvane::ordered_json& user_data_dict)>& change) const = 0;
  // A new table: the built-in presets with the user's laid over them, read afresh from the file.
  virtual kelvane::ordered_json get_merged_material_db() const = 0;
};

}  // namespace kelvane
