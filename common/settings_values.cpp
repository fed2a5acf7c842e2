#include "common/settings_values.h"

#include <cmath>
#include <stdexcept>

#include "common/number_text.h"

namespace kelvane {

ordered_json record_number(const ordered_json& record, const char* key, const ordered_json& fallback, bool is_limit) {
  auto it = record.find(key);
  if (it == record.end()) return fallback;
  auto number = finite_number(*it);
  if (!number || (is_limit && *number <= 0)) return fallback;
  return *it;
}

OperationHeights operation_heights(const ordered_json& settings) {
  const OperationHeights fallback{50.0, 10.0};
  if (!settings.is_object()) return fallback;
  OperationHeights file{record_number(settings, "clearance_height_mm", fallback.clearance_mm),
                        record_number(settings, "retract_height_mm", fallback.retract_mm)};
  const double clearance = file.clearance_mm.get<double>();
  const double retract = file.retract_mm.get<double>();
  if (clearance > 0 && retract > 0 && retract < clearance) return file;
  return fallback;
}

std::int64_t whole_speed(double speed) {
  const double whole = std::trunc(speed);
  // 2^63 is the first value past the range; every double below it converts exactly.
  constexpr double kPastRange = 9223372036854775808.0;
  if (!std::isfinite(whole) || whole >= kPastRange || whole < -kPastRange)
    throw std::range_error("a speed of " + real_text(speed) + " cannot be written as a whole number");
  return static_cast<std::int64_t>(whole);
}

}  // namespace kelvane
