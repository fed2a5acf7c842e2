// The one call into machining_core's run: every argument by name, the run's result unused.
#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

void CommandDeckModule::call_run(const RunChoices& choices) {
  core::RunRequest request;
  request.context = std::nullopt;
  request.material_data = choices.material_data;
  request.material_name = choices.material_name;
  request.tool_library_path = choices.tool_library_path;
  request.operations_config = choices.operations_config;
  request.diameter_limits = choices.diameter_limits;
  request.preview_tool_overrides = choices.preview_tool_overrides;
  request.cutting_mode = choices.cutting_mode;
  core_logic->run(request);
}

}  // namespace kelvane::command_deck
