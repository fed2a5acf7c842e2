// The main dialog's reactions to its own inputs (mode, operation list, preview scan, diameter ranges, show
// buttons) belong to the dialog's input handling, which joins this file.
#include "ui/command_deck_module.h"

namespace command_deck {

void CommandDeckModule::main_dialog_changed(const host::Ptr<host::InputChangedEventArgs>&) {}

}  // namespace command_deck
