// OK of the main dialog: the dialog read into machining_core's run request, and the run itself.
#include <array>
#include <string_view>
#include <utility>

#include "common/strict_number.h"
#include "store/cutting_data.h"
#include "ui/command_deck_module.h"

namespace kelvane::command_deck {

namespace {

using json = nlohmann::ordered_json;

using core::OperationFamily;

constexpr std::array<std::pair<const char*, OperationFamily>, 13> DISPLAY_TO_INTERNAL{{
    {"Roughing", OperationFamily::Roughing},
    {"Finishing", OperationFamily::Finishing},
    {"Pocket", OperationFamily::Pocket},
    {"Through Pocket", OperationFamily::ThroughPocket},
    {"A.Pocket", OperationFamily::Apocket},
    {"Bore Milling", OperationFamily::Bore},
    {"Drilling", OperationFamily::Drilling},
    {"Pre-Drill", OperationFamily::Predrill},
    {"Tapping", OperationFamily::Tapping},
    {"Thread Milling", OperationFamily::ThreadMill},
    {"Chamfer Hole", OperationFamily::ChamferHole},
    {"3D Rough", OperationFamily::Rough3d},
    {"3D Finish", OperationFamily::Finish3d},
}};

struct BoundsPair {
  const char* family;
  const char* lower;
  const char* upper;
  bool thread;  // bounds are thread designations, read as their nominal size
};

constexpr std::array<BoundsPair, 5> BOUNDS{{
    {"bore", "bore_min", "bore_max", false},
    {"drilling", "drill_min", "drill_max", false},
    {"predrill", "predrill_min", "predrill_max", false},
    {"tapping", "tap_min", "tap_max", true},
    {"threadmill", "threadmill_min", "threadmill_max", true},
}};

std::optional<double> read_decimal(std::string_view text) {
  return kelvane::parse_decimal(kelvane::strip_ascii_space(text)).value;
}

std::optional<double> read_diameter(std::string text) {
  for (auto at = text.find("mm"); at != std::string::npos; at = text.find("mm")) text.erase(at, 2);
  return read_decimal(text);
}

}  // namespace

std::optional<double> extract_m_size(const std::string& thread_name) {
  if (thread_name.empty() || thread_name[0] != 'M') return std::nullopt;
  std::string_view rest = std::string_view(thread_name).substr(1);
  return read_decimal(rest.substr(0, rest.find('x')));
}

host::Ptr<host::DropDownCommandInput> CommandDeckModule::drop_down(const std::string& id) const {
  auto it = _command_inputs.find(id);
  return it == _command_inputs.end() ? nullptr : host::as<host::DropDownCommandInput>(it->second);
}

std::optional<std::string> CommandDeckModule::selected_name(const std::string& id) const {
  auto input = drop_down(id);
  if (!input) return std::nullopt;
  auto item = input->selectedItem();
  if (!item) return std::nullopt;
  return item->name();
}

std::optional<nlohmann::ordered_json> CommandDeckModule::material_table() const {
  auto store = host::cast<CuttingData>(materials_db);
  if (!store) return std::nullopt;
  return store->get_merged_material_db();
}

RunChoices CommandDeckModule::read_run_request() const {
  RunChoices choices;
  choices.material_name = selected_name("materialPreset");
  if (auto library = selected_name("toolLibrary")) {
    auto it = _tool_lib_paths.find(*library);
    if (it != _tool_lib_paths.end()) choices.tool_library_path = it->second;
  }
  bool automatic = true;
  if (auto mode = drop_down("agentMode"))
    if (auto item = mode->selectedItem()) automatic = item->index() == 0;
  if (auto cutting = selected_name("cuttingMode")) choices.cutting_mode = *cutting == "Standard" ? "standard" : "hem";

  if (!automatic) {
    core::OperationFamilies config;
    if (auto ops = drop_down("operationsDropdown")) {
      auto items = ops->listItems();
      for (size_t i = 0; items && i < items->count(); ++i) {
        auto item = items->item(i);
        if (!item || !item->isSelected()) continue;
        for (const auto& [label, family] : DISPLAY_TO_INTERNAL)
          if (item->name() == label) config.insert(family);
      }
    }
    choices.operations_config = std::move(config);
  }

  // Read whatever the mode: bounds chosen in custom mode and left selected still limit an automatic run.
  for (const auto& pair : BOUNDS) {
    std::optional<double> bounds[2];
    const char* ids[2] = {pair.lower, pair.upper};
    for (int k = 0; k < 2; ++k) {
      auto name = selected_name(ids[k]);
      if (!name || *name == "None") continue;
      bounds[k] = pair.thread ? extract_m_size(*name) : read_diameter(*name);
    }
    if (!bounds[0] && !bounds[1]) continue;
    choices.diameter_limits[pair.family] = core::DiameterLimits{bounds[0], bounds[1]};
  }

  if (!automatic) choices.preview_tool_overrides = collect_tool_overrides();
  return choices;
}

void CommandDeckModule::execute_main_dialog(const host::Ptr<host::UserInterface>& ui) {
  RunChoices choices = read_run_request();
  if (!CORE_AVAILABLE_ || !core_logic) {
    if (ui) ui->messageBox("Error: machining_core (core) failed to load.");
    return;
  }
  if (choices.material_name && !choices.material_name->empty() && MATERIALS_AVAILABLE_) {
    // Read afresh on every OK, so presets saved by Manage Materials count at once.
    auto table = material_table();
    if (table && table->is_object() && !table->empty() && table->contains(*choices.material_name))
      choices.material_data = (*table)[*choices.material_name];
  }
  call_run(choices);
}

}  // namespace kelvane::command_deck
