#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/json_text.h"
#include "common/number_text.h"
#include "common/settings_values.h"
#include "common/tool_flutes.h"
#include "special_pockets/apocket_builder/builder_module.h"
#include "store/machine_profile.h"

namespace kelvane::apocket {

namespace {

using json = nlohmann::ordered_json;

bool present(const std::optional<json>& settings) { return settings && settings->is_object() && !settings->empty(); }

using kelvane::record_number;

double as_double(const json& number) { return number.get<double>(); }

using kelvane::capped;
using kelvane::times;

void set_if_offered(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  if (auto param = params->itemByName(name)) param->setExpression(text);
}

}  // namespace

std::optional<json> ApocketBuilderModule::_settings_for_call(const ApocketBuildOptions& options) {
  if (options.machine_settings) return options.machine_settings;
  try {
    auto profile = host::loader().loadAs<MachineProfile>("machine_profile");
    if (!profile) return std::nullopt;
    return profile->get_current_settings();
  } catch (...) {
    // A machine profile that cannot be loaded or read (a HostError from the loader, a file error): the call goes on
    // without machine settings, as when none are saved.
    return std::nullopt;
  }
}

void ApocketBuilderModule::_apply_heights(const host::Ptr<host::CAMParameters>& params) const {
  try {
    const auto& settings = ACTIVE_SETTINGS;
    if (!present(settings) || !params) return;
    const auto heights = kelvane::operation_heights(*settings);
    set_if_offered(params, "clearanceHeight_mode", "'from stock top'");
    set_if_offered(params, "clearanceHeight_offset", kelvane::number_text(heights.clearance_mm) + " mm");
    set_if_offered(params, "retractHeight_mode", "'from stock top'");
    set_if_offered(params, "retractHeight_offset", kelvane::number_text(heights.retract_mm) + " mm");
  } catch (...) {
    // A height the host refuses ends the writing: heights written before stay, the rest are the host's own.
  }
}

void ApocketBuilderModule::_apply_feeds_and_speeds(const host::Ptr<host::OperationInput>& opIn,
                                                   const ToolPtr& tool) const {
  if (!ACTIVE_MATERIAL_DATA || ACTIVE_MATERIAL_DATA->is_null() || ACTIVE_MATERIAL_DATA->empty()) return;
  try {
    const double tool_dia_mm = _get_tool_diameter(tool) * 10.0;
    if (!(tool_dia_mm > 0)) return;
    const json& material = *ACTIVE_MATERIAL_DATA;
    if (!material.is_object() || !material.contains("Milling")) return;
    const json& db_entry = material.at("Milling");
    if (db_entry.is_null() || db_entry.empty() || !db_entry.is_object()) return;
    const double vc = as_double(record_number(db_entry, "Vc", 0));
    const json fz = record_number(db_entry, "fz", 0);
    if (vc <= 0 || as_double(fz) <= 0) return;

    json rpm = std::nearbyint(vc * 1000 / (std::numbers::pi * tool_dia_mm));
    const auto& settings = ACTIVE_SETTINGS;
    rpm = capped(settings, rpm, "max_spindle_rpm");

    if (!opIn) return;
    auto op_params = opIn->parameters();
    if (!op_params) return;
    set_if_offered(op_params, "tool_spindleSpeed", kelvane::int_text(kelvane::whole_speed(as_double(rpm))));
    const std::int64_t flute_count = kelvane::flute_count(tool);
    const json feed_mm_min = capped(settings, times(times(rpm, fz), flute_count), "max_feed_mmpm");
    set_if_offered(op_params, "tool_feedCutting", kelvane::number_text(feed_mm_min) + " mm/min");
    const json plunge_feed = capped(settings, as_double(feed_mm_min) / 3.0, "max_feed_mmpm");
    set_if_offered(op_params, "tool_feedPlunge", kelvane::number_text(plunge_feed) + " mm/min");
  } catch (...) {
    // A speed or feed that cannot be worked out or written ends the writing: what was written stays, the tool's own
    // values fill the rest, and the operation is still made.
  }
}

}  // namespace kelvane::apocket
