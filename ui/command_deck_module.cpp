// command_deck's top-level code: its folder on the search path, and the guarded loads of its two neighbours.
#include "ui/command_deck_module.h"

#include <filesystem>

namespace kelvane::command_deck {

CommandDeckModule::CommandDeckModule(const host::ModuleInfo& info) : CommandDeck(info) {
  _current_dir = std::filesystem::absolute(info.dir).lexically_normal().string();
  auto& loader = host::loader();
  if (!loader.hasPath(_current_dir)) loader.insertPath(0, _current_dir);
  RESOURCES_DIR_ = (std::filesystem::path(_current_dir) / "resources").string();

  // Only a load error makes a neighbour unavailable; any other failure of its top level fails this load too.
  try {
    core_logic = loader.loadAs<core::MachiningCoreApi>("machining_core");
    CORE_AVAILABLE_ = true;
  } catch (const host::ModuleLoadError&) {
    core_logic = nullptr;
    CORE_AVAILABLE_ = false;
  }
  try {
    materials_db = loader.load("cutting_data");
    MATERIALS_AVAILABLE_ = true;
  } catch (const host::ModuleLoadError&) {
    materials_db = nullptr;
    MATERIALS_AVAILABLE_ = false;
  }
}

std::string icon_folder(const CommandDeckModule& deck, const std::string& command_id) {
  return (std::filesystem::path(deck.RESOURCES_DIR()) / command_id).string();
}

}  // namespace kelvane::command_deck

KELVANE_MODULE(kelvane::command_deck::CommandDeckModule)
