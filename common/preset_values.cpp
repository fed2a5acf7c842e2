/*
 * Walks the requested sections of a preset, collects a text for each value that is present but
 * unusable, and joins such texts into one sentence for the user. A fixed table pairs each section
 * with the keys to check; the tier list has its own test, while the other keys must hold positive
 * numbers. The message builder does not test for an empty list, so its sentence makes sense only
 * when something was collected.
 */
#include "common/preset_values.h"

#include <utility>

#include "common/json_text.h"

namespace kelvane {

namespace {

// The keys of each section that the runs take speeds and feeds from.
const std::vector<std::pair<std::string, std::vector<std::string>>>& read_keys() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
      {"Milling", {"Vc", "fz"}}, {"Drilling", {"Vc", "fn_tiers"}}, {"Tapping", {"Vc"}}};
  return keys;
}

// A preset's own text can be long: the message quotes its start.
constexpr size_t kQuoted = 40;

std::string quoted(const ordered_json& value) {
  // The replace handler substitutes invalid UTF-8; the default strict handler would throw while
  // the message is being built.
  std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  if (text.size() > kQuoted) text = text.substr(0, kQuoted) + "...";
  return text;
}

bool positive_number(const ordered_json& value) {
  const auto number = finite_number(value);
  return number && *number > 0;
}

// A list of pairs of finite numbers; nothing (null, an empty list) is no tier at all.
bool usable_tiers(const ordered_json& tiers) {
  if (tiers.is_null()) return true;
  if (!tiers.is_array()) return false;
  for (const auto& tier : tiers)
    if (!tier.is_array() || tier.size() != 2 || !finite_number(tier[0]) || !finite_number(tier[1])) return false;
  return true;
}

}  // namespace

std::vector<std::string> unusable_cutting_values(const ordered_json& preset, const std::vector<std::string>& sections) {
  std::vector<std::string> out;
  if (!preset.is_object()) return out;
  for (const auto& section : sections) {
    const auto entry = preset.find(section);
    if (entry == preset.end() || entry->is_null()) continue;
    if (!entry->is_object()) {
      // A section holding 5 gives "Milling (5)". It has no keys to look up, so the walk goes on to
      // the next section.
      out.push_back(section + " (" + quoted(*entry) + ")");
      continue;
    }
    for (const auto& [name, keys] : read_keys()) {
      // A section name outside the table matches no row and gets only the record check above.
      if (name != section) continue;
      for (const auto& key : keys) {
        const auto value = entry->find(key);
        // An absent key is skipped, but one that is present goes through its test even when it
        // holds null.
        if (value == entry->end()) continue;
        const bool usable = key == "fn_tiers" ? usable_tiers(*value) : positive_number(*value);
        if (!usable) out.push_back(section + " " + key + " (" + quoted(*value) + ")");
      }
    }
  }
  return out;
}

std::string unusable_cutting_values_message(const std::string& preset_name, const std::vector<std::string>& values) {
  std::string list;
  for (const auto& value : values) list += (list.empty() ? "" : ", ") + value;
  const std::string preset = preset_name.empty() ? "The material preset" : "Material preset \"" + preset_name + "\"";
  return preset + " has cutting values that cannot be used: " + list +
         ". No spindle speeds or feeds were taken from them.";
}

}  // namespace kelvane
