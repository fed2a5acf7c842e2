/*
 * Builds one drilling operation in a setup from a tool and a list of sketch points, then tunes it
 * from the material preset and the machine settings. The work falls into two phases around adding
 * the operation to the setup: a failure before that yields null, while a later one still yields
 * the operation. Parameters the drilling cannot do without are set on the input and throw when
 * absent; speeds, feeds and heights are written afterwards and skipped where the strategy does not
 * offer them. Toolpath generation comes last, so that it works from the finished parameters.
 */
#include "commands/chain_drill/drill_operation.h"
#include "common/require.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "common/number_text.h"
#include "common/settings_values.h"

namespace kelvane::chain_drill {

namespace {

using json = kelvane::ordered_json;

// An empty record counts as not given, so empty machine settings bring neither speed and feed
// limits nor heights.
bool given(const std::optional<json>& record) { return record && record->is_object() && !record->empty(); }

using kelvane::record_number;

// The feed per revolution (mm) for a drill of `diameter_mm`: the first tier in list order whose maximum
// diameter is at least the drill's; 0.1 when none is. Throws for a tier that is not a pair of numbers.
double feed_per_revolution(const json& tiers, double diameter_mm) {
  if (!tiers.is_array()) throw std::invalid_argument("feed tiers are not a list");
  // The list order decides, not the closest fit: with [[3, 0.05], [10, 0.1]] a 6 mm drill passes
  // over the first tier and gets 0.1. Tiers after the match are not looked at, so a malformed one
  // there goes unnoticed.
  for (const auto& tier : tiers) {
    if (!tier.is_array() || tier.size() != 2) throw std::invalid_argument("a feed tier is not a pair");
    const auto max_diameter = kelvane::finite_number(tier[0]);
    const auto feed = kelvane::finite_number(tier[1]);
    if (!max_diameter || !feed) throw std::invalid_argument("a feed tier is not a pair of numbers");
    if (*max_diameter >= diameter_mm) return *feed;
  }
  return 0.1;
}

// Called on the operation input before it is added, so a missing parameter stops the work with
// nothing left in the setup.
void set_required(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  auto param = params->itemByName(name);
  if (!param) throw host::HostError(std::string("the drill strategy has no parameter ") + name);
  param->setExpression(text);
}

// Only a missing parameter is tolerated; an exception from setExpression passes on to the caller's
// try block.
void set_if_offered(const host::Ptr<host::CAMParameters>& params, const char* name, const std::string& text) {
  if (auto param = params->itemByName(name)) param->setExpression(text);
}

double number_value(const host::Ptr<host::ParameterValue>& value) {
  if (auto f = host::cast<host::FloatParameterValue>(value)) return f->value();
  if (auto i = host::cast<host::IntegerParameterValue>(value)) return static_cast<double>(i->value());
  throw host::HostError("the tool diameter is not a number");
}

// Preset data of the wrong shape throws out of here to _create_drill_op, which then skips heights
// and generation and leaves `complete` false. A missing or unusable diameter just returns, and
// those steps still follow.
void write_speeds_and_feeds(const host::Ptr<host::Operation>& op, const host::Ptr<host::Tool>& tool,
                            const json& drilling, const std::optional<json>& machine_settings) {
  if (!drilling.is_object()) throw std::invalid_argument("the preset's drilling data is not a record");
  const double vc = record_number(drilling, "Vc", 30).get<double>();
  auto diameter_param = kelvane::require(tool->parameters(), "tool parameters")->itemByName("tool_diameter");
  if (!diameter_param) return;
  // The parameter value is in centimetres: 0.6 becomes 6 mm.
  const double diameter_mm = number_value(diameter_param->value()) * 10;
  // A tool without a real diameter has no spindle speed to compute; the host keeps its own.
  if (!(diameter_mm > 0) || !std::isfinite(diameter_mm)) return;

  const bool limited = given(machine_settings);
  // Vc is in metres per minute, hence the factor 1000: Vc 30 with a 6 mm drill gives 30000 / (pi *
  // 6), about 1592 rpm.
  double speed = vc * 1000 / (std::numbers::pi * diameter_mm);
  if (limited) speed = std::min(speed, record_number(*machine_settings, "max_spindle_rpm", 12000, true).get<double>());
  // Gives 0.1 mm up to 10 mm; larger drills get the same 0.1 from the fallback, so a preset
  // without fn_tiers uses 0.1 for every diameter.
  const json default_tiers = json::array({json::array({10, 0.1})});
  auto tiers = drilling.find("fn_tiers");
  const double fn = feed_per_revolution(tiers == drilling.end() ? default_tiers : *tiers, diameter_mm);
  // Uses the speed after its cap, so a spindle limit lowers the feed in proportion: 1592 rpm at
  // 0.1 mm gives about 159 mm/min, and half the speed gives half the feed.
  double feed = speed * fn;
  // This cap leaves the speed alone, so when it applies the feed per revolution drops below the
  // tier's value.
  if (limited) feed = std::min(feed, record_number(*machine_settings, "max_feed_mmpm", 5000, true).get<double>());

  // A speed or feed that cannot be written as a whole number fails the feeds and speeds alone: the host keeps
  // its own, and heights and generation still follow.
  try {
    // Called only for the exception. Both values are tested before either is written, so an
    // unwritable feed cannot leave the new speed paired with the host's old feed.
    kelvane::whole_speed(speed);
    kelvane::whole_speed(feed);
  } catch (const std::range_error&) {
    return;
  }
  auto params = kelvane::require(op->parameters(), "operation parameters");
  try {
    set_if_offered(params, "tool_spindleSpeed", kelvane::fixed_text(speed, 0) + " rpm");
    const std::string feed_text = kelvane::fixed_text(feed, 0) + " mm/min";
    set_if_offered(params, "tool_feedCutting", feed_text);
    set_if_offered(params, "tool_feedPlunge", feed_text);
  } catch (...) {
    // The parameters written so far keep their values; heights and generation still follow.
  }
}

// Catches its own failures, so a height that cannot be set neither stops toolpath generation nor
// clears `complete`.
void write_heights(const host::Ptr<host::Operation>& op, const json& settings) {
  try {
    auto params = kelvane::require(op->parameters(), "operation parameters");
    // Computed before the first write: if the settings cannot be turned into heights, none of the
    // four parameters has been touched.
    const auto heights = kelvane::operation_heights(settings);
    set_if_offered(params, "clearanceHeight_mode", "'from stock top'");
    set_if_offered(params, "clearanceHeight_offset", kelvane::number_text(heights.clearance_mm) + " mm");
    set_if_offered(params, "retractHeight_mode", "'from stock top'");
    set_if_offered(params, "retractHeight_offset", kelvane::number_text(heights.retract_mm) + " mm");
  } catch (...) {
    // The heights written so far keep their values.
  }
}

}  // namespace

host::Ptr<host::Operation> _create_drill_op(const host::Ptr<host::Setup>& setup, const host::Ptr<host::CAM>& cam,
                                            const host::Ptr<host::Tool>& tool,
                                            const std::vector<host::Ptr<host::SketchPoint>>& sketch_points,
                                            const std::string& name, const std::string& cycle_type, double depth_cm,
                                            const std::optional<json>& material_data,
                                            const std::optional<json>& machine_settings, bool* complete) {
  // Cleared first so that every early return and exception reports an unfinished operation without
  // further code.
  if (complete) *complete = false;
  // Declared outside the try block so that the handler can return it: null until the host has
  // added the operation, the operation itself from then on.
  host::Ptr<host::Operation> op;
  try {
    if (!setup || !cam || !tool) throw host::HostError("no setup, CAM product or tool");
    auto operations = kelvane::require(setup->operations(), "operations");
    auto input = kelvane::require(operations->createInput("drill"), "operation input");
    input->setTool(tool);
    input->setDisplayName(name);
    auto input_params = kelvane::require(input->parameters(), "input parameters");
    // The value is an expression, so a text needs its own single quotes inside the string.
    set_required(input_params, "cycleType", "'" + cycle_type + "'");
    set_required(input_params, "holeMode", "'selection-points'");
    set_required(input_params, "bottomHeight_mode", "'from hole top'");
    // Centimetres to millimetres with the sign kept: -2 cm becomes an offset of -20 mm.
    set_required(input_params, "bottomHeight_offset", kelvane::real_text(depth_cm * 10) + " mm");

    auto added = kelvane::require(setup->operations(), "operations")->add(input);
    if (!added) return nullptr;
    op = host::cast<host::Operation>(added);
    if (!op) throw host::HostError("the host added something that is not an operation");

    if (auto hole_points = kelvane::require(op->parameters(), "operation parameters")->itemByName("holePoints")) {
      auto value = host::cast<host::CadObjectParameterValue>(hole_points->value());
      if (!value) throw host::HostError("holePoints takes no geometry");
      value->setValue(host::Entities(sketch_points.begin(), sketch_points.end()));
    }

    if (given(material_data) && material_data->contains("Drilling"))
      write_speeds_and_feeds(op, tool, material_data->at("Drilling"), machine_settings);
    if (given(machine_settings)) write_heights(op, *machine_settings);

    cam->generateToolpath(op);
    // Means that no step threw as far as this point; the toolpath has been requested, not
    // necessarily finished.
    if (complete) *complete = true;
    return op;
  } catch (...) {
    // An operation the host added exists whatever failed after it: the caller must not report it as missing.
    return op;
  }
}

}  // namespace kelvane::chain_drill
