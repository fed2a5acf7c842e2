#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "common/number_text.h"
#include "special_pockets/apocket_builder/builder_module.h"

namespace kelvane::apocket {

namespace {

// Sets one parameter that must exist; a missing or refused one throws and ends the caller's step.
void set_expr(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  auto param = params ? params->itemByName(name) : nullptr;
  if (!param) throw host::HostError(std::string("operation has no parameter '") + name + "'");
  param->setExpression(text);
}

host::Entities entities_of(const std::vector<FacePtr>& faces) {
  host::Entities out;
  for (const auto& f : faces) out.push_back(f);
  return out;
}

// Replaces the selections of a contour parameter by one face contour selection of all the faces.
void select_face_contours(const host::Ptr<host::CAMParameter>& param, const std::vector<FacePtr>& faces) {
  auto value = host::cast<host::CadContours2dParameterValue>(param->value());
  if (!value) throw host::HostError("parameter holds no contour selection");
  auto selections = value->getCurveSelections();
  if (!selections) throw host::HostError("no curve selections");
  selections->clear();
  auto selection = selections->createNewFaceContourSelection();
  if (!selection) throw host::HostError("face contour selection refused");
  selection->setInputGeometry(entities_of(faces));
  selection->setLoopType(host::LoopTypes::OnlyOutsideLoops);
  selection->setSideType(host::SideTypes::AlwaysInsideSideType);
  value->applyCurveSelections(selections);
}

host::Ptr<host::OperationInput> new_input(const host::Ptr<host::Setup>& setup, const char* strategy,
                                          const ToolPtr& tool, const std::string& name) {
  if (!setup) throw host::HostError("no setup");
  auto operations = setup->operations();
  if (!operations) throw host::HostError("setup has no operations");
  auto input = operations->createInput(strategy);
  if (!input) throw host::HostError("operation input refused");
  input->setTool(tool);
  input->setDisplayName(name);
  return input;
}

std::string mm2(double value) { return kelvane::fixed_text(value, 2) + " mm"; }

}  // namespace

bool ApocketBuilderModule::_apply_boundary_selection(const host::Ptr<host::OperationBase>& op,
                                                     const std::vector<FacePtr>& faces) {
  try {
    auto params = op ? op->parameters() : nullptr;
    if (!params) return false;
    auto mode = params->itemByName("boundaryMode");
    if (!mode) return false;
    mode->setExpression("'selection'");
    auto boundary = params->itemByName("machiningBoundarySel");
    if (!boundary) return false;
    auto value = host::cast<host::CadContours2dParameterValue>(boundary->value());
    if (!value) return false;
    auto selections = value->getCurveSelections();
    if (!selections) return false;
    selections->clear();
    if (!faces.empty()) {
      auto selection = selections->createNewFaceContourSelection();
      if (!selection) return false;
      selection->setInputGeometry(entities_of(faces));
      selection->setLoopType(host::LoopTypes::OnlyOutsideLoops);
    }
    value->applyCurveSelections(selections);
    try {
      if (auto confine = params->itemByName("boundaryConfineTool")) confine->setExpression("true");
    } catch (...) {
      // A confinement the host refuses leaves the boundary applied: the selection itself is in place.
    }
    return true;
  } catch (...) {
    // A selection or parameter the host refuses (a HostError) leaves the operation without a boundary: false tells
    // the caller.
    return false;
  }
}

host::Ptr<host::OperationBase> ApocketBuilderModule::_create_rough_op(const host::Ptr<host::Setup>& setup,
                                                                      const PocketData& apocket, const ToolPtr& tool,
                                                                      int pocket_idx) const {
  try {
    auto input = new_input(setup, "adaptive", tool, "A.Pocket Rough #" + std::to_string(pocket_idx));
    _apply_feeds_and_speeds(input, tool);
    auto op = setup->operations()->add(input);
    if (!op) return nullptr;
    auto params = op->parameters();
    _apply_heights(params);
    if (apocket.boundary_faces.empty()) return op;
    _apply_boundary_selection(op, apocket.boundary_faces);

    // Without a measured body the depth is unknown: the host's bottom height stays.
    if (auto top = model_top_z(setup)) {
      const double depth_mm = (*top - apocket.floor_z) * 10.0;
      const double effective_depth = std::abs(depth_mm) + 0.3;
      try {
        set_expr(params, "bottomHeight_mode", "'from surface top'");
        set_expr(params, "bottomHeight_offset", mm2(-effective_depth));
      } catch (...) {
        // A bottom height the host lacks or refuses keeps the host's own bottom; the groups below still apply.
      }
    }
    try {
      set_expr(params, "machineShallowAreas", "true");
      set_expr(params, "optimalLoad", "0.1 * tool_diameter");
      set_expr(params, "bothWays", "true");
      set_expr(params, "maximumStepdown", "1.2 * tool_diameter");
      set_expr(params, "fineStepdown", "0.1 * maximumStepdown");
    } catch (...) {
      // A load or stepdown parameter the host lacks or refuses ends this group: the rest keep the host's defaults.
    }
    try {
      set_expr(params, "stockToLeave", "0.3 mm");
      set_expr(params, "verticalStockToLeave", "0.3 mm");
    } catch (...) {
      // A stock parameter the host lacks or refuses keeps the host's stock: the rough is still returned.
    }
    return op;
  } catch (...) {
    // An operation the host refuses to make or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

host::Ptr<host::OperationBase> ApocketBuilderModule::_create_finish_wall_op(const host::Ptr<host::Setup>& setup,
                                                                            const PocketData& apocket,
                                                                            const ToolPtr& tool, int pocket_idx) const {
  try {
    // No wall stands above the corner faces: the band from the walls' top down to the corner faces' top is
    // empty, and an operation over it would cut nothing.
    if (!(apocket.pocket_top_z > apocket.cr_top_z)) return nullptr;
    auto input = new_input(setup, "contour2d", tool, "A.Pocket Wall #" + std::to_string(pocket_idx));
    auto params = input->parameters();
    if (!params) throw host::HostError("input has no parameters");
    // A record merged from floors of one height (two pockets, or one part placed twice) has a wall along each
    // floor: the first floor alone would leave the others' outlines out of the contour.
    std::vector<FacePtr> selection_faces;
    std::set<std::string> seen;
    const std::vector<FacePtr> own_floor = {apocket.floor_face};
    for (const auto& floor : apocket.floor_faces.empty() ? own_floor : apocket.floor_faces)
      if (floor && seen.insert(floor->entityToken()).second) selection_faces.push_back(floor);
    selection_faces.insert(selection_faces.end(), apocket.cr_faces.begin(), apocket.cr_faces.end());

    if (!selection_faces.empty())
      if (auto contours = params->itemByName("contours")) select_face_contours(contours, selection_faces);
    try {
      set_expr(params, "useStockContours", "true");
      if (auto stock = params->itemByName("stockContours"); stock && !selection_faces.empty())
        select_face_contours(stock, selection_faces);
    } catch (...) {
      // Stock contours the host lacks or refuses leave the cut on its contour selection: the operation is still made.
    }

    // Without a measured body the offsets from the models' top are unknown: the host's heights stay.
    if (auto top = model_top_z(setup)) {
      const double cut_top_z = apocket.pocket_top_z;
      const double top_offset_mm = -((*top - cut_top_z) * 10.0);
      const double bottom_offset_mm = -((*top - apocket.cr_top_z) * 10.0);
      set_expr(params, "topHeight_mode", "'from surface top'");
      set_expr(params, "topHeight_offset", mm2(top_offset_mm));
      set_expr(params, "bottomHeight_mode", "'from surface top'");
      set_expr(params, "bottomHeight_offset", mm2(bottom_offset_mm));
    }
    set_expr(params, "feedHeight_offset", "3 mm");
    set_expr(params, "tolerance", "0.01 mm");
    set_expr(params, "cornerMode", "'sharp'");
    set_expr(params, "doMultipleDepths", "true");
    set_expr(params, "maximumStepdown", "tool_diameter * 1.5");

    _apply_feeds_and_speeds(input, tool);
    auto op = setup->operations()->add(input);
    if (op) _apply_heights(op->parameters());
    return op;
  } catch (...) {
    // An operation the host refuses to make or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

host::Ptr<host::OperationBase> ApocketBuilderModule::_create_finish_floor_op(const host::Ptr<host::Setup>& setup,
                                                                             const PocketData& apocket,
                                                                             const ToolPtr& tool,
                                                                             int pocket_idx) const {
  try {
    auto input = new_input(setup, "pocket2d", tool, "A.Pocket Floor #" + std::to_string(pocket_idx));
    auto params = input->parameters();
    if (!params) throw host::HostError("input has no parameters");
    if (!apocket.floor_faces.empty()) {
      if (auto pockets = params->itemByName("pockets")) {
        auto value = host::cast<host::CadContours2dParameterValue>(pockets->value());
        if (!value) throw host::HostError("parameter holds no pocket selection");
        auto selections = value->getCurveSelections();
        if (!selections) throw host::HostError("no curve selections");
        selections->clear();
        auto selection = selections->createNewPocketSelection();
        if (!selection) throw host::HostError("pocket selection refused");
        selection->setInputGeometry(entities_of(apocket.floor_faces));
        value->applyCurveSelections(selections);
      }
    }
    set_expr(params, "topHeight_mode", "'from contour'");
    set_expr(params, "topHeight_offset", "2 mm");
    set_expr(params, "bottomHeight_mode", "'from contour'");
    set_expr(params, "bottomHeight_offset", "0 mm");
    set_expr(params, "tolerance", "0.01 mm");
    set_expr(params, "maximumStepover", "tool_diameter * 0.7");
    set_expr(params, "bothWays", "true");
    set_expr(params, "rampType", "'plunge'");
    set_expr(params, "useStockToLeave", "true");
    set_expr(params, "stockToLeave", "0.1 mm");
    set_expr(params, "verticalStockToLeave", "0 mm");

    _apply_feeds_and_speeds(input, tool);
    auto op = setup->operations()->add(input);
    if (op) _apply_heights(op->parameters());
    return op;
  } catch (...) {
    // An operation the host refuses to make or set (a HostError) is not made: nullptr tells the caller.
    return nullptr;
  }
}

}  // namespace kelvane::apocket
