// One drilling operation of chain drilling on a list of sketch points.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::chain_drill {

// A "drill" operation named `name` with the cycle `cycle_type` ("drilling", "deep-drilling"), its bottom
// `depth_cm` below the hole top (signed, cm), on `sketch_points`; spindle speed and feeds from the preset's
// "Drilling" data capped by the machine limits, clearance and retract heights from the machine settings; its
// toolpath generation started. Null when the host made no operation. Once the host added it the operation is
// returned even when a later step failed (it stays in the setup); `complete`, when given, then says false.
// Never throws.
host::Ptr<host::Operation> _create_drill_op(const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam,
                                            const host::Ptr<host::Tool>& tool,
                                            const std::vector<host::Ptr<host::SketchPoint>>& sketch_points,
                                            const std::string& name, const std::string& cycle_type, double depth_cm,
                                            const std::optional<kelvane::ordered_json>& material_data = std::nullopt,
                                            const std::optional<kelvane::ordered_json>& machine_settings = std::nullopt,
                                            bool* complete = nullptr);

}  // namespace kelvane::chain_drill
