// Building pocket operations: the library of the run, parameters by name, curve selections.
#pragma once

#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/cam.h"

namespace core {
class MachiningCore;
}

namespace core::pockets {

// The run's tool library (the default one when the run names none); null when the host has none there.
host::Ptr<host::ToolLibrary> open_run_library(MachiningCore& core);

// Sets a value parameter; a strategy without it is a failure of the operation (HostError).
void set_expression(const host::Ptr<host::CAMParameters>& params, const std::string& name, const std::string& text);

// The curve selections of a selection parameter, cleared; null when the strategy lacks the parameter.
host::Ptr<host::CurveSelections> cleared_selections(const host::Ptr<host::CAMParameters>& params,
                                                     const std::string& name,
                                                     host::Ptr<host::CadContours2dParameterValue>& value);

}  // namespace core::pockets
