#include <cmath>
#include <limits>

#include "common/number_text.h"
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
    // A parameter the host lacks or refuses (a HostError from a malformed or out-of-range expression) stays as it
    // was: false tells the caller.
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
    // A group the host refuses (a HostError) leaves the operation on its default groups: false tells the caller.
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
    // A boundary the host refuses (a HostError) leaves the operation without one: false tells the caller, which then
    // sets no boundary offset.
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

std::string mm(double value, int decimals) { return kelvane::fixed_text(value, decimals); }

}  // namespace

ToolPtr FreeformMillModule::custom_tool_for(const ToolChoices& choices, long long group_idx, const Faces& group) {
  if (!choices.tool_finder) return nullptr;
  // A row that names its group's faces reaches that group wherever the group stands in this run's count.
  if (const FaceRowTool* row = row_of(choices.face_rows, group)) return choices.tool_finder(row->tool);
  if (!choices.custom_tools || choices.custom_tools->empty()) return nullptr;
  auto it = choices.custom_tools->find(group_idx);
  return it != choices.custom_tools->end() ? choices.tool_finder(it->second) : nullptr;
}

FinishPlan FreeformMillModule::plan_finish(const Faces& group, const Tools& tools, double multiplier,
                                           const ToolPtr& chosen) const {
  FinishPlan plan;
  struct FaceNeed {
    FacePtr face;
    double fit_mm;    // the widest ball radius that forms it
    double depth_mm;  // how far below the stock top its lowest point lies
  };
  std::vector<FaceNeed> needs;
  for (const auto& face : group) {
    const auto extent = group_extent({face});
    needs.push_back({face, fit_radius_mm({face}), STOCK_TOP_MM && extent ? *STOCK_TOP_MM - extent->bottom_mm : 0.0});
  }
  auto serves = [](const ToolPtr& tool, const FaceNeed& need) {
    return ball_fits(tool, need.fit_mm) && tool_reaches(tool, need.depth_mm);
  };
  auto served = [&](const ToolPtr& tool, const std::vector<FaceNeed>& of) {
    size_t n = 0;
    for (const auto& need : of) n += serves(tool, need);
    return n;
  };
  auto faces_of_needs = [](const std::vector<FaceNeed>& of) {
    Faces out;
    for (const auto& need : of) out.push_back(need.face);
    return out;
  };
  // The ball for these faces: the widest up to `bound` that serves them all, else the narrowest wider one
  // that does, else the one serving the most of them (the widest of equals).
  auto best_for = [&](const std::vector<FaceNeed>& of, double bound) -> ToolPtr {
    ToolPtr all_within, all_beyond, most;
    size_t most_served = 0;
    for (const auto& tool : tools) {
      const size_t n = served(tool, of);
      if (n == of.size()) {
        if (_get_tool_diameter(tool) <= bound + LENGTH_EPS_MM)
          all_within = tool;
        else if (!all_beyond)
          all_beyond = tool;
      }
      if (n > 0 && n >= most_served) most = tool, most_served = n;
    }
    return all_within ? all_within : all_beyond ? all_beyond : most;
  };

  const ToolPtr preferred = chosen ? chosen : preferred_finish_tool(group, tools, multiplier);
  if (!preferred) {
    plan.left = group;
    plan.reason = "no ball end mill in the library";
    return plan;
  }
  // The preferred ball takes what it can finish; when that is nothing, the largest ball finishing the most.
  ToolPtr first = served(preferred, needs) > 0 ? preferred : best_for(needs, _get_tool_diameter(preferred));
  std::vector<FaceNeed> rest;
  if (first) {
    Faces formed;
    for (const auto& need : needs) {
      if (serves(first, need))
        formed.push_back(need.face);
      else
        rest.push_back(need);
    }
    plan.picks.push_back({first, formed, false});
  } else {
    rest = needs;
  }
  // What the first ball cannot finish goes to the largest ball that finishes the most of it, and so on: a
  // smaller ball for the tight corners, a longer one for the deep faces.
  double bound = first ? _get_tool_diameter(first) : TOOL_MAX_DIA;
  while (!rest.empty()) {
    auto next = best_for(rest, bound);
    if (!next) break;
    std::vector<FaceNeed> left;
    Faces formed;
    for (const auto& need : rest) {
      if (serves(next, need))
        formed.push_back(need.face);
      else
        left.push_back(need);
    }
    plan.picks.push_back({next, formed, !plan.picks.empty()});
    rest = left;
    bound = _get_tool_diameter(next);
  }
  if (rest.empty()) return plan;
  plan.left = faces_of_needs(rest);
  double fit = std::numeric_limits<double>::infinity(), depth = 0;
  for (const auto& need : rest) fit = std::min(fit, need.fit_mm), depth = std::max(depth, need.depth_mm);
  const std::string below = mm(depth, 1) + " mm below the stock top";
  plan.reason = std::isfinite(fit) ? "no ball end mill fits their " + mm(fit, 2) + " mm hollow and reaches " + below
                                   : "no ball end mill reaches " + below;
  return plan;
}

void FreeformMillModule::finish_group(StrategyResult& result, const ToolChoices& choices, long long group_idx,
                                      const Faces& group, const Tools& tools, double multiplier,
                                      const std::string& operation_prefix, const std::string& group_name,
                                      const CreateOp& create,
                                      void (Finish3dClaims::*claim)(const std::vector<FaceOrToken>&)) {
  const FinishPlan plan = plan_finish(group, tools, multiplier, custom_tool_for(choices, group_idx, group));
  int rests = 0;
  for (const auto& pick : plan.picks) {
    result.tools_used.push_back(_get_tool_diameter(pick.tool));
    std::string name = group_name;
    if (pick.rest) name += ++rests == 1 ? " (rest)" : " (rest " + std::to_string(rests) + ")";
    if (CALL_PLAN) {
      // Planned as made: the later strategies then see the claims the run would leave them.
      CALL_PLAN->push_back({pick.faces, pick.tool, std::nullopt});
    } else {
      if (!create(pick.tool, pick.faces, name)) continue;
      ++result.ops_created;
    }
    ((*claims).*claim)(claim_list(pick.faces));
  }
  if (plan.left.empty()) return;
  // No later strategy forms them either: they are claimed so the run lists them once.
  ((*claims).*claim)(claim_list(plan.left));
  std::string feature = plan.left.size() == 1 ? "face " : "faces ";
  for (size_t i = 0; i < plan.left.size(); ++i) feature += (i ? ", " : "") + plan.left[i]->entityToken();
  if (const auto extent = group_extent(plan.left)) feature += " down to Z " + mm(extent->bottom_mm, 2) + " mm";
  LEFT_UNMACHINED.push_back({operation_prefix + group_name, feature, plan.reason});
  LEFT_UNMACHINED_FACES.push_back(tokens_of(plan.left));
}

void FreeformMillModule::set_bottom_height(const host::Ptr<host::CAMParameters>& params, double depth_limit) {
  if (depth_limit > 0)
    set_block(params,
              {{"bottomHeight_mode", "'from surface top'"}, {"bottomHeight_offset", bottom_offset_text(depth_limit)}});
}

void FreeformMillModule::confine_to(const OpPtr& op, const Faces& faces) {
  _apply_surface_group(op, faces, "machine");
  // The ball touches a steep face off its centre: with its centre held inside the faces' outline it could not
  // reach the faces along the outline's edge at all.
  if (_apply_boundary_selection(op, faces)) set_block(op->parameters(), {{"boundaryContainment", "'outside'"}});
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
