#include "host/sim/loader/module_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace sim {

namespace {
using CreateFn = host::Module* (*)(const host::ModuleInfo&);

bool validName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.front() == '.' || name.back() == '.') return false;
  return true;
}
}  // namespace

DlModuleLoader::~DlModuleLoader() {
  // Module objects are destroyed, their files stay mapped: objects they handed out may still run their code.
  modules_.clear();
}

bool DlModuleLoader::hasPath(const std::string& dir) const {
  return std::find(path_.begin(), path_.end(), dir) != path_.end();
}

void DlModuleLoader::insertPath(size_t pos, const std::string& dir) {
  pos = std::min(pos, path_.size());
  path_.insert(path_.begin() + static_cast<long>(pos), dir);
}

void DlModuleLoader::appendPath(const std::string& dir) { path_.push_back(dir); }

std::string DlModuleLoader::locate(const std::string& name) const {
  std::string rel = name;
  std::replace(rel.begin(), rel.end(), '.', '/');
  for (const auto& dir : path_) {
    fs::path file = fs::path(dir) / (rel + ".so");
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return fs::absolute(file).lexically_normal().string();
  }
  throw host::ModuleLoadError("No module named '" + name + "'");
}

host::Ptr<host::Module> DlModuleLoader::build(const std::string& key, const std::string& file) {
  void* handle = nullptr;
  if (auto it = handles_.find(file); it != handles_.end()) {
    handle = it->second;
  } else {
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* err = dlerror();
      throw host::ModuleLoadError("cannot load module '" + key + "': " + (err ? err : "unknown error"));
    }
    handles_[file] = handle;
  }
  auto create = reinterpret_cast<CreateFn>(dlsym(handle, "kelvane_module_create"));
  if (!create) throw host::ModuleLoadError("module '" + key + "' has no kelvane_module_create");

  host::ModuleInfo info{key, file, fs::path(file).parent_path().string()};
  loading_.insert(key);
  struct Done {
    std::set<std::string>& s;
    const std::string& k;
    ~Done() { s.erase(k); }
  } done{loading_, key};
  return host::Ptr<host::Module>(create(info));
}

host::Ptr<host::Module> DlModuleLoader::load(const std::string& name) {
  if (!validName(name)) throw host::ModuleLoadError("invalid module name '" + name + "'");
  if (auto it = modules_.find(name); it != modules_.end()) return it->second;
  if (loading_.count(name)) throw host::ModuleLoadError("circular import of module '" + name + "'");
  std::string file = locate(name);
  auto mod = build(name, file);
  modules_[name] = mod;
  order_.push_back(name);
  return mod;
}

host::Ptr<host::Module> DlModuleLoader::loadFrom(const std::string& name, const std::string& dir) {
  if (!validName(name) || name.find('.') != std::string::npos)
    throw host::ModuleLoadError("invalid module name '" + name + "'");
  if (auto it = modules_.find(name); it != modules_.end()) return it->second;
  fs::path file = fs::path(dir) / (name + ".so");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw host::ModuleLoadError("No module named '" + name + "' in " + dir);
  auto mod = build(name, fs::absolute(file).lexically_normal().string());
  modules_[name] = mod;
  order_.push_back(name);
  return mod;
}

host::Ptr<host::Module> DlModuleLoader::reload(const std::string& name) {
  if (!validName(name)) throw host::ModuleLoadError("invalid module name '" + name + "'");
  auto it = modules_.find(name);
  if (it == modules_.end()) return load(name);
  std::string file = it->second->moduleInfo().file;
  // The old object goes first, as its state is replaced; a failing top level leaves the key out.
  modules_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
  auto mod = build(name, file);
  modules_[name] = mod;
  order_.push_back(name);
  return mod;
}

host::Ptr<host::Module> DlModuleLoader::loaded(const std::string& key) const {
  auto it = modules_.find(key);
  return it == modules_.end() ? nullptr : it->second;
}

std::vector<std::string> DlModuleLoader::loadedKeys() const { return order_; }

void DlModuleLoader::unloadAll() {
  // Newest first, as dependents are loaded after what they load.
  while (!order_.empty()) {
    modules_.erase(order_.back());
    order_.pop_back();
  }
}

}  // namespace sim
