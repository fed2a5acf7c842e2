// The host's module loader: a search path, modules loaded by name once per process, package members,
// reload, the table of loaded modules, and the formatted trace of the current error.
#pragma once

#include <string>
#include <vector>

#include "host/api/core.h"

namespace host {

// What the loader tells a module about itself when it builds it.
struct ModuleInfo {
  std::string key;   // the name it was loaded under: "machining_core", "surfacing.freeform_mill"
  std::string file;  // absolute path of the module's file
  std::string dir;   // absolute path of the folder that holds the file
};

// A loaded module. The object is the module's state: its constructor is the module's top-level code.
class Module {
 public:
  explicit Module(ModuleInfo info) : info_(std::move(info)) {}
  virtual ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const ModuleInfo& moduleInfo() const { return info_; }

 private:
  ModuleInfo info_;
};

// The module, or a module it loads without a guard, cannot be found or its file fails to load.
class ModuleLoadError : public std::runtime_error {
 public:
  explicit ModuleLoadError(const std::string& what);
  ~ModuleLoadError() override;
};

// A request to end the process. Not a std::exception: only a catch-everything guard stops it.
class Interrupt {
 public:
  explicit Interrupt(std::string reason = "KeyboardInterrupt") : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

class ModuleLoader {
 public:
  virtual ~ModuleLoader();

  // The process's loader; throws HostError when no host has installed one.
  static ModuleLoader& instance();
  static void install(ModuleLoader* loader);

  // ---- search path: absolute folders, searched in order
  virtual std::vector<std::string> searchPath() const = 0;
  virtual bool hasPath(const std::string& dir) const = 0;
  // Inserts at `pos` (clamped to the end).
  virtual void insertPath(size_t pos, const std::string& dir) = 0;
  virtual void appendPath(const std::string& dir) = 0;

  // ---- loading
  // "name" or "package.name". Loads once per key: a later load returns the same module. A failure leaves no
  // entry in the table. Throws ModuleLoadError, or whatever the module's top-level code throws.
  virtual Ptr<Module> load(const std::string& name) = 0;
  // Builds a fresh module object for a loaded key (its top-level code runs again); loads it when absent.
  virtual Ptr<Module> reload(const std::string& name) = 0;
  // The loaded module under that key, or null.
  virtual Ptr<Module> loaded(const std::string& key) const = 0;
  virtual std::vector<std::string> loadedKeys() const = 0;
  // Drops every module (host shut-down).
  virtual void unloadAll() = 0;

  // Loads and casts to a module interface; throws ModuleLoadError when the module is not a T.
  template <class T>
  Ptr<T> loadAs(const std::string& name) {
    return as<T>(load(name), name);
  }
  template <class T>
  Ptr<T> reloadAs(const std::string& name) {
    return as<T>(reload(name), name);
  }
  template <class T>
  Ptr<T> loadedAs(const std::string& key) const {
    return std::dynamic_pointer_cast<T>(loaded(key));
  }

 private:
  template <class T>
  static Ptr<T> as(const Ptr<Module>& m, const std::string& name) {
    auto t = std::dynamic_pointer_cast<T>(m);
    if (!t) throw ModuleLoadError("cannot import name '" + name + "': module has another interface");
    return t;
  }
};

// Shorthand for ModuleLoader::instance().
inline ModuleLoader& loader() { return ModuleLoader::instance(); }

// Inside a catch block: the formatted trace of the current error, its type and message and the chain of
// nested exceptions, most recent last. Outside a catch block: "NoneType: None".
std::string format_trace();

}  // namespace host

// Every module file defines its module class and names it once with this macro.
#define KELVANE_MODULE(ClassName)                                                        \
  extern "C" __attribute__((visibility("default"))) host::Module* kelvane_module_create( \
      const host::ModuleInfo& info) {                                                    \
    return new ClassName(info);                                                          \
  }
