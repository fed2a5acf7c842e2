#include "store/cutting_data.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

#include "common/text_file.h"
#include "store/cutting_data/builtin_materials.h"

namespace kelvane::cutting_data {
namespace {

void print_line(const std::string& line) { std::cout << line << std::endl; }

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return ".";
}

std::string join(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// What reading the user's file gave: its object, or why there is none.
struct UserFileReading {
  enum class Outcome { Missing, Object, NotObject, Corrupted, Unreadable } outcome = Outcome::Missing;
  kelvane::ordered_json presets = kelvane::ordered_json::object();
  std::optional<std::string> bytes;  // the file's content when it could be read
  std::string error;
};

UserFileReading read_user_file(const std::string& path) {
  UserFileReading r;
  if (!kelvane::path_exists(path)) return r;
  kelvane::FileError err;
  r.bytes = kelvane::read_file_bytes(path, err);
  if (!r.bytes) {
    r.outcome = UserFileReading::Outcome::Unreadable;
    r.error = err.text;
    return r;
  }
  kelvane::JsonReading parsed = kelvane::parse_json_text(*r.bytes);
  switch (parsed.status) {
    case kelvane::JsonReadStatus::NotUtf8:
      r.outcome = UserFileReading::Outcome::Unreadable;
      r.error = parsed.error;
      return r;
    case kelvane::JsonReadStatus::Syntax:
      r.outcome = UserFileReading::Outcome::Corrupted;
      r.error = parsed.error;
      return r;
    case kelvane::JsonReadStatus::Ok:
      break;
  }
  if (!parsed.value.is_object()) {
    r.outcome = UserFileReading::Outcome::NotObject;
    return r;
  }
  r.outcome = UserFileReading::Outcome::Object;
  r.presets = std::move(parsed.value);
  return r;
}

// Keeps the file that could not be read beside it before the save replaces it, under the first free name of
// path.bak, path.bak.1, ...: an earlier backup may hold the only copy of older presets. Its bytes are copied
// when they could be read; otherwise the backup is a second link to the same file. Gives the backup's path.
std::optional<kelvane::FileError> keep_backup(const std::string& path, const UserFileReading& reading,
                                              std::string& backup) {
  constexpr int kMostBackups = 10000;
  for (int n = 0; n < kMostBackups; ++n) {
    backup = path + ".bak" + (n == 0 ? std::string() : "." + std::to_string(n));
    std::optional<kelvane::FileError> err;
    if (reading.bytes) {
      err = kelvane::write_new_file(backup, *reading.bytes);
    } else if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      err = kelvane::FileError{errno, kelvane::os_error_text(errno, backup)};
    }
    if (!err || err->code != EEXIST) return err;
  }
  return kelvane::FileError{EEXIST, kelvane::os_error_text(EEXIST, backup)};
}

// The presets of a reading, as load_user_material_db gives them: an empty object, with a line on standard
// output, when the file held none.
kelvane::ordered_json presets_of(UserFileReading& r) {
  switch (r.outcome) {
    case UserFileReading::Outcome::Missing:
      break;
    case UserFileReading::Outcome::Object:
      return std::move(r.presets);
    case UserFileReading::Outcome::NotObject:
      print_line("Warning (cutting_data): User_Materials.json does not contain a valid dictionary. Returning empty.");
      break;
    case UserFileReading::Outcome::Corrupted:
      print_line("Warning (cutting_data): User_Materials.json is corrupted. Returning empty.");
      break;
    case UserFileReading::Outcome::Unreadable:
      print_line("Error reading User_Materials.json: " + r.error);
      break;
  }
  return kelvane::ordered_json::object();
}

const char* const kWriteFailed = "Could not write User_Materials.json.\nError: ";

std::pair<bool, std::string> write_failure(const std::string& path, const kelvane::FileError& err) {
  if (err.permission_denied()) return {false, "Permission denied writing to:\n" + path + "\nError: " + err.text};
  return {false, kWriteFailed + err.text};
}

// The save proper, with the file locked and `existing` read under that lock.
std::pair<bool, std::string> save_locked(const std::string& path, const kelvane::ordered_json& presets,
                                         const UserFileReading& existing) {
  const std::string text = kelvane::dump_json(presets, 4);
  // A file the store could not read holds presets the user cannot see; replacing it unseen would lose them,
  // so it is kept first.
  std::optional<std::string> backup;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec) && existing.outcome != UserFileReading::Outcome::Object &&
      existing.outcome != UserFileReading::Outcome::Missing) {
    std::string backup_path;
    if (auto err = keep_backup(path, existing, backup_path))
      return {false, std::string(kWriteFailed) + "the unreadable file could not be kept as a backup: " + err->text};
    backup = backup_path;
  }
  if (auto err = kelvane::write_file_replacing(path, text)) return write_failure(path, *err);
  std::string message = "Materials saved successfully.";
  if (backup) message += "\n\nThe previous User_Materials.json could not be read; it was kept as a backup:\n" + *backup;
  return {true, message};
}

class CuttingDataModule : public CuttingData {
 public:
  explicit CuttingDataModule(host::ModuleInfo info) : CuttingData(std::move(info)) {
    set_up_folder();
    DEFAULT_MATERIAL_DB_ = builtin_material_table();
  }

  const std::string& APP_NAME() const override { return APP_NAME_; }
  const std::string& USER_MATERIALS_FILE_NAME() const override { return USER_MATERIALS_FILE_NAME_; }
  const std::string& APP_DATA_DIR() const override { return APP_DATA_DIR_; }
  const std::string& AGENT_DATA_FOLDER() const override { return AGENT_DATA_FOLDER_; }
  const std::string& USER_MATERIALS_PATH() const override { return USER_MATERIALS_PATH_; }
  const std::optional<std::string>& HOME_DIR() const override { return HOME_DIR_; }
  const kelvane::ordered_json& DEFAULT_MATERIAL_DB() const override { return DEFAULT_MATERIAL_DB_; }

  kelvane::ordered_json load_user_material_db() const override {
    try {
      UserFileReading r = read_user_file(USER_MATERIALS_PATH_);
      return presets_of(r);
    } catch (const std::exception& e) {
      print_line(std::string("Error reading User_Materials.json: ") + e.what());
    }
    return kelvane::ordered_json::object();
  }

  std::pair<bool, std::string> save_user_material_db(const kelvane::ordered_json& user_data_dict) const override {
    if (!user_data_dict.is_object()) return {false, "Data to save must be a dictionary."};
    return guarded([&](const std::string& path) { return save_locked(path, user_data_dict, read_user_file(path)); });
  }

  std::pair<bool, std::string> update_user_material_db(
      const std::function<bool(kelvane::ordered_json& user_data_dict)>& change) const override {
    return guarded([&](const std::string& path) -> std::pair<bool, std::string> {
      UserFileReading existing = read_user_file(path);
      kelvane::ordered_json presets = presets_of(existing);
      if (!change(presets)) return {false, ""};
      if (!presets.is_object()) return {false, "Data to save must be a dictionary."};
      return save_locked(path, presets, existing);
    });
  }

  kelvane::ordered_json get_merged_material_db() const override {
    kelvane::ordered_json table = DEFAULT_MATERIAL_DB_;
    try {
      const kelvane::ordered_json user = load_user_material_db();
      // A user entry replaces the built-in one whole and keeps its place; new names follow. The table's own
      // search goes entry by entry, so the names are found through an index: a file may hold many presets.
      auto& entries =
          static_cast<kelvane::ordered_json::object_t::Container&>(table.get_ref<kelvane::ordered_json::object_t&>());
      std::unordered_map<std::string, std::size_t> index;
      for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
      for (const auto& [name, entry] : user.items()) {
        if (auto it = index.find(name); it != index.end())
          entries[it->second].second = entry;
        else
          entries.emplace_back(name, entry);
      }
      return table;
    } catch (const std::exception& e) {
      print_line(std::string("Error during merge process: ") + e.what() + ". Using default DB only.");
    }
    return DEFAULT_MATERIAL_DB_;
  }

 private:
  // A save of the user's file under its lock; never throws.
  template <class Save>
  std::pair<bool, std::string> guarded(const Save& save) const {
    const std::string& path = USER_MATERIALS_PATH_;
    try {
      const kelvane::FileLock lock(path);
      if (lock.error()) return write_failure(path, *lock.error());
      return save(path);
    } catch (const std::exception& e) {
      return {false, std::string(kWriteFailed) + e.what()};
    } catch (...) {
      // Anything thrown that is not a std::exception (those are caught above) fails the save with a plain reason: the
      // caller shows it.
      return {false, std::string(kWriteFailed) + "unknown error"};
    }
  }

  void set_up_folder() {
    try {
      const char* appdata = std::getenv("APPDATA");
      if (appdata != nullptr && *appdata != '\0') {
        APP_DATA_DIR_ = appdata;
      } else {
        print_line("Warning (cutting_data): APPDATA env not found. Falling back to HOME_DIR.");
        APP_DATA_DIR_ = home_folder();
      }
      AGENT_DATA_FOLDER_ = join(APP_DATA_DIR_, APP_NAME_);
      if (auto err = kelvane::make_dirs(AGENT_DATA_FOLDER_)) throw std::runtime_error(err->text);
      USER_MATERIALS_PATH_ = join(AGENT_DATA_FOLDER_, USER_MATERIALS_FILE_NAME_);
    } catch (const std::exception& e) {
      print_line(std::string("CRITICAL (cutting_data): Failed to create APPDATA path: ") + e.what() +
                 ". Falling back to HOME_DIR.");
      HOME_DIR_ = home_folder();
      USER_MATERIALS_PATH_ = join(*HOME_DIR_, USER_MATERIALS_FILE_NAME_);
    }
  }

  const std::string APP_NAME_ = "Kelvane";
  const std::string USER_MATERIALS_FILE_NAME_ = "User_Materials.json";
  std::string APP_DATA_DIR_;
  std::string AGENT_DATA_FOLDER_;
  std::string USER_MATERIALS_PATH_;
  std::optional<std::string> HOME_DIR_;
  kelvane::ordered_json DEFAULT_MATERIAL_DB_;
};

}  // namespace
}  // namespace kelvane::cutting_data

KELVANE_MODULE(kelvane::cutting_data::CuttingDataModule)
