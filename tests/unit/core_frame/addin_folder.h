// A throw-away add-in folder assembled from built modules, with a fresh simulated loader searching it: lets a
// test decide which of machining_core's neighbours exist.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "host/sim/loader/module_loader.h"

class AddinFolder {
 public:
  AddinFolder() {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane_addin_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    loader_.appendPath(dir_.string());
    host::ModuleLoader::install(&loader_);
  }
  ~AddinFolder() {
    loader_.unloadAll();
    host::ModuleLoader::install(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  AddinFolder(const AddinFolder&) = delete;
  AddinFolder& operator=(const AddinFolder&) = delete;

  // Copies a built module of the add-in ("island_claims", "pocketing/apocket_claims") to the same place here.
  void addBuilt(const std::string& rel) { copy(std::filesystem::path(KELVANE_ADDIN_DIR) / (rel + ".so"), rel); }
  // Places a fixture module file under the name `rel` ("surfacing/freeform_mill").
  void addFixture(const std::string& fixture, const std::string& rel) {
    copy(std::filesystem::path(CORE_FRAME_NEIGHBOUR_DIR) / (fixture + ".so"), rel);
  }
  const std::filesystem::path& dir() const { return dir_; }
  sim::DlModuleLoader& loader() { return loader_; }
  host::ModuleInfo infoFor(const std::string& key) const {
    return {key, (dir_ / (key + ".so")).string(), dir_.string()};
  }

 private:
  void copy(const std::filesystem::path& from, const std::string& rel) {
    auto to = dir_ / (rel + ".so");
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::path dir_;
  sim::DlModuleLoader loader_;
};
