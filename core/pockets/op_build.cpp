// Building pocket operations: the library of the run, parameters by name, curve selections, number text.
#include "core/pockets/op_build.h"

#include "core/core_module.h"
#include "core/pockets/walk.h"
#include "core/shared/tool_library.h"

namespace core::pockets {

// Opens the run's tool library and reaches operation parameters by name. A missing parameter is an
// error when its text is to be set, but a null result when its curve selections are wanted, so
// callers must check for null.
host::Ptr<host::ToolLibrary> open_run_library(MachiningCore& core) {
  return open_tool_library(core._get_tool_library_url());
}

void set_expression(const host::Ptr<host::CAMParameters>& params, const std::string& name, const std::string& text) {
  auto p = must(params, "parameters")->itemByName(name);
  if (!p) throw host::HostError("the operation has no parameter '" + name + "'");
  p->setExpression(text);
}

host::Ptr<host::CurveSelections> cleared_selections(const host::Ptr<host::CAMParameters>& params,
                                                     const std::string& name,
                                                     host::Ptr<host::CadContours2dParameterValue>& value) {
  auto p = params->itemByName(name);
  // Here value is left as the caller passed it; past this point it holds the parameter value that
  // the returned selections came from.
  if (!p) return nullptr;
  value = host::cast<host::CadContours2dParameterValue>(p->value());
  if (!value) throw host::HostError("parameter '" + name + "' holds no curve selections");
  auto chains = must(value->getCurveSelections(), "curve selections");
  chains->clear();
  return chains;
}

}  // namespace core::pockets
