// The automatic programming run of machining_core and its bridge to the special-pocket modules.
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/machining_core.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "special_pockets/apocket_builder.h"

namespace kelvane::core {

class MachiningCore;

// ---- The run --------------------------------------------------------------------------------------------------

// Stores the request as the run-wide state, reads the machine settings, empties the island claims, asks the 3D
// survey, checks for an active setup ("Please activate a CAM Setup.") and calls the agents in their fixed order
// behind a progress dialog, generating the hole toolpaths (waited for) and then every active setup's toolpaths.
// The dialog is closed on every way out, a failure escaping to the caller included.
void run(MachiningCore& core, const RunRequest& request);

// ---- Special-pocket hook --------------------------------------------------------------------------------------

// The planar faces of the setup's bodies whose normal points up (z > 0.95 in setup coordinates), that lie more
// than 0.05 cm from the model top and that are not the bottom of a hole (more than half their neighbours
// vertical cylinders). An absent transform leaves values in model coordinates. A face that cannot be examined is
// passed over; a failure collecting the bodies or measuring the model top reaches the caller.
std::vector<host::Ptr<host::BRepFace>> _pocket_get_floor_faces_for_apocket(
    const host::Ptr<host::Setup>& setup, const std::optional<host::Matrix3D>& vec_transform,
    const std::optional<host::Matrix3D>& pt_transform);

// Surveys the candidate floors not claimed by islands and, when special pockets are found, has the
// special-pocket builder create their operations. Once per run unless forced, and one build per run even when
// forced: a later call after a build changes nothing. True when the builder ran to its end in this call.
// Without both special-pocket modules nothing happens. Catches every failure (false).
bool _run_apocket_agent(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                        const host::Ptr<host::CAM>& cam_product, const host::Matrix3D& vec_transform,
                        const host::Matrix3D& pt_transform, bool force = false,
                        const std::vector<ApocketToolChoice>& tool_overrides = {});

// The length and room tests the special-pocket builder chooses its tools through, as the other agents choose
// theirs; what it cannot make is noted in the run's list.
ApocketToolCheck special_pocket_tool_check(MachiningCore& core, const host::Ptr<host::Setup>& setup,
                                           const host::Matrix3D& pt_transform);

}  // namespace kelvane::core
