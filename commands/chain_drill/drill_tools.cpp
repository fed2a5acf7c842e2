#include "commands/chain_drill/drill_tools.h"
#include "common/require.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "common/number_text.h"
#include "common/tool_library_listing.h"

namespace kelvane::chain_drill {

namespace {

// The keywords are ASCII, so ASCII lower-casing is all the tests need.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The plain value of a parameter as text: texts as they are, numbers in the system's number text.
std::string value_text(const host::Ptr<host::ParameterValue>& value) {
  if (auto s = host::cast<host::StringParameterValue>(value)) return s->value();
  if (auto c = host::cast<host::ChoiceParameterValue>(value)) return c->value();
  if (auto f = host::cast<host::FloatParameterValue>(value)) return kelvane::real_text(f->value());
  if (auto i = host::cast<host::IntegerParameterValue>(value)) return kelvane::int_text(i->value());
  if (auto b = host::cast<host::BooleanParameterValue>(value)) return b->value() ? "true" : "false";
  throw host::HostError("the parameter holds no plain value");
}

double number_value(const host::Ptr<host::ParameterValue>& value) {
  if (auto f = host::cast<host::FloatParameterValue>(value)) return f->value();
  if (auto i = host::cast<host::IntegerParameterValue>(value)) return static_cast<double>(i->value());
  throw host::HostError("the parameter holds no number");
}

std::string strip_quotes(const std::string& text) {
  const auto quote = [](char c) { return c == '\'' || c == '"'; };
  size_t begin = 0, end = text.size();
  while (begin < end && quote(text[begin])) ++begin;
  while (end > begin && quote(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The tool type, read as robustly as the host allows: its value, else its expression without quotes, else the
// text form of the value object itself.
std::optional<std::string> tool_type_text(const host::Ptr<host::CAMParameter>& param) {
  try {
    return lower(value_text(param->value()));
  } catch (...) {
    // No readable value: the expression is tried next.
  }
  try {
    return lower(strip_quotes(param->expression()));
  } catch (...) {
    // No readable expression: the value's type name is tried last.
  }
  try {
    auto value = param->value();
    if (value) return lower(value->objectType());
  } catch (...) {
    // Nothing readable: the tool has no type text.
  }
  return std::nullopt;
}

std::optional<DrillToolEntry> drill_tool_entry(const host::Ptr<host::Tool>& tool) {
  if (!tool) throw host::HostError("the library gave no tool");
  auto params = tool->parameters();
  if (!params) throw host::HostError("the tool has no parameters");
  auto type_param = params->itemByName("tool_type");
  if (!type_param) return std::nullopt;

  std::string raw_expr = "N/A";
  try {
    raw_expr = type_param->expression();
  } catch (...) {
    // The listing shows "N/A" for an expression the host cannot give.
  }
  auto tool_type = tool_type_text(type_param);
  if (!tool_type) return std::nullopt;

  // A description the host cannot give counts as none: the entry is then named after its diameter.
  std::optional<std::string> description;
  try {
    description = tool->description();
  } catch (...) {
    // Counted as no description (above).
  }
  const std::string desc = description ? lower(*description) : std::string();

  const bool is_spot = contains(*tool_type, "spot") || contains(*tool_type, "center") || contains(desc, "spot") ||
                       contains(desc, "center");
  const bool is_drill = !is_spot && (contains(*tool_type, "drill") || contains(desc, "drill"));
  if (!is_spot && !is_drill) return std::nullopt;

  auto diameter_param = params->itemByName("tool_diameter");
  const double diameter_mm = diameter_param ? number_value(diameter_param->value()) * 10 : 0.0;
  const std::string diameter_text = kelvane::fixed_text(diameter_mm, 1);

  DrillToolEntry entry;
  entry.tool = tool;
  entry.type = is_spot ? "spot" : "drill";
  entry.original_type = *tool_type;
  entry.raw_expr = raw_expr;
  entry.desc = desc;
  entry.diameter_mm = diameter_mm;
  entry.name = description ? *description : "Drill " + diameter_text + "mm";
  entry.display = "Ø" + diameter_text + " - " + entry.name;
  return entry;
}

}  // namespace

std::vector<DrillToolEntry> _load_drill_tools_from_library(const std::string& lib_path) {
  std::vector<DrillToolEntry> entries;
  try {
    auto manager = host::CAMManager::get();
    if (!manager) throw host::HostError("no CAM manager");
    auto url = host::URL::create("toollibraryroot://Local/" + lib_path);
    auto libraries = kelvane::require(kelvane::require(manager->libraryManager(), "library manager")->toolLibraries(),
                                      "tool libraries");
    auto library = libraries->toolLibraryAtURL(url);
    if (library) {
      for (size_t i = 0; i < library->count(); ++i) {
        auto tool = library->item(i);
        try {
          if (auto entry = drill_tool_entry(tool)) entries.push_back(std::move(*entry));
        } catch (...) {
          // This tool cannot be read; the others still can.
        }
      }
    }
  } catch (...) {
    // What was collected before the library failed is still offered.
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DrillToolEntry& a, const DrillToolEntry& b) { return a.diameter_mm < b.diameter_mm; });
  return entries;
}

std::vector<std::pair<std::string, std::string>> _get_local_tool_libraries() {
  std::vector<std::pair<std::string, std::string>> found;
  try {
    // The main dialog lists through the same search: both dialogs offer the same libraries.
    for (const auto& rel : kelvane::list_local_tool_libraries(kelvane::local_tool_library_folder()))
      found.emplace_back(rel, rel);
  } catch (...) {
    // A library folder that cannot be listed (a filesystem error, a name that cannot be read) offers no libraries:
    // the dialog shows an empty list instead of failing.
    return {};
  }
  return found;
}

}  // namespace kelvane::chain_drill
