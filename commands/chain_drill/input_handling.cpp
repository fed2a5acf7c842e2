// The Remover dialog's reactions: another tool library refills both drill lists; a changed edge selection
// places the offset arrow on the first selected edge, square to it and to the drill axis.
#include <cmath>

#include "commands/chain_drill/chain_drill_module.h"
#include "commands/chain_drill/offset_points.h"
#include "common/require.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::chain_drill {

void ChainDrillModule::handle_input_changed(const host::Ptr<host::CommandInputs>& inputs,
                                            const host::Ptr<host::CommandInput>& changed_input,
                                            const host::Ptr<host::UserInterface>&) {
  try {
    if (!changed_input || !inputs) return;
    if (changed_input->id() == "toolLibrary") on_library_change(inputs, changed_input);
    if (changed_input->id() == "edge_selection") on_edge_selection_change(inputs);
  } catch (...) {
    // A change the dialog cannot follow leaves it as it was; the user can go on.
  }
}

void ChainDrillModule::on_library_change(const host::Ptr<host::CommandInputs>& inputs,
                                         const host::Ptr<host::CommandInput>& changed) {
  auto library = host::as<host::DropDownCommandInput>(changed);
  if (!library) throw host::HostError("the tool library input is not a drop-down");
  auto selected = library->selectedItem();
  if (!selected) return;
  const std::string name = selected->name();
  std::string lib_path;
  for (const auto& [display, path] : _tool_lib_paths) {
    if (display != name) continue;
    lib_path = path;
    break;
  }
  if (lib_path.empty()) return;

  _drill_tools = _load_drill_tools_from_library(lib_path);
  if (auto center = host::as<host::DropDownCommandInput>(inputs->itemById("center_drill"))) {
    kelvane::require(center->listItems(), "list items")->clear();
    fill_drill_list(center, _drill_tools, "spot");
  }
  if (auto deep = host::as<host::DropDownCommandInput>(inputs->itemById("deep_drill"))) {
    kelvane::require(deep->listItems(), "list items")->clear();
    fill_drill_list(deep, _drill_tools, "drill");
  }
}

void ChainDrillModule::on_edge_selection_change(const host::Ptr<host::CommandInputs>& inputs) {
  auto edge_sel = host::as<host::SelectionCommandInput>(inputs->itemById("edge_selection"));
  auto dir_input = host::as<host::DirectionCommandInput>(inputs->itemById("offset_direction"));
  if (!edge_sel || !dir_input) throw host::HostError("the dialog lacks the edge selection or the offset arrow");
  if (edge_sel->selectionCount() == 0) {
    dir_input->isVisible(false);
    return;
  }

  auto app = host::Application::get();
  if (!app) throw host::HostError("no application");
  auto doc = app->activeDocument();
  if (!doc) throw host::HostError("no active document");
  auto products = doc->products();
  if (!products) throw host::HostError("the document has no products");
  auto cam = host::cast<host::CAM>(products->itemByProductType("CAMProductType"));
  host::Vector3D drill_axis = host::Vector3D::create(0, 0, 1);
  if (cam) {
    if (auto setup = first_active_setup(cam)) {
      host::Point3D origin;
      host::Vector3D x_axis, y_axis;
      setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, drill_axis);
    }
  }

  auto selection = edge_sel->selection(0);
  if (!selection) throw host::HostError("no first selection");
  auto edge = host::cast<host::BRepEdge>(selection->entity());
  if (!edge) return;
  auto evaluator = edge->evaluator();
  if (!evaluator) return;
  double start = 0, end = 0;
  if (!evaluator->getParameterExtents(start, end)) return;
  const double mid_param = (start + end) / 2;
  host::Point3D mid_point;
  host::Vector3D tangent;
  const bool success = evaluator->getPointAtParameter(mid_param, mid_point);
  const bool success2 = evaluator->getTangent(mid_param, tangent);
  if (!success || !success2) return;

  const host::Vector3D& a = drill_axis;
  host::Vector3D perp = host::Vector3D::create(tangent.y * a.z - tangent.z * a.y, tangent.z * a.x - tangent.x * a.z,
                                               tangent.x * a.y - tangent.y * a.x);
  perp.normalize();
  // Before the user flips it the arrow points into the material, where the drills are meant to go.
  std::vector<host::Ptr<host::Base>> selected;
  for (size_t i = 0; i < edge_sel->selectionCount(); ++i)
    if (auto entry = edge_sel->selection(i)) selected.push_back(entry->entity());
  perp = _default_offset_direction(selected, drill_axis, mid_point, perp);
  // An edge along the drill axis has no sideways direction; the host refuses the arrow and the dialog stays.
  dir_input->setManipulator(mid_point, perp);
  dir_input->isVisible(true);
}

}  // namespace kelvane::chain_drill
