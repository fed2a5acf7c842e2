/*
 * Writes cutting values and heights into an operation's parameters. Both public feed functions
 * fetch the parameters from their own kind of operation and pass them to one internal helper,
 * which sets the spindle speed first and derives the feeds from it. An early return before that
 * first write changes no parameter, while a later one leaves the speed in place. The tier lookup
 * throws to its caller; the functions that write parameters swallow exceptions.
 */
#include "core/shared/feeds_speeds.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "common/json_text.h"
#include "common/number_text.h"
#include "common/settings_values.h"
#include "core/core_module.h"
#include "core/shared/tool_library.h"

namespace kelvane::core {

namespace {

using json = nlohmann::ordered_json;

using kelvane::record_number;

bool has_settings(const MachiningCore& core) {
  return core.ACTIVE_SETTINGS && core.ACTIVE_SETTINGS->is_object() && !core.ACTIVE_SETTINGS->empty();
}

double as_double(const json& number) { return number.get<double>(); }

using kelvane::times;

json capped(const MachiningCore& core, const json& value, const char* limit_key) {
  return kelvane::capped(core.ACTIVE_SETTINGS, value, limit_key);
}

// A parameter the operation does not offer is skipped, so callers need no check of their own.
void set_if_offered(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  if (auto param = params->itemByName(name)) param->setExpression(text);
}

bool offers(const host::Ptr<host::CAMParameters>& params, const char* name) {
  return params->itemByName(name) != nullptr;
}

void apply_feeds_and_speeds(const MachiningCore& core, const host::Ptr<host::CAMParameters>& params,
                            const host::Ptr<host::Tool>& tool, const std::string& operation_type) {
  const auto& material = core.ACTIVE_MATERIAL_DATA;
  if (!material || material->empty()) return;
  if (!params) throw host::HostError("operation has no parameters");

  const auto diameter_cm = tool_parameter_number(tool, "tool_diameter");
  if (!diameter_cm) return;
  // The tool reports centimetres while the preset works in millimetres: 0.6 becomes 6.
  const double diameter_mm = *diameter_cm * 10.0;

  // Noted before the entry is looked up, so a type the material lacks is recorded too; a run
  // without material data or a tool diameter is not.
  core.CUTTING_SECTIONS_READ.insert(operation_type);
  // Being a named object, this null lets entry bind by reference in both cases without copying the
  // record, and a missing type then leaves at the next check.
  const json no_entry;
  const json& entry =
      material->is_object() && material->contains(operation_type) ? material->at(operation_type) : no_entry;
  if (entry.is_null() || entry.empty()) return;
  if (!entry.is_object()) throw std::invalid_argument("material entry is not a record");

  const double vc = as_double(record_number(entry, "Vc", 0));
  // A zero diameter would divide by zero in the speed formula.
  if (vc <= 0 || diameter_mm <= 0) return;

  // Cutting speed in m/min becomes revolutions per minute: Vc 100 with a 6 mm tool gives 100000 /
  // 18.85, rounded to 5305.
  json speed = std::nearbyint(vc * 1000 / (std::numbers::pi * diameter_mm));
  // The cap must come before the feeds, which multiply by this speed; otherwise a limited spindle
  // would be fed too fast.
  speed = capped(core, speed, "max_spindle_rpm");
  set_if_offered(params, "tool_spindleSpeed", kelvane::int_text(kelvane::whole_speed(as_double(speed))));

  // Any type other than drilling or milling, such as "Tapping", gets the spindle speed and no
  // feed.
  if (operation_type == "Drilling") {
    auto tiers = entry.find("fn_tiers");
    if (tiers == entry.end() || tiers->is_null() || tiers->empty()) return;
    const json fn = _get_feed_for_dia(*tiers, diameter_mm);
    // Both parameters are needed for a feed per revolution. With only one, the feed is written per
    // minute instead: 1000 rpm at 0.1 mm gives 100 mm/min.
    if (offers(params, "tool_useFeedPerRevolution") && offers(params, "tool_feedPerRevolution")) {
      set_if_offered(params, "tool_useFeedPerRevolution", "true");
      set_if_offered(params, "tool_feedPerRevolution", kelvane::number_text(fn) + " mm");
      return;
    }
    // The drilling plunge feed is left uncapped: the machine's feed limit is a milling limit.
    set_if_offered(params, "tool_feedPlunge", kelvane::number_text(times(speed, fn)) + " mm/min");
  } else if (operation_type == "Milling") {
    const json fz = record_number(entry, "fz", 0);
    if (as_double(fz) <= 0) return;
    // Fewer than one flute is no real tool: such a count falls back to the usual two.
    const auto flute_param = tool_parameter_number(tool, "tool_numberOfFlutes");
    // The finite check comes before the cast because converting NaN or infinity to an integer is
    // undefined. A fractional count loses its fraction, so 3.7 becomes 3.
    const std::int64_t flutes = flute_param && std::isfinite(*flute_param) && *flute_param >= 1
                                    ? static_cast<std::int64_t>(std::trunc(*flute_param))
                                    : 2;
    // Speed times feed per tooth times flutes: 5305 * 0.05 * 4 gives 1061 mm/min before the cap.
    const json feed = capped(core, times(times(speed, fz), flutes), "max_feed_mmpm");
    set_if_offered(params, "tool_feedCutting", kelvane::number_text(feed) + " mm/min");
    // The plunge takes a third of the already capped cutting feed, so a machine limit that lowers
    // one lowers the other.
    const json plunge = capped(core, as_double(feed) / 3.0, "max_feed_mmpm");
    set_if_offered(params, "tool_feedPlunge", kelvane::number_text(plunge) + " mm/min");
  }
}

}  // namespace

json _get_feed_for_dia(const json& fn_tiers, double tool_dia_mm) {
  if (fn_tiers.is_null() || fn_tiers.empty()) return 0.1;
  if (!fn_tiers.is_array()) throw std::invalid_argument("feed tiers are not a list");
  const json* feed = nullptr;
  for (const auto& tier : fn_tiers) {
    const bool pair = tier.is_array() && tier.size() == 2;
    if (!pair || !kelvane::finite_number(tier[0]) || !kelvane::finite_number(tier[1]))
      throw std::invalid_argument("a feed tier is not a pair of numbers");
    // Remembering each tier passed gives oversized drills the last feed. With [3, 0.05], [6, 0.1],
    // [10, 0.2], a 5 mm drill gets 0.1 and a 12 mm drill 0.2. The list is not sorted here, and
    // tiers after the match are not checked.
    feed = &tier[1];
    if (as_double(tier[0]) >= tool_dia_mm) return *feed;
  }
  return *feed;
}

void _apply_heights(const MachiningCore& core, const host::Ptr<host::CAMParameters>& params) {
  if (!has_settings(core)) return;
  try {
    const auto heights = kelvane::operation_heights(*core.ACTIVE_SETTINGS);
    if (!params) throw host::HostError("operation has no parameters");
    // The inner single quotes are part of the expression text; the offsets go unquoted with their
    // unit.
    set_if_offered(params, "clearanceHeight_mode", "'from stock top'");
    set_if_offered(params, "clearanceHeight_offset", kelvane::number_text(heights.clearance_mm) + " mm");
    set_if_offered(params, "retractHeight_mode", "'from stock top'");
    set_if_offered(params, "retractHeight_offset", kelvane::number_text(heights.retract_mm) + " mm");
  } catch (...) {
    // Heights the host refuses leave the strategy's own: the operation is still made.
  }
}

void _apply_feeds_and_speeds(const MachiningCore& core, const host::Ptr<host::OperationInput>& opIn,
                             const host::Ptr<host::Tool>& tool, const std::string& operation_type) {
  try {
    // Thrown inside the try, so a missing operation ends as quietly as a failed write.
    if (!opIn) throw host::HostError("no operation input");
    apply_feeds_and_speeds(core, opIn->parameters(), tool, operation_type);
  } catch (...) {
    // Feeds and speeds that cannot be worked out or written leave the tool's own: the operation is still made.
  }
}

void _apply_feeds_and_speeds(const MachiningCore& core, const host::Ptr<host::OperationBase>& op,
                             const host::Ptr<host::Tool>& tool, const std::string& operation_type) {
  try {
    if (!op) throw host::HostError("no operation");
    apply_feeds_and_speeds(core, op->parameters(), tool, operation_type);
  } catch (...) {
    // As for an operation input: the tool's own feeds and speeds stay.
  }
}

}  // namespace kelvane::core
