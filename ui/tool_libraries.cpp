// The local tool library listing and the highlight of a group's faces in the main dialog.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "host/api/brep.h"
#include "ui/command_deck_module.h"

namespace command_deck {

namespace fs = std::filesystem;

namespace {
bool is_json_name(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 5);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".json";
}

host::Ptr<host::SelectionCommandInput> highlight_input(const CommandDeckModule& deck) {
  auto it = deck._command_inputs.find("highlightSelection");
  if (it == deck._command_inputs.end()) return nullptr;
  return host::as<host::SelectionCommandInput>(it->second);
}
}  // namespace

nlohmann::ordered_map<std::string, std::string> CommandDeckModule::_get_local_tool_libraries(
    const host::Ptr<host::UserInterface>&) const {
  nlohmann::ordered_map<std::string, std::string> result;
  try {
    const char* appdata = std::getenv("APPDATA");
    if (!appdata || !*appdata) return {};
    const fs::path root = fs::path(appdata) / "Autodesk" / "CAM360" / "libraries" / "Local";
    if (!fs::exists(root)) return {};
    // Links are not followed, so the search never leaves the folder nor loops.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (!name.empty() && name[0] == '.') {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory() || !is_json_name(name)) continue;
      const std::string rel = it->path().lexically_relative(root).generic_string();
      if (rel.empty()) throw fs::filesystem_error("path outside the library folder", it->path(), {});
      result[rel] = rel;
    }
  } catch (...) {
    return {};
  }
  return result;
}

void CommandDeckModule::_clear_highlights() {
  try {
    if (auto sel = highlight_input(*this)) sel->clearSelection();
  } catch (...) {
    // The input may belong to a dialog that has closed: nothing is highlighted then.
  }
}

void CommandDeckModule::_highlight_faces(const std::vector<host::Ptr<host::Base>>& faces) {
  try {
    auto sel = highlight_input(*this);
    if (!sel) return;
    sel->clearSelection();
    for (const auto& entity : faces) {
      try {
        sel->addSelection(entity);
      } catch (...) {
        // Entities seen through an occurrence may be refused where their native body is taken.
        host::Ptr<host::Base> native;
        if (auto face = host::cast<host::BRepFace>(entity)) native = face->nativeObject();
        else if (auto edge = host::cast<host::BRepEdge>(entity)) native = edge->nativeObject();
        if (native) {
          try {
            sel->addSelection(native);
          } catch (...) {
          }
        }
      }
    }
  } catch (...) {
  }
}

}  // namespace command_deck
