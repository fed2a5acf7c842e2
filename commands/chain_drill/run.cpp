// OK in the Remover dialog: read the dialog, check the choice of edges and drills, then make the sketch of drill
// points and the drilling operations in the active setup and tell the user the outcome.
#include <string>
#include <vector>

#include "commands/chain_drill/chain_drill_module.h"
#include "commands/chain_drill/drill_operation.h"
#include "commands/chain_drill/offset_points.h"
#include "common/preset_values.h"
#include "common/require.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/api/ui.h"
#include "store/cutting_data.h"
#include "store/machine_profile.h"

namespace kelvane::chain_drill {

namespace {

// The drill offset uses this diameter (cm) when no deep drill is chosen.
constexpr double kDefaultDrillDiameterCm = 0.5;
constexpr double kCenterDrillDepthCm = -0.1;
constexpr const char* kCenterDrillName = "Remover - Center Drill";
constexpr const char* kDeepDrillName = "Remover - Deep Drill";

template <class T>
host::Ptr<T> required_input(const host::Ptr<host::CommandInputs>& inputs, const char* id) {
  auto input = host::as<T>(inputs->itemById(id));
  if (!input) throw host::HostError(std::string("the dialog has no input ") + id);
  return input;
}

double value_of(const host::Ptr<host::CommandInputs>& inputs, const char* id) {
  return required_input<host::ValueCommandInput>(inputs, id)->value();
}

std::string selected_name(const host::Ptr<host::DropDownCommandInput>& drop_down) {
  auto item = drop_down->selectedItem();
  if (!item) throw host::HostError("the drop-down " + drop_down->id() + " has no selected item");
  return item->name();
}

// The entry the drop-down names, of the given type; null for "None" or a text no entry of that type has.
const DrillToolEntry* chosen_drill(const host::Ptr<host::CommandInputs>& inputs, const char* id,
                                   const std::vector<DrillToolEntry>& tools, const std::string& type) {
  auto drop_down = host::as<host::DropDownCommandInput>(inputs->itemById(id));
  if (!drop_down) return nullptr;
  const std::string name = selected_name(drop_down);
  if (name == "None") return nullptr;
  for (const auto& entry : tools)
    if (entry.display == name && entry.type == type) return &entry;
  return nullptr;
}

void say(const host::Ptr<host::UserInterface>& ui, const std::string& text) {
  if (!ui) throw host::HostError("no user interface to tell");
  ui->messageBox(text);
}

}  // namespace

bool ChainDrillModule::handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                                      const host::Ptr<host::UserInterface>& ui) {
  try {
    if (!inputs) throw host::HostError("no dialog inputs");
    auto edge_sel = required_input<host::SelectionCommandInput>(inputs, "edge_selection");
    auto dir_input = host::as<host::DirectionCommandInput>(inputs->itemById("offset_direction"));

    const double margin = value_of(inputs, "offset_margin");
    const double pitch = value_of(inputs, "pitch");
    const double depth = value_of(inputs, "drill_depth");

    std::optional<kelvane::ordered_json> material_data;
    std::string material_name;
    auto preset = host::as<host::DropDownCommandInput>(inputs->itemById("materialPreset"));
    if (preset && MATERIALS_AVAILABLE && materials_db) {
      const std::string name = selected_name(preset);
      const auto table = materials_db->get_merged_material_db();
      if (table.is_object() && table.contains(name)) {
        material_data = table.at(name);
        material_name = name;
      }
    }
    std::optional<kelvane::ordered_json> machine_settings;
    if (SETTINGS_AVAILABLE && machine_profile) machine_settings = machine_profile->get_current_settings();

    const DrillToolEntry* center = chosen_drill(inputs, "center_drill", _drill_tools, "spot");
    const DrillToolEntry* deep = chosen_drill(inputs, "deep_drill", _drill_tools, "drill");
    const double drill_diameter_cm = deep ? deep->diameter_mm / 10 : kDefaultDrillDiameterCm;

    std::optional<host::Vector3D> user_direction;
    if (dir_input && dir_input->isVisible()) {
      if (auto direction = dir_input->manipulatorDirection()) {
        host::Vector3D copy = direction->copy();
        if (dir_input->isDirectionFlipped()) copy.scaleBy(-1);
        user_direction = copy;
      }
    }

    std::vector<host::Ptr<host::Base>> edges;
    for (size_t i = 0; i < edge_sel->selectionCount(); ++i) {
      auto selection = edge_sel->selection(i);
      if (!selection) throw host::HostError("a selection could not be read");
      edges.push_back(selection->entity());
    }

    if (edges.empty()) {
      say(ui, "Please select at least one edge.");
      return false;
    }
    if (!center && !deep) {
      say(ui, "Please select at least one drill tool.");
      return false;
    }

    const double offset_cm = drill_diameter_cm / 2 + margin;
    _create_remover_operations(edges, offset_cm, pitch, depth, center ? center->tool : nullptr,
                               deep ? deep->tool : nullptr, user_direction, material_data, machine_settings, ui,
                               material_name);
    return true;
  } catch (...) {
    // Any failure of the command (a HostError from a dialog input or the CAM product, a bad setting) is shown with
    // its trace; the false result keeps the dialog open.
    try {
      if (ui) ui->messageBox("Execute failed:\n" + host::format_trace());
    } catch (...) {
      // A message box that fails cannot report itself: the failure it was to show is dropped.
    }
    return false;
  }
}

void _create_remover_operations(const std::vector<host::Ptr<host::Base>>& edges, double offset_cm, double pitch_cm,
                                double depth_cm, const host::Ptr<host::Tool>& center_drill_tool,
                                const host::Ptr<host::Tool>& deep_drill_tool,
                                const std::optional<host::Vector3D>& user_direction,
                                const std::optional<kelvane::ordered_json>& material_data,
                                const std::optional<kelvane::ordered_json>& machine_settings,
                                const host::Ptr<host::UserInterface>& ui, const std::string& material_name) {
  try {
    auto app = host::Application::get();
    if (!app) throw host::HostError("no application");
    auto doc = app->activeDocument();
    if (!doc) throw host::HostError("no active document: its products cannot be read");
    auto products = doc->products();
    if (!products) throw host::HostError("the document has no products");
    auto cam = host::cast<host::CAM>(products->itemByProductType("CAMProductType"));
    auto design = host::Design::cast(products->itemByProductType("DesignProductType"));
    if (!cam || !design) {
      say(ui, "CAM and Design products required.");
      return;
    }
    auto setup = first_active_setup(cam);
    if (!setup) {
      say(ui, "No active Setup found.");
      return;
    }
    host::Point3D origin;
    host::Vector3D x_axis, y_axis, drill_axis;
    setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, drill_axis);

    const auto points = _generate_offset_points(edges, offset_cm, pitch_cm, drill_axis, user_direction);
    if (points.empty()) {
      say(ui, "No points generated from edges.");
      return;
    }

    auto root = design->rootComponent();
    if (!root) throw host::HostError("the design has no root component");
    auto sketch =
        kelvane::require(kelvane::require(root->sketches(), "sketches")->add(root->xYConstructionPlane()), "sketch");
    sketch->setName("Remover_DrillPoints");
    std::vector<host::Ptr<host::SketchPoint>> sketch_points;
    auto sketch_point_list = kelvane::require(sketch->sketchPoints(), "sketch points");
    for (const auto& point : points) {
      auto added = sketch_point_list->add(point);
      if (!added) throw host::HostError("the host did not add a drill point");
      sketch_points.push_back(added);
    }

    // Every requested operation must come back whole before the run counts as a success.
    std::vector<std::string> missing, unfinished;
    auto make = [&](const host::Ptr<host::Tool>& tool, const char* name, const char* cycle, double depth) {
      if (!tool) return;
      bool complete = false;
      if (!_create_drill_op(setup, cam, tool, sketch_points, name, cycle, depth, material_data, machine_settings,
                            &complete)) {
        missing.push_back(name);
      } else if (!complete) {
        unfinished.push_back(name);
      }
    };
    make(center_drill_tool, kCenterDrillName, "drilling", kCenterDrillDepthCm);
    make(deep_drill_tool, kDeepDrillName, "deep-drilling", -depth_cm);

    auto joined = [](const std::vector<std::string>& names) {
      std::string text;
      for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
      return text;
    };
    // Drilling values of the preset that cannot be used give the operations no speeds of the preset's: the
    // outcome says so, naming them, in the one message of the run.
    std::vector<std::string> unusable;
    if (material_data && (center_drill_tool || deep_drill_tool))
      unusable = kelvane::unusable_cutting_values(*material_data, {"Drilling"});
    const std::string preset_text =
        unusable.empty() ? "" : "\n" + kelvane::unusable_cutting_values_message(material_name, unusable);
    if (missing.empty() && unfinished.empty()) {
      say(ui, preset_text.empty() ? std::string("Chain Drill operations created successfully!")
                                  : "Chain Drill operations created." + preset_text);
    } else {
      std::string text = "Drill points created";
      if (!missing.empty()) text += ", but these operations could not be created: " + joined(missing);
      if (!unfinished.empty())
        text += std::string(missing.empty() ? ", but" : "; and") +
                " these operations were created but could not be completed: " + joined(unfinished);
      say(ui, text + (preset_text.empty() ? "" : "." + preset_text));
    }
  } catch (...) {
    // Any failure while making the operations (a HostError from the CAM product) is shown with its trace; the
    // operations made so far stay.
    try {
      if (ui) ui->messageBox("Create operations failed:\n" + host::format_trace());
    } catch (...) {
      // As above: nothing is left to report it to.
    }
  }
}

}  // namespace kelvane::chain_drill
