// The command_deck module object: the module's state and the host event handler classes that share it. The
// module's own files (start-up, dialogs, input handling, the run request) all work on this one object.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/machining_core.h"
#include "host/api/ui.h"
#include "ui/command_deck.h"

namespace command_deck {

struct CommandSpec {
  const char* id;
  const char* name;
  const char* description;
};

// The order in which definitions are removed and created.
inline constexpr std::array<CommandSpec, 5> DEFINITION_ORDER{{
    {CommandDeck::COMMAND_ID_MAIN, CommandDeck::COMMAND_NAME_MAIN, CommandDeck::COMMAND_DESC_MAIN},
    {CommandDeck::COMMAND_ID_HOLE_SEARCHER, CommandDeck::COMMAND_NAME_HOLE_SEARCHER,
     CommandDeck::COMMAND_DESC_HOLE_SEARCHER},
    {CommandDeck::COMMAND_ID_MATERIAL_MGR, CommandDeck::COMMAND_NAME_MATERIAL_MGR,
     CommandDeck::COMMAND_DESC_MATERIAL_MGR},
    {CommandDeck::COMMAND_ID_SETTINGS, CommandDeck::COMMAND_NAME_SETTINGS, CommandDeck::COMMAND_DESC_SETTINGS},
    {CommandDeck::COMMAND_ID_REMOVER, CommandDeck::COMMAND_NAME_REMOVER, CommandDeck::COMMAND_DESC_REMOVER},
}};

// The order of the panel's controls: the main command first, chain drilling second.
inline constexpr std::array<const char*, 5> CONTROL_ORDER{
    CommandDeck::COMMAND_ID_MAIN, CommandDeck::COMMAND_ID_REMOVER, CommandDeck::COMMAND_ID_HOLE_SEARCHER,
    CommandDeck::COMMAND_ID_MATERIAL_MGR, CommandDeck::COMMAND_ID_SETTINGS};

class CommandDeckModule;

// ---- host event handlers: no state of their own beyond the module they serve

class CommandCreatedHandler : public host::CommandCreatedEventHandler {
 public:
  explicit CommandCreatedHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::CommandCreatedEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class InputChangedHandler : public host::InputChangedEventHandler {
 public:
  explicit InputChangedHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::InputChangedEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class CommandExecuteHandler : public host::CommandEventHandler {
 public:
  explicit CommandExecuteHandler(CommandDeckModule& deck) : deck_(deck) {}
  void notify(const host::Ptr<host::CommandEventArgs>& args) override;

 private:
  CommandDeckModule& deck_;
};

class CommandDeckModule : public CommandDeck {
 public:
  explicit CommandDeckModule(const host::ModuleInfo& info);

  void start() override;
  void stop() override;

  const std::string& current_dir() const override { return _current_dir; }
  const std::string& RESOURCES_DIR() const override { return RESOURCES_DIR_; }
  bool CORE_AVAILABLE() const override { return CORE_AVAILABLE_; }
  bool MATERIALS_AVAILABLE() const override { return MATERIALS_AVAILABLE_; }
  size_t handler_count() const override { return _handlers.size(); }

  // ---- module state, shared by every handler of the module (process-wide, no copies)
  std::string _current_dir;
  std::string RESOURCES_DIR_;
  host::Ptr<core::MachiningCoreApi> core_logic;  // null when machining_core did not load
  bool CORE_AVAILABLE_ = false;
  host::Ptr<host::Module> materials_db;  // cutting_data; null when it did not load
  bool MATERIALS_AVAILABLE_ = false;
  // Every handler the module attached, kept alive here: the host holds handlers weakly.
  std::vector<std::shared_ptr<void>> _handlers;
  // The main dialog created last: its inputs by id, the library listing it showed, its last preview scan.
  nlohmann::ordered_map<std::string, host::Ptr<host::CommandInput>> _command_inputs;
  nlohmann::ordered_map<std::string, std::string> _tool_lib_paths;
  std::optional<nlohmann::ordered_json> _preview_data;
};

// The icon folder of a command.
std::string icon_folder(const CommandDeckModule& deck, const std::string& command_id);

}  // namespace command_deck
