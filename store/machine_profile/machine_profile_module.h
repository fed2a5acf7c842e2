// The machine_profile module class, shared by the store and dialog sources of the module.
#pragma once

#include "store/machine_profile.h"

namespace kelvane::machine_profile {

// The defaults are the one data member: settings are passed through the file, so a load after a
// save sees what was saved without any cache to refresh.
class MachineProfileModule : public MachineProfile {
 public:
  explicit MachineProfileModule(host::ModuleInfo info);

  const kelvane::ordered_json& DEFAULT_SETTINGS() const override { return DEFAULT_SETTINGS_; }

  std::string _get_settings_path() const override;
  kelvane::ordered_json load_settings() const override;
  std::pair<bool, std::string> save_settings(const kelvane::ordered_json& settings) const override;
  kelvane::ordered_json get_current_settings() const override { return load_settings(); }

  void create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>& app) override;
  bool handle_execute(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::UserInterface>& ui) override;
  void handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                            const host::Ptr<host::CommandInput>& changed_input,
                            const host::Ptr<host::UserInterface>& ui) override;

 private:
  // Built in the constructor and const from then on, because load_settings copies it both as the
  // base it lays the file's entries over and as its answer on failure. The reference from
  // DEFAULT_SETTINGS() is valid only while the module object lives.
  const kelvane::ordered_json DEFAULT_SETTINGS_;
};

}  // namespace kelvane::machine_profile
