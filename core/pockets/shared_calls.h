// The machining_core helpers the pocket builders share with the other agents: feeds and speeds, heights, tool
// lookup by display name.
#pragma once

#include <string>
#include <vector>

#include "host/api/cam.h"

namespace core {
class MachiningCore;
}

namespace core::pockets {

// Spindle speed and milling feeds of the input from the run's material and machine limits (silent on failure).
void apply_milling_feeds(MachiningCore& core, const host::Ptr<host::OperationInput>& op_input,
                         const host::Ptr<host::Tool>& tool);
// Clearance and retract heights of the added operation from the machine settings (silent on failure).
void apply_heights(MachiningCore& core, const host::Ptr<host::CAMParameters>& params);
// The first tool whose display name ("D6.0mm") is `name`; null when none is.
host::Ptr<host::Tool> find_tool_by_name(const std::vector<host::Ptr<host::Tool>>& tools, const std::string& name);

}  // namespace core::pockets
