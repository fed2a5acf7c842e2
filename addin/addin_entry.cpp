#include "addin/addin_entry.h"

#include <exception>
#include <string>

#include "host/api/core.h"
#include "ui/command_deck.h"

namespace kelvane {

namespace {

// The host's user interface, or null when it runs without one. Having no application at all is a host
// failure that reaches the caller.
host::Ptr<host::UserInterface> host_ui() {
  auto app = host::Application::get();
  if (!app) throw host::HostError("no host application");
  return app->userInterface();
}

void tell(const std::string& text, const std::string& title) {
  if (auto ui = host_ui()) ui->messageBox(text, title);
}

class AddinEntryModule : public AddinEntry {
 public:
  explicit AddinEntryModule(const host::ModuleInfo& info) : AddinEntry(info) {}

  void run(const std::any&) override {
    _init_ui();
    if (ui_available_ && _ui_layer) {
      try {
        _ui_layer->start();
      } catch (...) {
        // Whatever the UI layer's start throws (a host call it makes failing, or anything else) is shown with its
        // trace: the add-in stays loaded without its panel.
        tell("Failed to start UI:\n" + host::format_trace(), "KELVANE Error");
      }
      return;
    }
    tell("UI layer (command_deck) failed to load.", "KELVANE Load Error");
  }

  void stop(const std::any&) override {
    if (!ui_available_ || !_ui_layer) return;
    try {
      _ui_layer->stop();
    } catch (...) {
      // The host is shutting the add-in down: nothing to report to and nothing to retry.
    }
  }

  bool UI_AVAILABLE() const override { return ui_available_; }
  host::Ptr<CommandDeck> ui_layer() const override { return _ui_layer; }

 private:
  void _init_ui() {
    if (_ui_layer) return;
    try {
      const std::string& current_dir = moduleInfo().dir;
      auto& loader = host::loader();
      if (!loader.hasPath(current_dir)) loader.insertPath(0, current_dir);
      _ui_layer = loader.loadAs<CommandDeck>("command_deck");
      ui_available_ = true;
      return;
    } catch (const host::ModuleLoadError&) {
      tell("Fatal Error: Could not import command_deck.\n\n" + host::format_trace(), "KELVANE Load Error");
    } catch (const std::exception&) {
      tell("Error importing command_deck:\n" + host::format_trace(), "KELVANE Load Error");
    }
    // An interrupt is no error of the load: it passes to the host untouched.
    _ui_layer = nullptr;
    ui_available_ = false;
  }

  host::Ptr<CommandDeck> _ui_layer;
  bool ui_available_ = false;
};

}  // namespace

}  // namespace kelvane

KELVANE_MODULE(kelvane::AddinEntryModule)
