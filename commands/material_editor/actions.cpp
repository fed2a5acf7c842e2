// The dialog's reactions: choosing a preset, the two buttons, and OK.
#include "commands/material_editor/material_editor_module.h"
#include "common/require.h"
#include "common/white_space.h"
#include "store/cutting_data.h"

namespace kelvane::material_editor {

namespace {

template <class T>
host::Ptr<T> form_input(const host::Ptr<host::CommandInputs>& form, const char* id) {
  auto input = host::as<T>(form->itemById(id));
  if (!input) throw host::HostError(std::string("the form has no input ") + id);
  return input;
}

kelvane::ordered_json tiers_json(const TierList& tiers) {
  auto list = kelvane::ordered_json::array();
  for (const auto& [diameter, feed] : tiers) list.push_back({diameter, feed});
  return list;
}

}  // namespace

void MaterialEditorModule::handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                                                const host::Ptr<host::CommandInput>& changed_input,
                                                const host::Ptr<host::UserInterface>& ui) {
  try {
    if (!changed_input) throw host::HostError("the host gave no changed input");
    // The event hands over the collection that holds the changed input: a button's is its group's. The form
    // and the list are found from the dialog's own inputs.
    auto dialog_inputs = inputs;
    if (auto command = changed_input->parentCommand())
      if (auto top = command->commandInputs()) dialog_inputs = top;
    const auto id = changed_input->id();
    if (id == "materialList") {
      auto list = host::as<host::DropDownCommandInput>(changed_input);
      if (!list) throw host::HostError("materialList is not a drop-down");
      auto item = list->selectedItem();
      if (item && item->name() != kPlaceholder)
        populate_fields(dialog_inputs, item->name());
      else
        clear_fields(dialog_inputs);
    } else if (id == "newBtn" || id == "deleteBtn") {
      auto button = host::as<host::BoolValueCommandInput>(changed_input);
      if (!button) throw host::HostError(id + " is not a button");
      if (!button->value()) return;
      button->value(false);
      if (id == "newBtn")
        clear_fields(dialog_inputs);
      else
        delete_selected(dialog_inputs, ui);
    }
  } catch (...) {
    // Any failure while following the change (a HostError from a dialog input, a store that cannot be read) is shown
    // with its trace: the dialog stays as it was.
    if (ui) ui->messageBox("Input Changed Failed:\n" + host::format_trace());
  }
}

void MaterialEditorModule::delete_selected(const host::Ptr<host::CommandInputs>& inputs,
                                           const host::Ptr<host::UserInterface>& ui) {
  // Every outcome of a deletion is told in a message box, the question first: without the user interface the
  // deletion fails before it reads or writes anything.
  kelvane::require(ui, "user interface");
  auto list = host::as<host::DropDownCommandInput>(inputs->itemById("materialList"));
  if (!list) {
    ui->messageBox("Error: Material list not found.", "Delete Error");
    return;
  }
  auto item = list->selectedItem();
  if (!item) {
    ui->messageBox("Cannot delete. Nothing is selected.", "Delete Error");
    return;
  }
  const auto name = item->name();
  if (name == kPlaceholder) return;
  const auto answer =
      ui->messageBox("Are you sure you want to delete '" + name +
                         "'?\n\n(This only deletes your custom version. If it's a Default, it will reset.)",
                     "Confirm Deletion", host::MessageBoxButtonTypes::YesNoButtonType);
  if (answer == host::DialogResults::DialogNo) return;

  if (!materials_db) {
    ui->messageBox("Error: '" + name + "' not found in user database.", "Error");
    return;
  }
  // The file is read again under its lock: a preset another save added meanwhile stays.
  bool found = false;
  const auto [saved, message] = materials_db->update_user_material_db([&](kelvane::ordered_json& user) {
    found = user.is_object() && user.contains(name);
    if (found) user.erase(name);
    return found;
  });
  if (!found) {
    ui->messageBox("Error: '" + name + "' not found in user database.", "Error");
    return;
  }
  if (saved) {
    ui->messageBox("'" + name + "' has been deleted/reset.", "Success");
    refresh_ui(inputs, ui);
  } else {
    ui->messageBox("Failed to save changes:\n" + message, "Error");
  }
}

bool MaterialEditorModule::handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                                          const host::Ptr<host::UserInterface>& ui) {
  try {
    return save_form(inputs, ui);
  } catch (...) {
    // Any failure while saving (a HostError from the form, a store that cannot be written) is shown with its trace;
    // the false result keeps the dialog and its form open.
    if (ui) ui->messageBox("Execute Failed:\n" + host::format_trace());
    return false;
  }
}

bool MaterialEditorModule::save_form(const host::Ptr<host::CommandInputs>& inputs,
                                     const host::Ptr<host::UserInterface>& ui) {
  if (!inputs) throw host::HostError("the host gave no dialog inputs");
  if (!ui) throw host::HostError("the host gave no user interface");
  auto form_group = host::as<host::GroupCommandInput>(inputs->itemById("formGroup"));
  if (!form_group) {
    ui->messageBox("Error: Could not find 'formGroup'.", "Save Error");
    return false;
  }
  auto form = form_group->children();
  if (!form) throw host::HostError("the host gave no children of formGroup");
  const std::string name(
      kelvane::strip_white_space(form_input<host::StringValueCommandInput>(form, "matName")->value()));
  const double drill_vc = form_input<host::ValueCommandInput>(form, "matDrillVc")->value();
  const std::string tiers_text = form_input<host::StringValueCommandInput>(form, "matDrillFnTiers")->value();
  const double tap_vc = form_input<host::ValueCommandInput>(form, "matTapVc")->value();
  const double mill_vc = form_input<host::ValueCommandInput>(form, "matMillVc")->value();
  const double mill_fz = fz_from_input(form_input<host::ValueCommandInput>(form, "matMillFz")->value());

  if (name.empty()) {
    ui->messageBox("Material Name cannot be empty.", "Save Error");
    return false;
  }
  // A preset under the list's placeholder could never be chosen again, nor deleted.
  if (name == kPlaceholder) {
    ui->messageBox(std::string("'") + kPlaceholder + "' cannot be used as a material name.", "Save Error");
    return false;
  }
  const auto tiers = parse_fn_tiers(tiers_text, ui);
  if (tiers.message) return false;

  kelvane::ordered_json entry = kelvane::ordered_json::object();
  entry["Drilling"] = {{"Vc", drill_vc}, {"fn_tiers", tiers_json(*tiers.tiers)}};
  entry["Tapping"] = {{"Vc", tap_vc}, {"fn_is_pitch", true}};
  entry["Milling"] = {{"Vc", mill_vc}, {"fz", mill_fz}};

  if (!materials_db) throw host::HostError("cutting_data is not loaded");
  // The file is read again under its lock: a preset another save added meanwhile stays.
  const auto [saved, message] = materials_db->update_user_material_db([&](kelvane::ordered_json& user) {
    if (!user.is_object()) throw std::invalid_argument("the user's presets are not a map");
    user[name] = entry;
    return true;
  });
  if (!saved) {
    ui->messageBox("Failed to save material:\n" + message, "Save Error");
    return false;
  }
  std::string done = "Material '" + name + "' has been saved successfully.";
  // The store says more than its plain success when it had to keep an unreadable file aside.
  const std::string plain = "Materials saved successfully.";
  if (message.rfind(plain, 0) == 0)
    done += message.substr(plain.size());
  else
    done += "\n\n" + message;
  ui->messageBox(done, "Save Complete");
  return true;
}

}  // namespace kelvane::material_editor
