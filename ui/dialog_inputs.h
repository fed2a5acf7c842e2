// Small helpers of the main dialog's input handling: inputs looked up in _command_inputs by identifier (an
// identifier that is not registered is skipped by every helper) and drop-downs refilled from name lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

inline host::Ptr<host::CommandInput> registered(const CommandDeckModule& deck, const std::string& id) {
  auto it = deck._command_inputs.find(id);
  return it == deck._command_inputs.end() ? nullptr : it->second;
}

template <class T>
host::Ptr<T> registered_as(const CommandDeckModule& deck, const std::string& id) {
  return host::as<T>(registered(deck, id));
}

inline void set_visible(const CommandDeckModule& deck, const std::string& id, bool visible) {
  if (auto input = registered(deck, id)) input->isVisible(visible);
}

inline void set_text(const CommandDeckModule& deck, const std::string& id, const std::string& text) {
  if (auto box = registered_as<host::TextBoxCommandInput>(deck, id)) box->text(text);
}

// Clears the drop-down and adds every name, selected where `selected(name)` holds.
inline void refill(const host::Ptr<host::DropDownCommandInput>& dropDown, const std::vector<std::string>& names,
                   const std::function<bool(const std::string&)>& selected) {
  auto items = dropDown->listItems();
  items->clear();
  for (const auto& name : names) items->add(name, selected(name));
}

// Refills with the one name equal to `preselected` selected (none when it is empty or not listed).
inline void refill_exact(const host::Ptr<host::DropDownCommandInput>& dropDown, const std::vector<std::string>& names,
                         const std::string& preselected) {
  refill(dropDown, names, [&](const std::string& name) { return !preselected.empty() && name == preselected; });
}

}  // namespace kelvane::command_deck
