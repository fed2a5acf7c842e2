// What the machine settings and material presets give an operation: numbers taken from those open records,
// the two heights, and speeds written as whole numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "common/json_text.h"

namespace kelvane {

// Values from the user's files reach host expressions only as finite numbers (booleans and text do not
// count); a limit must also be above zero. Anything else, like a missing key, takes the fallback.
ordered_json record_number(const ordered_json& record, const char* key, const ordered_json& fallback,
                           bool is_limit = false);

// A product of two numbers that keeps integers integers, as the text of a limit stored as an integer shows
// ("5000 mm/min"); a product beyond 64 bits is a real.
ordered_json times(const ordered_json& a, const ordered_json& b);

// A value above the settings' limit (`limit_key`, 99999 when the settings lack a usable one) becomes the limit,
// as stored; without settings (absent or empty) the value stays.
ordered_json capped(const std::optional<ordered_json>& settings, const ordered_json& value, const char* limit_key);

// The clearance and retract heights above the stock top (mm) that operations get from the settings: the
// file's pair when it passes the Machine Settings dialog's own rules (both above zero, retract below
// clearance), otherwise both fallbacks, 50.0 and 10.0. A pair is taken or left whole: half of a bad pair
// would still put the tool into the stock or the retract above the clearance.
struct OperationHeights {
  ordered_json clearance_mm;
  ordered_json retract_mm;
};
OperationHeights operation_heights(const ordered_json& settings);

// A speed as the whole number it is written as (truncated); std::range_error when it is not finite or lies
// outside what a 64-bit integer holds, so that it fails the operation's feeds and speeds and is never
// converted to an arbitrary number.
std::int64_t whole_speed(double speed);

}  // namespace kelvane
