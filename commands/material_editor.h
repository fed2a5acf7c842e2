// material_editor: the Manage Materials command, which adds, edits and deletes the user's material presets in
// User_Materials.json. Load (or reload, for each new dialog) by name ("material_editor") and cast to
// MaterialEditor.
#pragma once

#include "host/api/loader.h"

namespace host {
class Application;
class CommandInput;
class CommandInputs;
class UserInterface;
}  // namespace host

namespace kelvane {

class MaterialEditor : public host::Module {
 public:
  using host::Module::Module;

  // Adds the material list, the action buttons and the edit form (or only the read-only box "error" when
  // cutting_data is missing). Host failures reach the caller.
  virtual void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) = 0;
  // Reacts to the list, the action buttons and the form. Never throws.
  virtual void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                                    const host::Ptr<host::CommandInput>& changed_input,
                                    const host::Ptr<host::UserInterface>& ui) = 0;
  // Saves the form's material; false (keep the dialog open) after telling the user why it could not.
  virtual bool handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                              const host::Ptr<host::UserInterface>& ui) = 0;
};

}  // namespace kelvane
