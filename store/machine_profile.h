// machine_profile: the machine settings every generated operation obeys (clearance and retract heights above
// the stock top, spindle speed and feed rate limits), kept in the user's machine_settings.json, and the
// Machine Settings dialog that edits them. Load it by name ("machine_profile") and cast to MachineProfile.
#pragma once

#include <string>
#include <utility>

#include "common/json_text.h"
#include "host/api/loader.h"

namespace host {
class Application;
class CommandInput;
class CommandInputs;
class UserInterface;
}  // namespace host

namespace kelvane {

class MachineProfile : public host::Module {
 public:
  using host::Module::Module;

  // ---- the settings record
  // An open record: "clearance_height_mm" (real, mm, 50.0), "retract_height_mm" (real, mm, 10.0),
  // "max_spindle_rpm" (integer, rev/min, 12000), "max_feed_mmpm" (integer, mm/min, 5000), in this order,
  // then any keys of the user's file that these do not name. Values are as the file holds them: readers check
  // each one before use.
  // The defaults, built when the module loads and never changed.
  virtual const kelvane::ordered_json& DEFAULT_SETTINGS() const = 0;

  // ---- the settings file (read afresh on every call, never cached)
  // Full path of machine_settings.json: APPDATA/KELVANE (the folder is created when missing), or beside this
  // module's file when APPDATA is unset or empty. Throws std::runtime_error with the operating system's error
  // text when the folder cannot be created.
  virtual std::string _get_settings_path() const = 0;
  // The defaults with the file's entries laid over them; a copy of the defaults on any problem, silently.
  virtual kelvane::ordered_json load_settings() const = 0;
  // Writes exactly `settings` (two-space indented JSON). (true, "Settings saved successfully.") or
  // (false, "Failed to save settings: " + the error text); never throws.
  virtual std::pair<bool, std::string> save_settings(const kelvane::ordered_json& settings) const = 0;
  // load_settings under the name other modules call: a fresh record each time.
  virtual kelvane::ordered_json get_current_settings() const = 0;

  // ---- the Machine Settings dialog (the command module interface)
  // Creates the dialog's inputs from a fresh read of the settings. A stored value that is not a number shows
  // that field's default. Host failures reach the caller.
  virtual void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) = 0;
  // Validates the dialog's values and saves them; true when saved. Every outcome is told in a message box of
  // `ui`; never throws. False keeps the dialog open.
  virtual bool handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                              const host::Ptr<host::UserInterface>& ui) = 0;
  // Warns about a height of 0 or less as the user types; never throws. (The command layer does not wire it.)
  virtual void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                                    const host::Ptr<host::CommandInput>& changed_input,
                                    const host::Ptr<host::UserInterface>& ui) = 0;
};

}  // namespace kelvane
