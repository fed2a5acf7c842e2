// The Manage Materials dialog: the material list, the action buttons and the edit form, in display order.
#include <algorithm>

#include "commands/material_editor/material_editor_module.h"

namespace kelvane::material_editor {

namespace {

constexpr const char* kTiersHelp =
    "<b>Feed Tiers Format: (Max_Dia:Feed)</b><br>Separate pairs with comma (,)<br><br><b>Example:</b> "
    "<code>2:0.03, 6:0.08, 12:0.15</code><br>- Drills 0-2mm: 0.03 mm/rev<br>- Drills 2-6mm: 0.08 mm/rev<br>- "
    "Drills 6-12mm+: 0.15 mm/rev";

template <class T>
host::Ptr<T> added(host::Ptr<T> input, const char* id) {
  if (!input) throw host::HostError(std::string("the host did not add the input ") + id);
  return input;
}

void add_speed(const host::Ptr<host::CommandInputs>& form, const char* id, const char* label) {
  added(form->addValueInput(id, label, "m/min", host::ValueInput::createByReal(0.0)), id);
}

}  // namespace

void MaterialEditorModule::fill_material_list(const host::Ptr<host::DropDownCommandInput>& list) {
  auto items = list->listItems();
  if (!items) throw host::HostError("the material list has no items");
  const auto state = load_all_dbs();
  std::vector<std::string> names;
  for (const auto& [name, preset] : state->merged_db.items()) names.push_back(name);
  // std::string orders by unsigned bytes: UTF-8 names by code point.
  std::sort(names.begin(), names.end());
  items->add(kPlaceholder, true, "");
  for (const auto& name : names) items->add(name, false, "");
}

void MaterialEditorModule::create_ui(const host::Ptr<host::CommandInputs>& inputs,
                                     const host::Ptr<host::Application>&) {
  if (!inputs) throw host::HostError("the host gave no dialog inputs");
  if (!MATERIALS_AVAILABLE) {
    added(inputs->addTextBoxCommandInput("error", "", "Error: Could not load cutting_data", 2, true), "error");
    return;
  }
  auto list = added(
      inputs->addDropDownCommandInput("materialList", "Select Material", host::DropDownStyles::TextListDropDownStyle),
      "materialList");
  fill_material_list(list);

  auto buttons = added(inputs->addGroupCommandInput("btnGroup", "Actions"), "btnGroup");
  buttons->isExpanded(true);
  auto button_inputs = added(buttons->children(), "btnGroup children");
  added(button_inputs->addBoolValueInput("newBtn", "Clear for New Material", false), "newBtn");
  added(button_inputs->addBoolValueInput("deleteBtn", "Delete/Reset Selected", false), "deleteBtn")->isEnabled(false);

  auto form_group = added(inputs->addGroupCommandInput("formGroup", "Material Editor"), "formGroup");
  form_group->isExpanded(true);
  auto form = added(form_group->children(), "formGroup children");
  added(form->addStringValueInput("matName", "Material Name", ""), "matName")->isReadOnly(true);
  added(form->addTextBoxCommandInput("matSource", "", "Source: (Select a material)", 1, true), "matSource");
  add_speed(form, "matDrillVc", "Drilling Vc (m/min)");
  added(form->addStringValueInput("matDrillFnTiers", "Drilling Feed Tiers", ""), "matDrillFnTiers");
  added(form->addTextBoxCommandInput("fnTiersHelp", "", kTiersHelp, 8, true), "fnTiersHelp");
  add_speed(form, "matTapVc", "Tapping Vc (m/min)");
  add_speed(form, "matMillVc", "Milling Vc (m/min)");
  added(form->addValueInput("matMillFz", "Milling Fz (mm/tooth)", "mm", host::ValueInput::createByReal(0.0)),
        "matMillFz");

  clear_fields(inputs);
}

void MaterialEditorModule::refresh_ui(const host::Ptr<host::CommandInputs>& inputs,
                                      const host::Ptr<host::UserInterface>&) {
  auto list = host::as<host::DropDownCommandInput>(inputs->itemById("materialList"));
  if (!list) return;
  auto items = list->listItems();
  if (!items) throw host::HostError("the material list has no items");
  items->clear();
  fill_material_list(list);
  clear_fields(inputs);
}

}  // namespace kelvane::material_editor
