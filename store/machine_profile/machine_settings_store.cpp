#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "common/json_text.h"
#include "common/text_file.h"
#include "store/machine_profile/machine_profile_module.h"

namespace kelvane::machine_profile {
namespace {

constexpr const char* kProductFolder = "KELVANE";
constexpr const char* kSettingsFileName = "machine_settings.json";

kelvane::ordered_json default_settings() {
  kelvane::ordered_json s = kelvane::ordered_json::object();
  s["clearance_height_mm"] = 50.0;
  s["retract_height_mm"] = 10.0;
  s["max_spindle_rpm"] = 12000;
  s["max_feed_mmpm"] = 5000;
  return s;
}

std::string join(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

MachineProfileModule::MachineProfileModule(host::ModuleInfo info)
    : MachineProfile(std::move(info)), DEFAULT_SETTINGS_(default_settings()) {}

std::string MachineProfileModule::_get_settings_path() const {
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr || *appdata == '\0') return join(moduleInfo().dir, kSettingsFileName);
  const std::string folder = join(appdata, kProductFolder);
  if (auto err = kelvane::make_dirs(folder)) throw std::runtime_error(err->text);
  return join(folder, kSettingsFileName);
}

kelvane::ordered_json MachineProfileModule::load_settings() const {
  try {
    const std::string path = _get_settings_path();
    if (!kelvane::path_exists(path)) return DEFAULT_SETTINGS_;
    kelvane::FileError err;
    const auto bytes = kelvane::read_file_bytes(path, err);
    if (!bytes) return DEFAULT_SETTINGS_;
    const kelvane::JsonReading parsed = kelvane::parse_json_text(*bytes);
    if (parsed.status != kelvane::JsonReadStatus::Ok || !parsed.value.is_object()) return DEFAULT_SETTINGS_;
    kelvane::ordered_json settings = DEFAULT_SETTINGS_;
    // Known keys keep their place in the defaults' order; unknown ones follow in the file's order.
    for (const auto& [key, value] : parsed.value.items()) settings[key] = value;
    return settings;
  } catch (...) {
    // Any problem with the file means the defaults, without a word: the dialog is where the user repairs it.
    return DEFAULT_SETTINGS_;
  }
}

std::pair<bool, std::string> MachineProfileModule::save_settings(const kelvane::ordered_json& settings) const {
  try {
    const std::string path = _get_settings_path();
    const std::string text = kelvane::dump_json(settings, 2);
    const kelvane::FileLock lock(path);
    if (lock.error()) return {false, "Failed to save settings: " + lock.error()->text};
    if (auto err = kelvane::write_file_replacing(path, text)) return {false, "Failed to save settings: " + err->text};
    return {true, "Settings saved successfully."};
  } catch (const std::exception& e) {
    return {false, std::string("Failed to save settings: ") + e.what()};
  } catch (...) {
    // Anything thrown that is not a std::exception (those are caught above) fails the save with a plain reason: the
    // caller shows it.
    return {false, "Failed to save settings: unknown error"};
  }
}

}  // namespace kelvane::machine_profile

KELVANE_MODULE(kelvane::machine_profile::MachineProfileModule)
