/*
 * Writes heights, spindle speed and feeds into an operation's parameters from the saved machine
 * settings and the active material's cutting data. Numbers stay JSON values on the way, so an
 * integer limit keeps its type until it becomes text. checked_number screens what comes from the
 * files, limited caps it, and write_if_offered skips parameters the operation lacks. Both methods
 * are best effort: on a failure they return quietly, and parameters already written keep their new
 * expressions.
 */
#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/json_text.h"
#include "common/number_text.h"
#include "store/machine_profile.h"
#include "surface3d/freeform/mill_module.h"

namespace freeform {

namespace {

// The machine settings as saved now; absent when machine_profile cannot be loaded or read.
std::optional<json> current_settings() {
  try {
    auto profile = host::loader().loadAs<MachineProfile>("machine_profile");
    if (!profile) return std::nullopt;
    return profile->get_current_settings();
  } catch (...) {
    return std::nullopt;
  }
}

// Guards the find calls that follow: an absent, non-object or empty record counts as no settings.
bool present(const std::optional<json>& record) { return record && record->is_object() && !record->empty(); }

// A value of the user's files reaches an expression only as a finite number, a limit only above zero; anything
// else, like a missing key, takes the fallback.
json checked_number(const json& record, const char* key, const json& fallback, bool is_limit = false) {
  auto it = record.find(key);
  if (it == record.end()) return fallback;
  auto number = kelvane::finite_number(*it);
  // Only limits must be above zero: a stored limit of -5 takes the fallback, while a height of -5
  // is passed on.
  if (!number || (is_limit && *number <= 0)) return fallback;
  // The stored JSON value is returned and not the double just tested, so 12000 remains an integer.
  return *it;
}

double real(const json& number) { return number.get<double>(); }

// Integers stay integers, so that a limit stored as one is written without a decimal point.
json product(const json& a, const json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    std::int64_t out = 0;
    // A product too large for 64 bits falls through to the floating-point one instead of wrapping.
    if (!__builtin_mul_overflow(a.get<std::int64_t>(), b.get<std::int64_t>(), &out)) return out;
  }
  return real(a) * real(b);
}

json limited(const std::optional<json>& settings, const json& value, const char* limit_key) {
  // Without settings there is no cap at all. With settings but no usable limit under the key,
  // 99999 is the cap.
  if (!present(settings)) return value;
  const json limit = checked_number(*settings, limit_key, 99999, true);
  return real(value) > real(limit) ? limit : value;
}

void write_if_offered(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  if (auto param = params->itemByName(name)) param->setExpression(text);
}

// Below one flute there is no real tool: it counts as two.
std::int64_t flute_count_of(const ToolPtr& tool) {
  auto params = tool->parameters();
  if (!params) throw host::HostError("tool has no parameters");
  auto param = params->itemByName("tool_numberOfFlutes");
  if (!param) return 2;
  auto value = param->value();
  double flutes = 0;
  if (auto integer = host::cast<host::IntegerParameterValue>(value))
    flutes = static_cast<double>(integer->value());
  else if (auto number = host::cast<host::FloatParameterValue>(value))
    flutes = number->value();
  else
    throw host::HostError("flute count is no number");
  // The range test precedes the cast, which would be undefined for NaN or a huge value. 3.7 flutes
  // count as 3; 0.5, NaN and 1e6 all count as 2.
  return std::isfinite(flutes) && flutes >= 1 && flutes < 1e6 ? static_cast<std::int64_t>(std::trunc(flutes)) : 2;
}

}  // namespace

void FreeformMillModule::_apply_heights(const host::Ptr<host::CAMParameters>& params) const {
  try {
    const auto settings = current_settings();
    if (!present(settings) || !params) return;
    const json clearance = checked_number(*settings, "clearance_height_mm", 50.0);
    const json retract = checked_number(*settings, "retract_height_mm", 10.0);
    // The mode names the surface the offset is measured from, so the two are written as a pair.
    write_if_offered(params, "clearanceHeight_mode", "'from stock top'");
    write_if_offered(params, "clearanceHeight_offset", kelvane::number_text(clearance) + " mm");
    write_if_offered(params, "retractHeight_mode", "'from stock top'");
    write_if_offered(params, "retractHeight_offset", kelvane::number_text(retract) + " mm");
  } catch (...) {
  }
}

void FreeformMillModule::_apply_feeds_and_speeds(const host::Ptr<host::OperationInput>& opIn,
                                                 const ToolPtr& tool) const {
  if (!ACTIVE_MATERIAL_DATA || ACTIVE_MATERIAL_DATA->is_null() || ACTIVE_MATERIAL_DATA->empty()) return;
  try {
    const double tool_dia_mm = _get_tool_diameter(tool);
    // Written as a negation so that NaN is turned away along with zero and negative diameters,
    // before the division below.
    if (!(tool_dia_mm > 0)) return;
    const json& material = *ACTIVE_MATERIAL_DATA;
    if (!material.is_object() || !material.contains("Milling")) return;
    const json& db_entry = material.at("Milling");
    if (!db_entry.is_object() || db_entry.empty()) return;
    // A missing or unusable Vc or fz becomes 0 and ends the method below, before any parameter is
    // written.
    const double vc = real(checked_number(db_entry, "Vc", 0));
    const json fz = checked_number(db_entry, "fz", 0);
    if (vc <= 0 || real(fz) <= 0) return;

    // Cutting speed in metres per minute over the tool's circumference in millimetres: a Vc of 200
    // with a 10 mm tool gives 200000 / 31.416, rounded to 6366.
    json rpm = std::nearbyint(vc * 1000 / (std::numbers::pi * tool_dia_mm));
    // One read serves all the limits below, so speed and feeds obey the same record.
    const auto settings = current_settings();
    rpm = limited(settings, rpm, "max_spindle_rpm");
    // A speed past what an integer holds cannot be written as whole digits.
    if (!(real(rpm) >= 0 && real(rpm) < 1e15)) return;

    if (!opIn) return;
    auto op_params = opIn->parameters();
    if (!op_params) return;
    write_if_offered(op_params, "tool_spindleSpeed",
                     kelvane::int_text(static_cast<std::int64_t>(std::trunc(real(rpm)))));
    // The feed starts from the capped speed, so a slowed spindle keeps its feed per tooth: 12000
    // rpm times 0.05 mm times 3 flutes is 1800 mm/min. At 0.2 mm it would be 7200, which a limit
    // of 5000 cuts to 5000.
    const json feed_mm_min = limited(settings, product(product(rpm, fz), flute_count_of(tool)), "max_feed_mmpm");
    write_if_offered(op_params, "tool_feedCutting", kelvane::number_text(feed_mm_min) + " mm/min");
    // A third of the feed after its cap: 1800 gives 600 mm/min.
    const json plunge_feed = limited(settings, real(feed_mm_min) / 3.0, "max_feed_mmpm");
    write_if_offered(op_params, "tool_feedPlunge", kelvane::number_text(plunge_feed) + " mm/min");
  } catch (...) {
  }
}

}  // namespace freeform
