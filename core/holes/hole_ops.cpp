#include "core/holes/hole_ops.h"

#include "core/shared/op_build.h"
#include "core/shared/walk.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/tool_library.h"

namespace kelvane::core::holes::detail {

Ptr<host::ToolLibrary> open_run_library(MachiningCore& core) {
  return open_tool_library(core._get_tool_library_url());
}

std::vector<Ptr<host::Tool>> query_tools(const Ptr<host::ToolLibrary>& lib, const std::vector<Criterion>& criteria) {
  if (!lib) throw host::HostError("tool library is not open");
  const auto query = require(lib->createQuery(), "tool query");
  const auto crit = require(query->criteria(), "query criteria");
  for (const auto& c : criteria) crit->add(c.name, c.value);
  std::vector<Ptr<host::Tool>> tools;
  for (const auto& result : query->execute()) {
    if (!result) continue;
    if (auto tool = result->tool()) tools.push_back(tool);
  }
  return tools;
}

std::optional<double> tool_real(const Ptr<host::Tool>& tool, const std::string& name) {
  return tool_parameter_number(require(tool, "tool"), name);
}

namespace {

Ptr<host::CAMParameter> offered(const Ptr<host::CAMParameters>& params, const std::string& name) {
  if (!params) throw host::HostError("no parameters");
  return params->itemByName(name);
}

}  // namespace

bool set_expr_if_offered(const Ptr<host::CAMParameters>& params, const std::string& name,
                         const std::string& expression) {
  auto p = offered(params, name);
  if (!p) return false;
  p->setExpression(expression);
  return true;
}

void set_faces(const Ptr<host::CAMParameters>& params, const std::string& name,
               const std::vector<Ptr<host::BRepFace>>& faces) {
  auto p = offered(params, name);
  if (!p) throw host::HostError("the strategy has no parameter '" + name + "'");
  auto value = host::cast<host::CadObjectParameterValue>(p->value());
  if (!value) throw host::HostError("parameter '" + name + "' takes no geometry");
  value->setValue(host::Entities(faces.begin(), faces.end()));
}

void apply_feeds(MachiningCore& core, const Ptr<host::OperationInput>& input, const Ptr<host::Tool>& tool,
                 const std::string& operation_type) {
  _apply_feeds_and_speeds(core, input, tool, operation_type);
}

bool add_to_folder(MachiningCore& core, const Ptr<host::Operations>& folder_ops,
                   const Ptr<host::OperationInput>& input, const Ptr<host::ObjectCollection>& created_ops,
                   bool with_heights, Ptr<host::OperationBase>* added) {
  auto op = require(folder_ops, "folder operations")->add(input);
  if (added) *added = op;
  if (!op) return false;
  if (with_heights) _apply_heights(core, op->parameters());
  if (created_ops) created_ops->add(op);
  return true;
}

bool create_drill_op(MachiningCore& core, const Ptr<host::Setup>& setup, const Ptr<host::Operations>& folder_ops,
                     const Ptr<host::Tool>& tool, const std::string& name, const DrillRecipe& recipe,
                     const std::vector<Ptr<host::BRepFace>>& faces,
                     const Ptr<host::ObjectCollection>& created_ops) {
  auto input = new_input(setup, "drill", tool, name);
  const auto params = input->parameters();
  set_expression(params, "cycleType", recipe.cycle_type);
  set_expression(params, "holeMode", "'selection-faces'");
  set_expression(params, "autoMergeHoleSegments", "true");
  set_expression(params, "bottomHeight_mode", recipe.bottom_mode);
  if (recipe.bottom_offset) set_expression(params, "bottomHeight_offset", *recipe.bottom_offset);
  if (recipe.drill_tip_through_bottom)
    set_expression(params, "drillTipThroughBottom", *recipe.drill_tip_through_bottom ? "true" : "false");
  set_faces(params, "holeFaces", faces);
  apply_feeds(core, input, tool, "Drilling");
  return add_to_folder(core, folder_ops, input, created_ops);
}

DiameterLimits family_limits(const MachiningCore& core, const std::string& family) {
  auto it = core.ACTIVE_DIAMETER_LIMITS.find(family);
  return it == core.ACTIVE_DIAMETER_LIMITS.end() ? DiameterLimits{} : it->second;
}

}  // namespace kelvane::core::holes::detail
