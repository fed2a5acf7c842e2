// Showing and hiding the main dialog's custom-mode section.
#include "ui/command_deck_module.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {
void hide_family(CommandDeckModule& deck, const RowFamily& family,
                 void (*hide)(CommandDeckModule&, const std::string&)) {
  for (int i = 0; i < family.rows; ++i) {
    hide(deck, row_id(family.prefix, "title", i));
    for (const auto& slot : family.slots) hide(deck, row_id(family.prefix, slot.part, i));
    hide(deck, row_id(family.prefix, "show", i));
  }
}

void hide_input(CommandDeckModule& deck, const std::string& id) {
  auto it = deck._command_inputs.find(id);
  if (it != deck._command_inputs.end() && it->second) it->second->isVisible(false);
}
}  // namespace

// Showing reveals the scan button alone: the operation list and the rows wait for a scan and the user's ticks.
void CommandDeckModule::_set_operations_visible(bool visible) {
  auto scan = _command_inputs.find("scanButton");
  if (scan != _command_inputs.end() && scan->second) scan->second->isVisible(visible);
  if (visible) return;
  hide_input(*this, "operationsDropdown");
  for (const auto& range : MIN_MAX_DROPDOWNS) hide_input(*this, range.id);
  for (const auto* families :
       {&pocket_row_families(), &rough_row_families(), &finish_row_families(), &row_families_3d()})
    for (const auto& family : *families) hide_family(*this, family, hide_input);
  for (const char* id : SECTION_SINGLE_IDS) hide_input(*this, id);
}

}  // namespace kelvane::command_deck
