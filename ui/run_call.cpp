// The one call into machining_core's run: every argument by name, the run's result unused.
#include "ui/command_deck_module.h"

namespace command_deck {

void CommandDeckModule::call_run(const RunChoices&) {
  throw host::HostError("machining_core offers no run yet");
}

}  // namespace command_deck
