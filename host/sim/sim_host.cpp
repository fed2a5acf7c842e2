#include "host/sim/sim_host.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace sim {

namespace {
std::string makeTempFolder() {
  fs::path base = fs::temp_directory_path();
  std::string templ = (base / "kelvane-appdata-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary APPDATA folder");
  return templ;
}
}  // namespace

SimHost::SimHost(SimHostOptions options)
    : app_(std::make_shared<SimApplication>()),
      addinDir_(options.addinDir.empty() ? std::string(KELVANE_DEFAULT_ADDIN_DIR) : options.addinDir) {
  if (host::Application::get()) throw std::logic_error("another simulated host is running in this process");
  if (const char* old = std::getenv("APPDATA")) oldAppData_ = old;
  if (options.appData) {
    appData_ = *options.appData;
  } else {
    appData_ = makeTempFolder();
    ownAppData_ = true;
  }
  setenv("APPDATA", appData_.c_str(), 1);

  if (options.userInterface) {
    ui_ = std::make_shared<SimUserInterface>(options.layout);
    app_->setUserInterface(ui_);
    std::weak_ptr<SimUserInterface> weak = ui_;
    app_->addEventListener([weak] {
      if (auto ui = weak.lock()) ui->processEvents();
    });
  }
  host::Application::install(app_);
  host::ModuleLoader::install(&loader_);
}

SimHost::~SimHost() { shutdown(); }

void SimHost::shutdown() {
  if (std::exchange(shutDown_, true)) return;
  // Modules go first: their destructors may still reach the host.
  loader_.unloadAll();
  host::ModuleLoader::install(nullptr);
  host::Application::install(nullptr);
  if (oldAppData_)
    setenv("APPDATA", oldAppData_->c_str(), 1);
  else
    unsetenv("APPDATA");
  if (ownAppData_) {
    std::error_code ec;
    fs::remove_all(appData_, ec);
  }
}

host::Ptr<host::Module> SimHost::loadEntry(const std::string& name) { return loader_.loadFrom(name, addinDir_); }

}  // namespace sim
