// The simulated host's module loader: modules are shared objects opened with dlopen.
#pragma once

#include <map>
#include <set>

#include "host/api/loader.h"

namespace sim {

class DlModuleLoader : public host::ModuleLoader {
 public:
  DlModuleLoader() = default;
  ~DlModuleLoader() override;

  std::vector<std::string> searchPath() const override { return path_; }
  bool hasPath(const std::string& dir) const override;
  void insertPath(size_t pos, const std::string& dir) override;
  void appendPath(const std::string& dir) override;

  host::Ptr<host::Module> load(const std::string& name) override;
  host::Ptr<host::Module> reload(const std::string& name) override;
  host::Ptr<host::Module> loaded(const std::string& key) const override;
  std::vector<std::string> loadedKeys() const override;
  void unloadAll() override;

  // ---- the host's own loading of an add-in's entry module: by its file in `dir`, whatever the search path.
  host::Ptr<host::Module> loadFrom(const std::string& name, const std::string& dir);

 private:
  // The file for a name along the search path; throws ModuleLoadError when there is none.
  std::string locate(const std::string& name) const;
  host::Ptr<host::Module> build(const std::string& key, const std::string& file);

  std::vector<std::string> path_;
  std::map<std::string, host::Ptr<host::Module>> modules_;
  std::vector<std::string> order_;        // keys in load order
  std::set<std::string> loading_;         // keys whose top-level code is running
  std::map<std::string, void*> handles_;  // file -> dlopen handle, kept open for the process's life
};

}  // namespace sim
