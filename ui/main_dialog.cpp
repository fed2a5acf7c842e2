// The main dialog as the command-created handler builds it: the general inputs, the hidden custom-mode
// controls and every group row, in display order. Each input is created, hidden when it belongs to the
// custom-mode section, then entered in _command_inputs; the warning boxes and the hint line are not entered.
#include <algorithm>
#include <vector>

#include "ui/command_deck_module.h"
#include "ui/main_dialog_layout.h"

namespace kelvane::command_deck {

const std::vector<RowFamily>& pocket_row_families() {
  static const std::vector<RowFamily> families{
      {"pocket", "Pocket ", MAX_POCKETS, {{"rough", "Rough Tool"}, {"floor", "Finish Floor"}, {"wall", "Finish Wall"}}},
      {"through", "Through ", MAX_THROUGH, {{"rough", "Rough Tool"}, {"wall", "Finish Wall"}}},
      {"apocket", "A.Pocket ", MAX_APOCKET, {{"rough", "Rough Tool"}, {"wall", "Wall Tool"}, {"floor", "Floor Tool"}}},
  };
  return families;
}

const std::vector<RowFamily>& rough_row_families() {
  static const std::vector<RowFamily> families{
      {"rough_island", "Rough Island ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"rough_open", "Rough Open Pocket ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"rough_over", "Rough Over Island ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
  };
  return families;
}

const std::vector<RowFamily>& finish_row_families() {
  static const std::vector<RowFamily> families{
      {"finish_floor", "Finish Floor ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"finish_island", "Finish Island ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"finish_over", "Finish Over Island ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
  };
  return families;
}

const std::vector<RowFamily>& row_families_3d() {
  static const std::vector<RowFamily> families{
      {"3d_blend", "Blend ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"3d_scallop", "Scallop ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"3d_contour", "Contour ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
      {"3d_parallel", "Parallel ", MAX_GROUP_ROWS, {{"tool", "Tool"}}},
  };
  return families;
}

std::string row_id(const char* prefix, const char* part, int row) {
  return std::string(prefix) + "_" + part + "_" + std::to_string(row);
}

bool is_tool_list(const std::string& id) {
  for (const char* single : {"rough_profile_tool", "finish_profile_tool", "3d_rough_tool"})
    if (id == single) return true;
  for (const auto* families :
       {&pocket_row_families(), &rough_row_families(), &finish_row_families(), &row_families_3d()})
    for (const auto& family : *families)
      for (const auto& slot : family.slots)
        for (int i = 0; i < family.rows; ++i)
          if (id == row_id(family.prefix, slot.part, i)) return true;
  return false;
}

namespace {

using host::DropDownStyles;

struct Builder {
  CommandDeckModule& deck;
  const host::Ptr<host::CommandInputs>& inputs;

  template <class T>
  host::Ptr<T> keep(const std::string& id, host::Ptr<T> input, bool hidden) {
    if (!input) throw host::HostError("the host did not create the input '" + id + "'");
    if (hidden) input->isVisible(false);
    deck._command_inputs[id] = input;
    return input;
  }
  host::Ptr<host::DropDownCommandInput> dropDown(const std::string& id, const std::string& label, bool hidden,
                                                 DropDownStyles style = DropDownStyles::TextListDropDownStyle) {
    return keep(id, inputs->addDropDownCommandInput(id, label, style), hidden);
  }
  void warning(const std::string& id, const std::string& text) {
    if (!inputs->addTextBoxCommandInput(id, "", text, 1, true))
      throw host::HostError("the host did not create the input '" + id + "'");
  }
  void textBox(const std::string& id, const std::string& text) {
    keep(id, inputs->addTextBoxCommandInput(id, "", text, 1, true), true);
  }
  void button(const std::string& id, const std::string& label) {
    keep(id, inputs->addBoolValueInput(id, label, false), true);
  }
  void rows(const RowFamily& family) {
    for (int i = 0; i < family.rows; ++i) {
      textBox(row_id(family.prefix, "title", i), family.title + std::to_string(i + 1));
      for (const auto& slot : family.slots) dropDown(row_id(family.prefix, slot.part, i), slot.label, true);
      button(row_id(family.prefix, "show", i), SHOW_LABEL);
    }
  }
};

void add_item(const host::Ptr<host::DropDownCommandInput>& dropDown, const std::string& name, bool selected) {
  dropDown->listItems()->add(name, selected, "");
}

void select_first_when_none(const host::Ptr<host::DropDownCommandInput>& dropDown) {
  auto items = dropDown->listItems();
  if (items->count() == 0) return;
  for (size_t i = 0; i < items->count(); ++i)
    if (items->item(i)->isSelected()) return;
  items->item(0)->isSelected(true);
}

}  // namespace

void CommandDeckModule::build_main_dialog(const host::Ptr<host::CommandInputs>& inputs,
                                          const host::Ptr<host::UserInterface>& ui) {
  _command_inputs = {};
  Builder b{*this, inputs};

  // Material preset.
  std::optional<nlohmann::ordered_json> table = MATERIALS_AVAILABLE_ ? material_table() : std::nullopt;
  if (table && table->is_object()) {
    if (!table->empty()) {
      auto preset = b.dropDown("materialPreset", "Material Preset", false);
      std::vector<std::string> names;
      for (const auto& [name, data] : table->items()) names.push_back(name);
      std::sort(names.begin(), names.end());
      for (const auto& name : names) add_item(preset, name, name == "AL6061 (Al-Mg-Si)");
      select_first_when_none(preset);
    } else {
      b.warning("matError", "Warning: Material database is empty.");
    }
  } else {
    b.warning("matError", "Warning: Could not load cutting_data");
  }

  // Tool library.
  _tool_lib_paths = _get_local_tool_libraries(ui);
  if (!_tool_lib_paths.empty()) {
    auto library = b.dropDown("toolLibrary", "Tool Library", false);
    std::vector<std::string> names;
    for (const auto& [name, path] : _tool_lib_paths) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) add_item(library, name, false);
    select_first_when_none(library);
  } else {
    b.warning("libError", "Warning: No local tool libraries found.");
  }

  auto mode = b.dropDown("agentMode", "Mode", false);
  add_item(mode, "Auto (Run All)", true);
  add_item(mode, "Custom (Select Operations)", false);
  auto cutting = b.dropDown("cuttingMode", "Cutting Mode", false);
  add_item(cutting, "HEM (High Efficiency Machining)", true);
  add_item(cutting, "Standard", false);

  _preview_data.reset();
  _user_picks.clear();

  b.button("scanButton", "\U0001F50D Scan Preview");
  b.dropDown("operationsDropdown", "Operations", true, DropDownStyles::CheckBoxDropDownStyle);
  for (const auto& range : MIN_MAX_DROPDOWNS) add_item(b.dropDown(range.id, range.label, true), "None", true);

  auto highlight = inputs->addSelectionInput("highlightSelection", "Highlight", "Highlighted geometry");
  if (!highlight) throw host::HostError("the host did not create the input 'highlightSelection'");
  highlight->addSelectionFilter("Faces");
  highlight->addSelectionFilter("Edges");
  highlight->setSelectionLimits(0, 0);
  b.keep("highlightSelection", highlight, true);

  // Group rows of the pocket families.
  for (const auto& family : pocket_row_families()) b.rows(family);

  // Roughing, finishing and 3D sections.
  b.textBox("rough_profile_title", "<b>Rough Profile (Silhouette)</b>");
  b.dropDown("rough_profile_tool", "Profile Tool", true);
  for (const auto& family : rough_row_families()) b.rows(family);
  for (const auto& family : finish_row_families()) b.rows(family);
  b.textBox("finish_profile_title", "<b>Finish Profile</b>");
  b.dropDown("finish_profile_tool", "Profile Tool", true);
  b.textBox("3d_rough_title", "<b>3D Rough</b>");
  b.dropDown("3d_rough_tool", "Rough Tool", true);
  b.button("3d_rough_show", "\U0001F441 Show 3D Surfaces");
  b.textBox("3d_finish_title", "<b>3D Finish</b>");
  for (const auto& family : row_families_3d()) b.rows(family);

  _set_operations_visible(false);
  if (!inputs->addTextBoxCommandInput("infoText", "", "Select material and tool library, then click OK to run.", 2,
                                      true))
    throw host::HostError("the host did not create the input 'infoText'");
}

}  // namespace kelvane::command_deck
