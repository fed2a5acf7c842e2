// Building operations: the library of the run, new inputs, parameters by name, curve selections, the add.
#pragma once

#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {

class MachiningCore;

// The run's tool library (the default one when the run names none); null when the host has none there.
host::Ptr<host::ToolLibrary> open_run_library(MachiningCore& core);

// Sets a value parameter; a strategy without it is a failure of the operation (HostError).
void set_expression(const host::Ptr<host::CAMParameters>& params, const std::string& name, const std::string& text);

// The curve selections of a selection parameter, cleared; null when the strategy lacks the parameter.
host::Ptr<host::CurveSelections> cleared_selections(const host::Ptr<host::CAMParameters>& params,
                                                    const std::string& name,
                                                    host::Ptr<host::CadContours2dParameterValue>& value);

// "D<mm, one decimal>mm": the display name of a diameter.
std::string display_name_of(double diameter_mm);

// A fresh operation input of `strategy` with its tool and display name.
host::Ptr<host::OperationInput> new_input(const host::Ptr<host::Setup>& setup, const std::string& strategy,
                                          const host::Ptr<host::Tool>& tool, const std::string& name);

// One pocket selection per face in `pockets` (skipped when the strategy has none).
void select_pocket_faces(const host::Ptr<host::CAMParameters>& params,
                         const std::vector<host::Ptr<host::BRepFace>>& faces);
// Feeds and speeds for milling, then the add; heights on the operation the host returned. True when it did.
bool add_milling_op(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                    const host::Ptr<host::OperationInput>& input, const host::Ptr<host::Tool>& tool);

}  // namespace kelvane::core
