// Building pocket operations: the library of the run, parameters by name, curve selections, number text.
#include "core/shared/op_build.h"

#include "common/number_text.h"
#include "core/core_module.h"
#include "core/shared/feeds_speeds.h"
#include "core/shared/tool_library.h"
#include "core/shared/walk.h"

namespace kelvane::core {

// Wraps the host calls that turn a strategy, a tool and faces into a milling operation. new_input
// creates the input, set_expression and select_pocket_faces fill parameters, and add_milling_op
// sets the feeds and hands the input to the setup. A missing value parameter throws, whereas a
// missing selection parameter is skipped.
host::Ptr<host::ToolLibrary> open_run_library(MachiningCore& core) {
  return open_tool_library(core._get_tool_library_url());
}

void set_expression(const host::Ptr<host::CAMParameters>& params, const std::string& name, const std::string& text) {
  auto p = require(params, "parameters")->itemByName(name);
  if (!p) throw host::HostError("the operation has no parameter '" + name + "'");
  p->setExpression(text);
}

host::Ptr<host::CurveSelections> cleared_selections(const host::Ptr<host::CAMParameters>& params,
                                                    const std::string& name,
                                                    host::Ptr<host::CadContours2dParameterValue>& value) {
  auto p = params->itemByName(name);
  // Null tells the caller to skip the selection, and value stays untouched. A parameter that
  // exists but holds another kind of value throws instead.
  if (!p) return nullptr;
  // Handed out beside the chains because the caller needs this same object to apply them after
  // editing.
  value = host::cast<host::CadContours2dParameterValue>(p->value());
  if (!value) throw host::HostError("parameter '" + name + "' holds no curve selections");
  auto chains = require(value->getCurveSelections(), "curve selections");
  chains->clear();
  return chains;
}

// A diameter of 6 reads D6.0mm, so whole sizes keep their decimal.
std::string display_name_of(double diameter_mm) { return "D" + kelvane::fixed_text(diameter_mm, 1) + "mm"; }

host::Ptr<host::OperationInput> new_input(const host::Ptr<host::Setup>& setup, const std::string& strategy,
                                          const host::Ptr<host::Tool>& tool, const std::string& name) {
  auto input =
      require(require(require(setup, "setup")->operations(), "operations")->createInput(strategy), "operation input");
  input->setTool(tool);
  input->setDisplayName(name);
  return input;
}

void select_pocket_faces(const host::Ptr<host::CAMParameters>& params,
                         const std::vector<host::Ptr<host::BRepFace>>& faces) {
  host::Ptr<host::CadContours2dParameterValue> value;
  auto chains = cleared_selections(params, "pockets", value);
  if (!chains) return;
  for (const auto& face : faces)
    require(chains->createNewPocketSelection(), "pocket selection")->setInputGeometry({face});
  // Applied once, after the last face has been added. With no faces the cleared chains are still
  // applied, so the earlier selections do not stay.
  value->applyCurveSelections(chains);
}

bool add_milling_op(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                    const host::Ptr<host::OperationInput>& input, const host::Ptr<host::Tool>& tool) {
  // Feeds go on the input and so precede the add; heights go on the operation that the add
  // returns. When the host returns none, no heights are set and the caller gets false.
  _apply_feeds_and_speeds(core, input, tool, "Milling");
  auto op = require(setup->operations(), "operations")->add(input);
  if (!op) return false;
  _apply_heights(core, op->parameters());
  return true;
}

}  // namespace kelvane::core
