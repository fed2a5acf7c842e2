/*
 * Shows the saved machine settings in a dialog and turns the user's edits back into a settings
 * file. create_ui reads the record through load_settings and fills two groups of inputs;
 * handle_execute finds those inputs again by their id strings, checks the values and hands a new
 * record to save_settings. No copy is kept between the calls: the inputs themselves carry the
 * state, so an id changed in create_ui must change in both handlers too. Heights are millimetres
 * in the file and centimetres in the inputs, so each crossing scales by ten.
 */
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "common/number_text.h"
#include "common/rounding.h"
#include "host/api/core.h"
#include "host/api/ui.h"
#include "store/machine_profile/machine_profile_module.h"

namespace kelvane::machine_profile {
namespace {

constexpr const char* kInfoText =
    "<b>Note:</b><br>These settings will be applied to all CAM operations.<br>Heights are measured from Stock Top.";

// The stored value when it is a finite number, else the field's default: a hand-edited file must not keep
// the dialog that repairs it from opening.
double stored_real(const kelvane::ordered_json& settings, const kelvane::ordered_json& defaults, const char* key) {
  // load_settings lets the file's entries replace the defaults unchecked, so a key can be present
  // with a string or null as its value. Such a value fails finite_number and the default is used,
  // for example 50.0 for the clearance height.
  const auto it = settings.find(key);
  if (it != settings.end())
    if (auto v = kelvane::finite_number(*it)) return *v;
  return defaults.at(key).get<double>();
}

// As stored_real, for a spinner: a real is taken to its nearest whole number, and a number a spinner cannot
// hold counts as no number.
int stored_int(const kelvane::ordered_json& settings, const kelvane::ordered_json& defaults, const char* key) {
  const auto it = settings.find(key);
  if (it != settings.end()) {
    // The unsigned test has to come first, because the JSON library's is_number_integer is also
    // true for unsigned values, and a huge one read as a signed 64-bit number could turn negative.
    // The range is compared at full width before the cast: 4294967297 is refused and gives the
    // default, where a plain cast to int would typically leave 1.
    if (it->is_number_unsigned()) {
      if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX))
        return static_cast<int>(it->get<std::uint64_t>());
    } else if (it->is_number_integer()) {
      if (it->get<std::int64_t>() >= INT_MIN && it->get<std::int64_t>() <= INT_MAX)
        return static_cast<int>(it->get<std::int64_t>());
    } else if (auto v = kelvane::finite_number(*it)) {
      // Rounding comes before the range test, so the value tested is the one that is cast; casting
      // a double outside the range of int is undefined. A tie goes to the even neighbour: 12000.5
      // becomes 12000 and 12001.5 becomes 12002.
      const double whole = kelvane::round_half_even(*v, 0);
      if (whole >= INT_MIN && whole <= INT_MAX) return static_cast<int>(whole);
    }
  }
  // Reached when the key is missing, is no number or is out of range. at() throws for an unknown
  // key, so a new spinner needs its key in the defaults as well.
  return defaults.at(key).get<int>();
}

// Without a user interface the message is dropped, and the caller's return value is then the only
// sign of the outcome.
void show(const host::Ptr<host::UserInterface>& ui, const std::string& text, const std::string& title) {
  if (ui) ui->messageBox(text, title);
}

}  // namespace

void MachineProfileModule::create_ui(const host::Ptr<host::CommandInputs>& inputs,
                                     const host::Ptr<host::Application>& /*app*/) {
  if (!inputs) throw host::HostError("create_ui: no command inputs");
  // Read once, so all four inputs show the same state of the file even if it changes while the
  // dialog is being built.
  const kelvane::ordered_json settings = load_settings();
  const kelvane::ordered_json& defaults = DEFAULT_SETTINGS_;

  const auto heights = inputs->addGroupCommandInput("heightsGroup", "Heights");
  if (!heights) throw host::HostError("could not create the input 'heightsGroup'");
  heights->isExpanded(true);
  const auto height_inputs = heights->children();
  if (!height_inputs) throw host::HostError("the group 'heightsGroup' has no children");
  // The host's value inputs hold lengths in centimetres; the file holds millimetres.
  height_inputs->addValueInput(
      "clearanceHeight", "Clearance Height (mm)", "mm",
      host::ValueInput::createByReal(stored_real(settings, defaults, "clearance_height_mm") / 10));
  // A stored 10.0 mm is passed as 1.0 cm. The "mm" argument is the unit of the field and does not
  // scale the number, so the division must stay.
  height_inputs->addValueInput(
      "retractHeight", "Retract Height (mm)", "mm",
      host::ValueInput::createByReal(stored_real(settings, defaults, "retract_height_mm") / 10));

  const auto limits = inputs->addGroupCommandInput("limitsGroup", "Machine Limits");
  if (!limits) throw host::HostError("could not create the input 'limitsGroup'");
  limits->isExpanded(true);
  const auto limit_inputs = limits->children();
  if (!limit_inputs) throw host::HostError("the group 'limitsGroup' has no children");
  limit_inputs->addIntegerSpinnerCommandInput("maxSpindle", "Max Spindle Speed (RPM)", 1000, 120000, 500,
                                              stored_int(settings, defaults, "max_spindle_rpm"));
  limit_inputs->addIntegerSpinnerCommandInput("maxFeed", "Max Feed Rate (mm/min)", 100, 60000, 100,
                                              stored_int(settings, defaults, "max_feed_mmpm"));

  inputs->addTextBoxCommandInput("infoText", "", kInfoText, 3, true);
}

bool MachineProfileModule::handle_execute(const host::Ptr<host::CommandInputs>& inputs,
                                          const host::Ptr<host::UserInterface>& ui) {
  try {
    if (!inputs) throw host::HostError("handle_execute: no command inputs");
    // The ids and input types must match those create_ui used. All four lookups are tested
    // together below, before any value is read, so a missing input ends in one message and no file
    // is written.
    const auto clearance = host::as<host::ValueCommandInput>(inputs->itemById("clearanceHeight"));
    const auto retract = host::as<host::ValueCommandInput>(inputs->itemById("retractHeight"));
    const auto spindle = host::as<host::IntegerSpinnerCommandInput>(inputs->itemById("maxSpindle"));
    const auto feed = host::as<host::IntegerSpinnerCommandInput>(inputs->itemById("maxFeed"));
    if (!clearance || !retract || !spindle || !feed) {
      show(ui, "Error: Could not find settings inputs.", "Save Error");
      return false;
    }

    // Back from centimetres to the file's millimetres: an input value of 5.0 becomes 50.0. The
    // checks, the saved record and the closing message all use these converted values.
    const double clearance_mm = clearance->value() * 10;
    const double retract_mm = retract->value() * 10;
    const int spindle_rpm = spindle->value();
    const int feed_mmpm = feed->value();
    kelvane::ordered_json settings = kelvane::ordered_json::object();
    settings["clearance_height_mm"] = clearance_mm;
    settings["retract_height_mm"] = retract_mm;
    settings["max_spindle_rpm"] = spindle_rpm;
    settings["max_feed_mmpm"] = feed_mmpm;

    // The checks run from the single fields to their relation, and the first failure ends the
    // call, so the user sees one message at a time. With clearance 0 and retract 10 the complaint
    // is about the clearance, not about the order of the heights.
    if (clearance_mm <= 0) {
      show(ui, "Clearance Height must be positive.", "Validation Error");
      return false;
    }
    if (retract_mm <= 0) {
      show(ui, "Retract Height must be positive.", "Validation Error");
      return false;
    }
    // Equal heights are refused too: 10 and 10 fails, 50 and 10 passes.
    if (retract_mm >= clearance_mm) {
      show(ui, "Retract Height should be less than Clearance Height.", "Validation Error");
      return false;
    }

    // save_settings reports a failure through the pair instead of throwing, and its message
    // already names the reason, so it is shown unchanged.
    const auto [saved, message] = save_settings(settings);
    if (!saved) {
      show(ui, message, "Save Error");
      return false;
    }
    // The heights are shortened to one decimal for display only; 12.34 mm is shown as 12.3 mm but
    // saved in full.
    show(ui,
         "Settings saved successfully!\n\nClearance: " + kelvane::fixed_text(clearance_mm, 1) + " mm\nRetract: " +
             kelvane::fixed_text(retract_mm, 1) + " mm\nMax Spindle: " + kelvane::int_text(spindle_rpm) +
             " RPM\nMax Feed: " + kelvane::int_text(feed_mmpm) + " mm/min",
         "Settings Saved");
    return true;
  } catch (...) {
    // Any failure of the save (a HostError from a dialog input, a file error) is shown with its trace; the false
    // result keeps the dialog open.
    try {
      if (ui) ui->messageBox("Failed to save settings:\n" + host::format_trace());
    } catch (...) {
      // The host could not show the message either; the false result still keeps the dialog open.
    }
    return false;
  }
}

void MachineProfileModule::handle_input_changed(const host::Ptr<host::CommandInputs>& /*inputs*/,
                                                const host::Ptr<host::CommandInput>& changed_input,
                                                const host::Ptr<host::UserInterface>& ui) {
  try {
    const auto value_input = host::as<host::ValueCommandInput>(changed_input);
    // The spinners and the text box are not value inputs, so a change to them ends here.
    if (!value_input) return;
    const std::string id = value_input->id();
    // The sign is the same in centimetres and millimetres, so no conversion is needed. The order
    // of the two heights is left to handle_execute, so editing one before the other raises no
    // warning about it.
    if (id == "clearanceHeight" && value_input->value() <= 0)
      show(ui, "Clearance Height must be positive.", "Validation Error");
    else if (id == "retractHeight" && value_input->value() <= 0)
      show(ui, "Retract Height must be positive.", "Validation Error");
  } catch (...) {
    // A warning while typing is a courtesy; nothing may fail the dialog because of it.
  }
}

}  // namespace kelvane::machine_profile
