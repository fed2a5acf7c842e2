/*
 * Turns loosely typed settings into values an operation can use, replacing unusable entries with
 * fallbacks instead of failing. Numbers stay in their stored JSON form, so an integer limit is
 * still an integer when it is written out; doubles serve for the comparisons. Only the conversion
 * to a whole speed throws.
 */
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

ordered_json times(const ordered_json& a, const ordered_json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    std::int64_t product = 0;
    // On overflow the wrapped product is dropped and the line below multiplies again in doubles.
    if (!__builtin_mul_overflow(a.get<std::int64_t>(), b.get<std::int64_t>(), &product)) return product;
  }
  return a.get<double>() * b.get<double>();
}

ordered_json capped(const std::optional<ordered_json>& settings, const ordered_json& value, const char* limit_key) {
  if (!settings || !settings->is_object() || settings->empty()) return value;
  const ordered_json limit = record_number(*settings, limit_key, 99999, true);
  return value.get<double>() > limit.get<double>() ? limit : value;
}

OperationHeights operation_heights(const ordered_json& settings) {
  const OperationHeights fallback{50.0, 10.0};
  if (!settings.is_object()) return fallback;
  OperationHeights file{record_number(settings, "clearance_height_mm", fallback.clearance_mm),
                        record_number(settings, "retract_height_mm", fallback.retract_mm)};
  const double clearance = file.clearance_mm.get<double>();
  const double retract = file.retract_mm.get<double>();
  // The check runs after the fallbacks are filled in: a clearance of 20 with no retract gives 20
  // and 10.0, but a clearance of 8 fails against 10.0 and both fallbacks are returned.
  if (clearance > 0 && retract > 0 && retract < clearance) return file;
  return fallback;
}

std::int64_t whole_speed(double speed) {
  const double whole = std::trunc(speed);
  // 2^63 is the first value past the range; every double below it converts exactly.
  constexpr double kPastRange = 9223372036854775808.0;
  // The bounds are uneven because -2^63 itself fits the type while 2^63 does not.
  if (!std::isfinite(whole) || whole >= kPastRange || whole < -kPastRange)
    throw std::range_error("a speed of " + real_text(speed) + " cannot be written as a whole number");
  return static_cast<std::int64_t>(whole);
}

}  // namespace kelvane
