// Feeds, speeds and heights every 2.5D operation builder writes: spindle speed and feeds from the run's
// material preset, the tool and the machine limits; clearance and retract heights from the machine settings.
// Each parameter is written only when the operation offers it; failures end the helper silently and what was
// written before stays.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/api/cam.h"

namespace kelvane::core {

class MachiningCore;

// The drilling feed per revolution (mm) for a drill diameter (mm), as the preset stores it (an integer stays
// an integer): the first tier, in list order, whose maximum diameter is at least the drill's; past every
// tier, the last tier's feed; 0.1 without tiers. Throws when a tier is not a pair of finite numbers.
nlohmann::ordered_json _get_feed_for_dia(const nlohmann::ordered_json& fn_tiers, double tool_dia_mm);

// Clearance and retract heights "from stock top", in mm as the machine settings hold them.
void _apply_heights(const MachiningCore& core, const host::Ptr<host::CAMParameters>& params);

// Spindle speed and feeds for one operation type: "Drilling", "Tapping" or "Milling".
void _apply_feeds_and_speeds(const MachiningCore& core, const host::Ptr<host::OperationInput>& opIn,
                             const host::Ptr<host::Tool>& tool, const std::string& operation_type);
void _apply_feeds_and_speeds(const MachiningCore& core, const host::Ptr<host::OperationBase>& op,
                             const host::Ptr<host::Tool>& tool, const std::string& operation_type);

}  // namespace kelvane::core
