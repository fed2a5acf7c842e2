// The Remover dialog: its inputs in display order, and the drill lists of the selected tool library.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/chain_drill/chain_drill_module.h"
#include "common/require.h"
#include "host/api/ui.h"
#include "store/cutting_data.h"

namespace kelvane::chain_drill {

namespace {

// Compared with the preset names exactly, character for character; when no name matches, create_ui
// selects the first name in sorted order instead.
constexpr const char* kPreferredMaterial = "AL6061 (Al-Mg-Si)";

// Throws instead of returning null, so callers use the result without a check of their own.
host::Ptr<host::DropDownCommandInput> add_drop_down(const host::Ptr<host::CommandInputs>& inputs, const char* id,
                                                    const char* label) {
  auto drop_down = inputs->addDropDownCommandInput(id, label, host::DropDownStyles::TextListDropDownStyle);
  if (!drop_down) throw host::HostError(std::string("the host did not add the drop-down ") + id);
  return drop_down;
}

// `cm` is in centimetres while "mm" is the unit the field is shown in: 0.05 appears as 0.5 mm.
void add_value(const host::Ptr<host::CommandInputs>& inputs, const char* id, const char* label, double cm) {
  if (!inputs->addValueInput(id, label, "mm", host::ValueInput::createByReal(cm)))
    throw host::HostError(std::string("the host did not add the value input ") + id);
}

}  // namespace

void fill_drill_list(const host::Ptr<host::DropDownCommandInput>& drop_down, const std::vector<DrillToolEntry>& tools,
                     const std::string& type) {
  auto items = kelvane::require(drop_down->listItems(), "list items");
  items->add("None", true, "");
  for (const auto& entry : tools)
    if (entry.type == type) items->add(entry.display, false, "");
}

// The steps depend on each other: the library list must be built, and its first library loaded,
// before the two drill lists are filled from _drill_tools. Inputs appear in the order they are
// added here.
void ChainDrillModule::create_ui(const host::Ptr<host::CommandInputs>& inputs, const host::Ptr<host::Application>&) {
  kelvane::require(inputs, "dialog inputs");
  // Without a database, or with an empty table, the materialPreset input is not added at all, so
  // code reading the dialog has to allow for its absence.
  if (MATERIALS_AVAILABLE && materials_db) {
    const auto table = materials_db->get_merged_material_db();
    if (table.is_object() && !table.empty()) {
      auto materials = add_drop_down(inputs, "materialPreset", "Material Preset");
      std::vector<std::string> names;
      for (const auto& [name, preset] : table.items()) names.push_back(name);
      std::sort(names.begin(), names.end());
      auto items = kelvane::require(materials->listItems(), "list items");
      bool preferred = false;
      for (const auto& name : names) {
        items->add(name, name == kPreferredMaterial, "");
        preferred = preferred || name == kPreferredMaterial;
      }
      // Reached when the preferred preset is not in the table; without it no row would be
      // selected.
      if (!preferred && items->count() > 0) kelvane::require(items->item(0), "list item")->isSelected(true);
    }
  }

  _tool_lib_paths = _get_local_tool_libraries();
  if (!_tool_lib_paths.empty()) {
    auto libraries = add_drop_down(inputs, "toolLibrary", "Tool Library");
    std::vector<std::string> names;
    for (const auto& entry : _tool_lib_paths) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    auto items = kelvane::require(libraries->listItems(), "list items");
    for (const auto& name : names) items->add(name, false, "");
    if (items->count() > 0) {
      auto first = kelvane::require(items->item(0), "list item");
      first->isSelected(true);
      // _tool_lib_paths keeps the search order while the rows are sorted, so row 0 need not be
      // entry 0 and is looked up by name. With b.json found before a.json, row 0 is a.json and the
      // loop skips the first entry to load the second.
      for (const auto& [name, path] : _tool_lib_paths) {
        if (name != first->name()) continue;
        if (!path.empty()) _drill_tools = _load_drill_tools_from_library(path);
        break;
      }
    }
  }

  auto edges = inputs->addSelectionInput("edge_selection", "Select Edges", "Select edges to drill along");
  if (!edges) throw host::HostError("the host did not add the edge selection");
  edges->addSelectionFilter("Edges");
  edges->addSelectionFilter("SketchCurves");
  // At least one edge is required; a maximum of 0 means no upper limit.
  edges->setSelectionLimits(1, 0);

  auto direction = inputs->addDirectionCommandInput("offset_direction", "Offset Direction");
  if (!direction) throw host::HostError("the host did not add the offset direction");
  // Nothing is selected while the dialog is being built, so the manipulator starts at the origin
  // along +X and stays hidden.
  direction->setManipulator(host::Point3D::create(0, 0, 0), host::Vector3D::create(1, 0, 0));
  direction->isVisible(false);

  // When no library was found, both lists hold just "None".
  fill_drill_list(add_drop_down(inputs, "center_drill", "Center Drill"), _drill_tools, "spot");
  fill_drill_list(add_drop_down(inputs, "deep_drill", "Deep Drill"), _drill_tools, "drill");

  add_value(inputs, "offset_margin", "Offset Margin", 0.05);
  add_value(inputs, "pitch", "Pitch (Hole Spacing)", 0.5);
  add_value(inputs, "drill_depth", "Drill Depth", 2.0);
}

}  // namespace kelvane::chain_drill
