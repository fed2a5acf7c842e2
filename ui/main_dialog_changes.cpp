// The main dialog's reactions to its own inputs, tested one after another on the changed input's identifier:
// the mode, the operation list, the bore range, the scan button and the show buttons. Each reaction that
// reports its own failures does so itself; anything else ends the change in the handler's catch-all.
#include "ui/dialog_inputs.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool pressed(const host::Ptr<host::CommandInput>& input) {
  auto button = host::as<host::BoolValueCommandInput>(input);
  return button && button->value();
}

}  // namespace

void CommandDeckModule::switch_mode(const host::Ptr<host::DropDownCommandInput>& mode) {
  auto item = mode ? mode->selectedItem() : nullptr;
  if (!item) return;
  const bool custom = item->index() == 1;
  _set_operations_visible(custom);
  if (custom) return;
  _clear_highlights();
  if (auto ops = registered_as<host::DropDownCommandInput>(*this, "operationsDropdown")) {
    auto items = ops->listItems();
    for (size_t i = 0; i < items->count(); ++i) items->item(i)->isSelected(false);
  }
}

void CommandDeckModule::note_user_pick(const std::string& id) {
  std::vector<std::string> tokens;
  // A special-pocket row's pick belongs to the pocket the row shows: a rescan that puts another pocket there
  // must not hand it this tool.
  if (starts_with(id, "apocket_") && _preview_data && _preview_data->apocket_groups) {
    const size_t row = static_cast<size_t>(std::stoi(id.substr(id.rfind('_') + 1)));
    if (row < _preview_data->apocket_groups->size()) tokens = (*_preview_data->apocket_groups)[row].entity_tokens;
  }
  _user_picks[id] = std::move(tokens);
}

void CommandDeckModule::keep_picks_of_unchanged_apocket_rows() {
  const auto* groups = _preview_data && _preview_data->apocket_groups ? &*_preview_data->apocket_groups : nullptr;
  std::erase_if(_user_picks, [&](const auto& pick) {
    const auto& [id, tokens] = pick;
    if (!starts_with(id, "apocket_") || !groups || tokens.empty()) return true;
    const size_t row = static_cast<size_t>(std::stoi(id.substr(id.rfind('_') + 1)));
    return row >= groups->size() || (*groups)[row].entity_tokens != tokens;
  });
}

void CommandDeckModule::main_dialog_changed(const host::Ptr<host::InputChangedEventArgs>& args) {
  auto input = args->input();
  const std::string id = input->id();

  if (is_tool_list(id)) note_user_pick(id);
  if (id == "agentMode") switch_mode(host::as<host::DropDownCommandInput>(input));
  if (id == "operationsDropdown") select_families(host::as<host::DropDownCommandInput>(input));
  if ((id == "bore_min" || id == "bore_max") && _preview_data) filter_bore_range();
  if (id == "scanButton" && pressed(input)) scan_and_refresh(host::as<host::BoolValueCommandInput>(input));

  for (const auto& family : show_families())
    if ((family.exact ? id == family.prefix : starts_with(id, family.prefix)) && pressed(input))
      show_group(family, host::as<host::BoolValueCommandInput>(input));
}

}  // namespace kelvane::command_deck
