// The edit form: one preset shown with its source, or the new-material state.
#include "commands/material_editor/material_editor_module.h"

namespace kelvane::material_editor {

namespace {

struct FormInputs {
  host::Ptr<host::StringValueCommandInput> name;
  host::Ptr<host::TextBoxCommandInput> source;
  host::Ptr<host::ValueCommandInput> drill_vc;
  host::Ptr<host::StringValueCommandInput> drill_tiers;
  host::Ptr<host::ValueCommandInput> tap_vc;
  host::Ptr<host::ValueCommandInput> mill_vc;
  host::Ptr<host::ValueCommandInput> mill_fz;
  host::Ptr<host::BoolValueCommandInput> delete_button;
};

host::Ptr<host::CommandInputs> children_of(const host::Ptr<host::GroupCommandInput>& group) {
  auto children = group->children();
  if (!children) throw host::HostError("the host gave no children of " + group->id());
  return children;
}

// The form's inputs, every one looked up before any is written; null for those the dialog lacks. Nothing at
// all when either group is missing.
std::optional<FormInputs> find_form(const host::Ptr<host::CommandInputs>& inputs) {
  auto form_group = host::as<host::GroupCommandInput>(inputs->itemById("formGroup"));
  auto button_group = host::as<host::GroupCommandInput>(inputs->itemById("btnGroup"));
  if (!form_group || !button_group) return std::nullopt;
  auto form = children_of(form_group);
  auto buttons = children_of(button_group);
  return FormInputs{
      host::as<host::StringValueCommandInput>(form->itemById("matName")),
      host::as<host::TextBoxCommandInput>(form->itemById("matSource")),
      host::as<host::ValueCommandInput>(form->itemById("matDrillVc")),
      host::as<host::StringValueCommandInput>(form->itemById("matDrillFnTiers")),
      host::as<host::ValueCommandInput>(form->itemById("matTapVc")),
      host::as<host::ValueCommandInput>(form->itemById("matMillVc")),
      host::as<host::ValueCommandInput>(form->itemById("matMillFz")),
      host::as<host::BoolValueCommandInput>(buttons->itemById("deleteBtn")),
  };
}

const kelvane::ordered_json& section(const kelvane::ordered_json& preset, const char* name) {
  static const kelvane::ordered_json empty = kelvane::ordered_json::object();
  if (!preset.is_object()) throw std::invalid_argument("the preset is not a map");
  auto found = preset.find(name);
  return found == preset.end() ? empty : *found;
}

// A value of the preset's section, as stored; the default when the key is absent.
double number_in(const kelvane::ordered_json& group, const char* key) {
  if (!group.is_object()) throw std::invalid_argument("a section of the preset is not a map");
  auto found = group.find(key);
  if (found == group.end()) return 0.0;
  if (!found->is_number()) throw std::invalid_argument(std::string("'") + key + "' is not a number");
  return found->get<double>();
}

void report(const std::string& prefix) {
  const auto trace = host::format_trace();
  if (auto app = host::Application::get())
    if (auto ui = app->userInterface()) ui->messageBox(prefix + trace);
}

}  // namespace

void MaterialEditorModule::populate_fields(const host::Ptr<host::CommandInputs>& inputs,
                                           const std::string& material_name) {
  try {
    auto state = _material_manager_state;
    if (!state || state->merged_db.empty()) state = load_all_dbs();
    const auto& merged = state->merged_db;
    auto entry = merged.find(material_name);
    if (entry == merged.end() || entry->is_null() || entry->empty()) return;

    const bool in_defaults = state->default_db_keys.count(material_name) > 0;
    const bool in_user = state->user_db.contains(material_name);
    const bool is_default = in_defaults;
    const bool is_custom_only = in_user && !in_defaults;
    const bool is_overridden = in_user && in_defaults;
    const char* source = is_overridden    ? "Source: User (Overriding Default)"
                         : is_custom_only ? "Source: User (Custom)"
                         : is_default     ? "Source: Default (Read-Only)"
                                          : "";

    auto form = find_form(inputs);
    if (!form) return;
    if (form->name) {
      form->name->value(material_name);
      form->name->isReadOnly(is_default || is_overridden);
    }
    if (form->source) form->source->text(source);
    const auto& drilling = section(*entry, "Drilling");
    const auto& tapping = section(*entry, "Tapping");
    const auto& milling = section(*entry, "Milling");
    if (form->drill_vc) form->drill_vc->value(number_in(drilling, "Vc"));
    if (form->drill_tiers) {
      if (!drilling.is_object()) throw std::invalid_argument("the drilling section is not a map");
      auto tiers = drilling.find("fn_tiers");
      form->drill_tiers->value(tiers == drilling.end() ? "" : format_fn_tiers(*tiers));
    }
    if (form->tap_vc) form->tap_vc->value(number_in(tapping, "Vc"));
    if (form->mill_vc) form->mill_vc->value(number_in(milling, "Vc"));
    if (form->mill_fz) form->mill_fz->value(fz_to_input(number_in(milling, "fz")));
    if (form->delete_button) form->delete_button->isEnabled(is_custom_only || is_overridden);
  } catch (...) {
    // Any failure while filling the form (a HostError from an input, a preset of the wrong shape) is reported with
    // its trace: the form keeps what was filled.
    report("Failed in populate_fields:\n");
  }
}

void MaterialEditorModule::clear_fields(const host::Ptr<host::CommandInputs>& inputs) {
  try {
    auto list = host::as<host::DropDownCommandInput>(inputs->itemById("materialList"));
    auto form = find_form(inputs);
    if (!form) return;
    if (form->name) {
      form->name->value("");
      form->name->isReadOnly(false);
    }
    if (form->source) form->source->text("Source: New Custom Material");
    if (form->drill_vc) form->drill_vc->value(0.0);
    if (form->drill_tiers) form->drill_tiers->value("2:0.03, 4:0.06, 10:0.14");
    if (form->tap_vc) form->tap_vc->value(0.0);
    if (form->mill_vc) form->mill_vc->value(0.0);
    if (form->mill_fz) form->mill_fz->value(0.0);
    if (form->delete_button) form->delete_button->isEnabled(false);
    if (list) {
      auto items = list->listItems();
      if (items && items->count() > 0) {
        if (auto first = items->item(0)) first->isSelected(true);
      }
    }
  } catch (...) {
    // Any failure while clearing the form (a HostError from an input) is reported with its trace: the form keeps what
    // was cleared.
    report("Failed in clear_fields:\n");
  }
}

}  // namespace kelvane::material_editor
