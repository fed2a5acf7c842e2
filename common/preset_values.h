// The cutting values of a material preset that a run cannot use: what the user is told when an operation's
// speeds or feeds could not be taken from the preset chosen for it.
#pragma once

#include <string>
#include <vector>

#include "common/json_text.h"

namespace kelvane {

// The values of the preset's sections (in the order given: "Milling", "Drilling", "Tapping") that are there but
// cannot be used, each as the section, the key and the text the preset holds ("Milling Vc (\"fast\")"): a
// section that is not a record; a "Vc" or "fz" that is not a finite number above zero; "fn_tiers" that is not a
// list of pairs of finite numbers. What is absent is not named: the runs have their own rules for it.
std::vector<std::string> unusable_cutting_values(const ordered_json& preset, const std::vector<std::string>& sections);

// One message naming the preset and its values that cannot be used.
std::string unusable_cutting_values_message(const std::string& preset_name, const std::vector<std::string>& values);

}  // namespace kelvane
