// The local tool library listing and the highlight of a group's faces in the main dialog.
#include "common/tool_library_listing.h"
#include "host/api/brep.h"
#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

namespace {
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
    // The Remover lists through the same search: both dialogs offer the same libraries.
    for (const auto& rel : kelvane::list_local_tool_libraries(kelvane::local_tool_library_folder())) result[rel] = rel;
  } catch (...) {
    // A library folder that cannot be listed (a filesystem error, a name that cannot be read) offers no libraries:
    // the dialog shows an empty list instead of failing.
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
        if (auto face = host::cast<host::BRepFace>(entity))
          native = face->nativeObject();
        else if (auto edge = host::cast<host::BRepEdge>(entity))
          native = edge->nativeObject();
        if (native) {
          try {
            sel->addSelection(native);
          } catch (...) {
            // Refused in both forms: this entity is not highlighted, the others still are.
          }
        }
      }
    }
  } catch (...) {
    // A highlight the host refuses part-way keeps what was added: highlighting never fails the dialog.
  }
}

}  // namespace kelvane::command_deck
