#include "core/shared/tool_library.h"

#include "common/number_text.h"
#include "core/core_module.h"

namespace kelvane::core {

host::Ptr<host::URL> MachiningCore::_get_tool_library_url() const {
  // The path is used as stored: the host resolves it and refuses one that leaves the local library folder.
  if (ACTIVE_TOOL_LIB_PATH && !ACTIVE_TOOL_LIB_PATH->empty())
    return host::URL::create("toollibraryroot://Local/" + *ACTIVE_TOOL_LIB_PATH);
  return MILLING_LIB_URL;
}

host::Ptr<host::Tool> MachiningCore::_find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>& tools_list,
                                                                const std::string& display_name) const {
  return core::_find_tool_by_display_name(tools_list, display_name);
}

std::optional<double> tool_parameter_number(const host::Ptr<host::Tool>& tool, const std::string& name) {
  if (!tool) throw host::HostError("no tool");
  auto params = tool->parameters();
  if (!params) throw host::HostError("tool has no parameters");
  auto param = params->itemByName(name);
  if (!param) return std::nullopt;
  auto value = param->value();
  if (auto real = host::cast<host::FloatParameterValue>(value)) return real->value();
  if (auto integer = host::cast<host::IntegerParameterValue>(value)) return static_cast<double>(integer->value());
  throw host::HostError("tool parameter '" + name + "' holds no number");
}

std::optional<std::string> tool_display_name(const host::Ptr<host::Tool>& tool) {
  auto diameter_cm = tool_parameter_number(tool, "tool_diameter");
  if (!diameter_cm) return std::nullopt;
  return "D" + kelvane::fixed_text(*diameter_cm * 10.0, 1) + "mm";
}

host::Ptr<host::Tool> _find_tool_by_display_name(const std::vector<host::Ptr<host::Tool>>& tools_list,
                                                 const std::string& display_name) {
  if (display_name.empty() || tools_list.empty()) return nullptr;
  for (const auto& tool : tools_list) {
    // One tool the host cannot describe is passed over: the user's choice may be any of the others.
    try {
      auto name = tool_display_name(tool);
      if (name && *name == display_name) return tool;
    } catch (const std::exception&) {
    }
  }
  return nullptr;
}

host::Ptr<host::ToolLibrary> open_tool_library(const host::Ptr<host::URL>& url) {
  auto manager = host::CAMManager::get();
  if (!manager) throw host::HostError("no CAM manager");
  auto libraries = manager->libraryManager();
  if (!libraries) throw host::HostError("no library manager");
  auto tool_libraries = libraries->toolLibraries();
  if (!tool_libraries) throw host::HostError("no tool libraries");
  return tool_libraries->toolLibraryAtURL(url);
}

std::vector<host::Ptr<host::Tool>> flat_end_mills(const host::Ptr<host::ToolLibrary>& library) {
  std::vector<host::Ptr<host::Tool>> tools;
  // A library that cannot be queried offers no tools; one that fails part-way offers those read so far.
  try {
    if (!library) return tools;
    auto query = library->createQuery();
    query->criteria()->add("tool_type", host::ValueInput::createByString("flat end mill"));
    for (const auto& result : query->execute())
      if (auto tool = result ? result->tool() : nullptr) tools.push_back(tool);
  } catch (...) {
    // A query the library refuses lists the mills found so far: no mill means the agents build nothing.
  }
  return tools;
}

}  // namespace kelvane::core
