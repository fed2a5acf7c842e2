// One simulated host for a test or the driver: installs the application (with the simulated user interface, or
// none), a dlopen module loader, and an APPDATA folder of its own; takes everything down again on destruction.
// One SimHost at a time per process: the application and the loader are process-wide.
#pragma once

#include <optional>
#include <string>

#include "host/api/loader.h"
#include "host/sim/application.h"
#include "host/sim/loader/module_loader.h"
#include "host/sim/ui/user_interface.h"

namespace sim {

struct SimHostOptions {
  // False: the host runs without a user interface (Application::userInterface() is null).
  bool userInterface = true;
  UiLayout layout;
  // The add-in folder; empty: the build's add-in folder.
  std::string addinDir;
  // APPDATA for the host's life; unset: a fresh temporary folder, removed again at the end.
  std::optional<std::string> appData;
};

class SimHost {
 public:
  explicit SimHost(SimHostOptions options = {});
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  SimApplication& app() const { return *app_; }
  host::Ptr<SimApplication> application() const { return app_; }
  // Null for a host without a user interface.
  host::Ptr<SimUserInterface> ui() const { return ui_; }
  DlModuleLoader& loader() { return loader_; }
  const std::string& addinDir() const { return addinDir_; }
  const std::string& appData() const { return appData_; }

  // Ends the host's session as its destruction does, once: the add-in's modules are dropped (their destructors
  // may still reach the host), the application and the loader uninstalled, APPDATA restored and a temporary
  // APPDATA folder removed. What the session made (documents, shapes) is freed only when the host goes.
  void shutdown();

  // Loads the add-in's entry module as the host loads an add-in: from its file in the add-in folder, without
  // putting that folder on the module search path. Throws ModuleLoadError when it cannot be loaded.
  host::Ptr<host::Module> loadEntry(const std::string& name = "addin_entry");
  template <class T>
  host::Ptr<T> loadEntryAs(const std::string& name = "addin_entry") {
    auto t = std::dynamic_pointer_cast<T>(loadEntry(name));
    if (!t) throw host::ModuleLoadError("module '" + name + "' has another interface");
    return t;
  }

 private:
  host::Ptr<SimApplication> app_;
  host::Ptr<SimUserInterface> ui_;
  DlModuleLoader loader_;
  std::string addinDir_;
  std::string appData_;
  bool ownAppData_ = false;
  std::optional<std::string> oldAppData_;
  bool shutDown_ = false;
};

}  // namespace sim
