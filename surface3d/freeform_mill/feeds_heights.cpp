#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/json_text.h"
#include "common/number_text.h"
#include "common/settings_values.h"
#include "common/tool_flutes.h"
#include "store/machine_profile.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

using kelvane::record_number;

bool present(const std::optional<json>& record) { return record && record->is_object() && !record->empty(); }

double real(const json& number) { return number.get<double>(); }

void write_if_offered(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  if (auto param = params->itemByName(name)) param->setExpression(text);
}

}  // namespace

std::optional<json> FreeformMillModule::machine_settings() const {
  if (CALL_SETTINGS) return *CALL_SETTINGS;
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

void FreeformMillModule::_apply_heights(const host::Ptr<host::CAMParameters>& params) const {
  try {
    const auto settings = machine_settings();
    if (!present(settings) || !params) return;
    const auto heights = kelvane::operation_heights(*settings);
    write_if_offered(params, "clearanceHeight_mode", "'from stock top'");
    write_if_offered(params, "clearanceHeight_offset", kelvane::number_text(heights.clearance_mm) + " mm");
    write_if_offered(params, "retractHeight_mode", "'from stock top'");
    write_if_offered(params, "retractHeight_offset", kelvane::number_text(heights.retract_mm) + " mm");
  } catch (...) {
    // A height the host refuses ends the writing: heights written before stay, the rest keep the host's values.
  }
}

void FreeformMillModule::_apply_feeds_and_speeds(const host::Ptr<host::OperationInput>& opIn,
                                                 const ToolPtr& tool) const {
  if (!ACTIVE_MATERIAL_DATA || ACTIVE_MATERIAL_DATA->is_null() || ACTIVE_MATERIAL_DATA->empty()) return;
  try {
    const double tool_dia_mm = _get_tool_diameter(tool);
    if (!(tool_dia_mm > 0)) return;
    const json& material = *ACTIVE_MATERIAL_DATA;
    if (!material.is_object() || !material.contains("Milling")) return;
    const json& db_entry = material.at("Milling");
    if (!db_entry.is_object() || db_entry.empty()) return;
    const double vc = real(record_number(db_entry, "Vc", 0));
    const json fz = record_number(db_entry, "fz", 0);
    if (vc <= 0 || real(fz) <= 0) return;

    json rpm = std::nearbyint(vc * 1000 / (std::numbers::pi * tool_dia_mm));
    const auto settings = machine_settings();
    rpm = kelvane::capped(settings, rpm, "max_spindle_rpm");
    const std::int64_t spindle = kelvane::whole_speed(real(rpm));

    if (!opIn) return;
    auto op_params = opIn->parameters();
    if (!op_params) return;
    write_if_offered(op_params, "tool_spindleSpeed", kelvane::int_text(spindle));
    const json feed_mm_min =
        kelvane::capped(settings, kelvane::times(kelvane::times(rpm, fz), kelvane::flute_count(tool)), "max_feed_mmpm");
    write_if_offered(op_params, "tool_feedCutting", kelvane::number_text(feed_mm_min) + " mm/min");
    const json plunge_feed = kelvane::capped(settings, real(feed_mm_min) / 3.0, "max_feed_mmpm");
    write_if_offered(op_params, "tool_feedPlunge", kelvane::number_text(plunge_feed) + " mm/min");
  } catch (...) {
    // A speed or feed that cannot be worked out or written ends the writing: what was written stays, the rest
    // keeps the tool's own values, and the operation is still made.
  }
}

}  // namespace kelvane::freeform
