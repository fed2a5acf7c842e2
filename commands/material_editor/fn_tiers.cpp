// Drilling feed tiers as one line of text, and back.
#include <algorithm>

#include "commands/material_editor/material_editor_module.h"
#include "common/number_text.h"
#include "common/strict_number.h"

namespace kelvane::material_editor {

namespace {

constexpr const char* kTierField = "Drilling Feed Tiers";

std::string tier_value_text(const kelvane::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return kelvane::number_text(value);
  throw std::invalid_argument("a tier value is neither a number nor text");
}

bool is_empty_value(const kelvane::ordered_json& value) {
  if (value.is_null()) return true;
  if (value.is_array() || value.is_object()) return value.empty();
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_string()) return value.get<std::string>().empty();
  if (value.is_number()) return value.get<double>() == 0.0;
  return false;
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t found; (found = text.find(at, start)) != std::string::npos; start = found + 1)
    parts.push_back(text.substr(start, found - start));
  parts.push_back(text.substr(start));
  return parts;
}

// A text the user must correct: the reason, and how a good text looks.
struct FormatError {
  std::string detail;
};

double read_number(const std::string& part) {
  const auto reading = kelvane::parse_decimal(kelvane::strip_ascii_space(part));
  if (!reading.value) throw FormatError{reading.error};
  return *reading.value;
}

TierList read_tiers(const std::string& text) {
  TierList tiers;
  for (const auto& segment : split(text, ',')) {
    const auto parts = split(segment, ':');
    if (parts.size() != 2) throw FormatError{"Invalid format in segment: '" + segment + "'. Must be 'Dia:Feed'."};
    const double diameter = read_number(parts[0]);
    const double feed = read_number(parts[1]);
    if (diameter <= 0 || feed <= 0)
      throw FormatError{"Values must be positive: Dia=" + kelvane::real_text(diameter) +
                        ", Feed=" + kelvane::real_text(feed) + "."};
    tiers.emplace_back(diameter, feed);
  }
  std::stable_sort(tiers.begin(), tiers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return tiers;
}

}  // namespace

std::string format_fn_tiers(const kelvane::ordered_json& fn_tiers_list) {
  if (is_empty_value(fn_tiers_list)) return "";
  try {
    if (!fn_tiers_list.is_array()) throw std::invalid_argument("the tiers are not a list");
    std::string text;
    for (const auto& pair : fn_tiers_list) {
      if (!pair.is_array() || pair.size() != 2) throw std::invalid_argument("a tier is not a pair");
      if (!text.empty()) text += ", ";
      text += tier_value_text(pair[0]) + ":" + tier_value_text(pair[1]);
    }
    return text;
  } catch (const std::exception&) {
    return "ERROR_FORMATTING";
  }
}

TierReading parse_fn_tiers(const std::string& fn_tiers_str, const host::Ptr<host::UserInterface>& ui) {
  if (fn_tiers_str.empty()) return {TierList{}, std::nullopt};
  std::string message;
  try {
    return {read_tiers(fn_tiers_str), std::nullopt};
  } catch (const FormatError& error) {
    message =
        std::string("Invalid '") + kTierField + "' format.\n" + error.detail + "\n\nExample: 2:0.03, 4:0.06, 10:0.14";
  } catch (const std::exception& error) {
    message = std::string("Failed to parse '") + kTierField + "':\n" + error.what();
  }
  if (ui) ui->messageBox(message);
  return {std::nullopt, message};
}

}  // namespace kelvane::material_editor
