#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane {

namespace freeform {

namespace {

host::Entities entities_of(const Faces& faces) { return {faces.begin(), faces.end()}; }

}  // namespace

bool FreeformMillModule::_set_param(const host::Ptr<host::CAMParameters>& params, const std::string& name,
                                    const std::string& value) {
  try {
    if (!params) return false;
    auto param = params->itemByName(name);
    if (!param || !param->isEnabled()) return false;
    param->setExpression(value);
    return true;
  } catch (...) {
    return false;
  }
}

bool FreeformMillModule::_apply_surface_group(const OpPtr& op, const Faces& faces, const std::string& mode) {
  try {
    if (!op) return false;
    auto param = op->parameters()->itemByName("checkSurfaceSelectionSets");
    if (!param) return false;
    auto value = host::cast<host::CadMachineAvoidGroupsParameterValue>(param->value());
    if (!value) return false;
    auto groups = value->getMachineAvoidGroups();
    if (!groups) return false;
    try {
      if (auto model = groups->defaultGroup(host::DefaultGroupType::Model_GroupType))
        model->setMachineMode(host::MachiningMode::Avoid_MachiningMode);
    } catch (...) {
      // The faces' own group below still says what to machine.
    }
    auto group = groups->createNewMachineAvoidDirectSelectionGroup();
    if (!group) return false;
    group->setInputGeometry(entities_of(faces));
    group->setMachineMode(mode == "machine" ? host::MachiningMode::Machine_MachiningMode
                                            : host::MachiningMode::Avoid_MachiningMode);
    return value->applyMachineAvoidGroups(groups);
  } catch (...) {
    return false;
  }
}

bool FreeformMillModule::_apply_boundary_selection(const OpPtr& op, const Faces& faces) {
  try {
    if (!op) return false;
    auto params = op->parameters();
    auto mode = params->itemByName("boundaryMode");
    if (!mode) return false;
    mode->setExpression("'selection'");
    auto sel_param = params->itemByName("machiningBoundarySel");
    if (!sel_param) return false;
    auto value = host::cast<host::CadContours2dParameterValue>(sel_param->value());
    if (!value) return false;
    auto selections = value->getCurveSelections();
    if (!selections) return false;
    selections->clear();
    if (!faces.empty()) {
      auto contour = selections->createNewFaceContourSelection();
      if (!contour) return false;
      contour->setInputGeometry(entities_of(faces));
      contour->setLoopType(host::LoopTypes::AllLoops);
    }
    if (!value->applyCurveSelections(selections)) return false;
    try {
      if (auto confine = params->itemByName("boundaryConfineTool")) confine->setExpression("true");
    } catch (...) {
      // A confinement the host refuses leaves the boundary applied: the selection itself is in place.
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace freeform

namespace freeform {

OpPtr FreeformMillModule::add_operation(const SetupPtr& setup, const std::string& strategy, const ToolPtr& tool,
                                        const std::string& display_name) const {
  auto operations = setup->operations();
  auto op_input = operations->createInput(strategy);
  op_input->setTool(tool);
  op_input->setDisplayName(display_name);
  _apply_feeds_and_speeds(op_input, tool);
  auto op = operations->add(op_input);
  if (!op) return nullptr;
  _apply_heights(op->parameters());
  return op;
}

namespace {

// The row whose faces the group shares most of; null when it shares a face with none. The first of equals wins.
const FaceRowTool* row_of(const std::vector<FaceRowTool>& rows, const Faces& group) {
  const FaceRowTool* best = nullptr;
  size_t best_shared = 0;
  for (const auto& row : rows) {
    size_t shared = 0;
    for (const auto& face : group)
      if (face && row.entity_tokens.count(face->entityToken())) ++shared;
    if (shared > best_shared) {
      best = &row;
      best_shared = shared;
    }
  }
  return best;
}

}  // namespace

ToolPtr FreeformMillModule::finish_tool_for(const ToolChoices& choices, long long group_idx, const Faces& group,
                                            const Tools& tools, double multiplier) {
  ToolPtr tool;
  if (choices.tool_finder) {
    // A row that names its group's faces reaches that group wherever the group stands in this run's count.
    if (const FaceRowTool* row = row_of(choices.face_rows, group)) {
      tool = choices.tool_finder(row->tool);
    } else if (choices.custom_tools && !choices.custom_tools->empty()) {
      auto it = choices.custom_tools->find(group_idx);
      if (it != choices.custom_tools->end()) tool = choices.tool_finder(it->second);
    }
  }
  return tool ? tool : _select_finish_tool(group, tools, multiplier);
}

void FreeformMillModule::finish_group(StrategyResult& result, const ToolChoices& choices, long long group_idx,
                                      const Faces& group, const Tools& tools, double multiplier,
                                      const std::function<OpPtr(const ToolPtr&)>& create,
                                      void (Finish3dClaims::*claim)(const std::vector<FaceOrToken>&)) {
  auto tool = finish_tool_for(choices, group_idx, group, tools, multiplier);
  if (!tool) return;
  result.tools_used.push_back(_get_tool_diameter(tool));
  if (CALL_PLAN) {
    // Planned as made: the later strategies then see the claims the run would leave them.
    CALL_PLAN->push_back({group, tool, std::nullopt});
  } else {
    if (!create(tool)) return;
    ++result.ops_created;
  }
  ((*claims).*claim)(claim_list(group));
}

void FreeformMillModule::set_bottom_height(const host::Ptr<host::CAMParameters>& params, double depth_limit) {
  if (depth_limit > 0)
    set_block(params, {{"bottomHeight_mode", "'from surface top'"}, {"bottomHeight_offset", bottom_offset_text(depth_limit)}});
}

void FreeformMillModule::confine_to(const OpPtr& op, const Faces& faces) {
  _apply_surface_group(op, faces, "machine");
  _apply_boundary_selection(op, faces);
}

void set_block(const host::Ptr<host::CAMParameters>& params,
               std::initializer_list<std::pair<const char*, std::string>> expressions) {
  try {
    for (const auto& [name, text] : expressions) {
      auto param = params->itemByName(name);
      if (!param) return;
      param->setExpression(text);
    }
  } catch (...) {
    // A parameter the host refuses ends its block: those written before stay, the rest keep the host's values,
    // and the operation is still made.
  }
}

}  // namespace freeform

}  // namespace kelvane
