// kelvane-sim materials: Manage Materials as a user works it. Presses the command, picks a preset from the
// list or clears the form for a new one and types its name, sets the values given as options, then presses
// Save (OK) or Delete/Reset, and prints every message box.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "app/driver.h"
#include "common/number_text.h"
#include "host/api/ui.h"
#include "host/sim/ui/ui_command.h"
#include "ui/command_deck.h"

namespace driver {

namespace {

// The whole text must be a number. std::stod stops at the first character it cannot use and
// reports how far it got, so "12mm" gives used = 2 against a size of 4 and is refused. Text it
// cannot parse, or that overflows, throws and leaves used at 0. "inf" and "nan" do parse, which is
// why std::isfinite is asked too.
double number_value(const std::string& option, const std::string& text) {
  size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || !std::isfinite(v))
    throw UsageError("option " + option + " needs a number, not '" + text + "'");
  return v;
}

// A missing input and one of another type both end here as a runtime_error, not a UsageError: the
// dialog differs from what this command expects, so main exits with 1 instead of 2.
template <class T>
host::Ptr<T> input_of(const host::Ptr<host::CommandInputs>& inputs, const std::string& id) {
  auto input = host::as<T>(inputs->itemById(id));
  if (!input) throw std::runtime_error("the Manage Materials dialog has no input " + id);
  return input;
}

// The form's inputs live in the group "formGroup"; the list and the buttons elsewhere in the dialog.
host::Ptr<host::CommandInputs> form_of(const host::Ptr<host::CommandInputs>& inputs) {
  return input_of<host::GroupCommandInput>(inputs, "formGroup")->children();
}

// Prints one line per input in the form's own order. The value is read by input type; an input of
// none of the three types shows just its id and name. Line breaks in a text box become spaces to
// keep it on one line.
void print_form(const host::Ptr<host::CommandInputs>& form) {
  for (size_t i = 0; i < form->count(); ++i) {
    auto input = form->item(i);
    std::cout << "  " << input->id();
    if (auto value = host::as<host::ValueCommandInput>(input))
      std::cout << " = " << value->expression();
    else if (auto text = host::as<host::StringValueCommandInput>(input))
      std::cout << " = " << text->value();
    else if (auto box = host::as<host::TextBoxCommandInput>(input)) {
      std::string shown = box->text();
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      std::cout << " = " << shown;
    }
    std::cout << "  \"" << input->name() << "\"\n";
  }
}

}  // namespace

// Works in two stages: all options are sorted and checked first, then the host starts and the
// dialog is driven. Without --preset or --new it lists the presets and cancels.
int run_materials(const Args& args) {
  const std::vector<std::string> valueOptions = {"--preset", "--new",     "--drill-vc", "--drill-tiers",
                                                 "--tap-vc", "--mill-vc", "--mill-fz"};
  std::map<std::string, std::string> values;
  bool remove = false;
  Args hostArgs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--delete") {
      remove = true;
    } else if (std::find(valueOptions.begin(), valueOptions.end(), a) != valueOptions.end()) {
      if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
      // The next argument is taken as the value whatever it looks like, and a repeated option
      // keeps its last value.
      values[a] = args[++i];
    } else {
      // Anything not known here is left for parse_host_options to judge.
      hostArgs.push_back(a);
    }
  }
  HostOptions options;
  parse_host_options(hostArgs, options);
  if (values.count("--preset") && values.count("--new"))
    throw UsageError("options --preset and --new exclude each other");
  const bool picked = values.count("--preset") || values.count("--new");
  if (remove && !values.count("--preset")) throw UsageError("option --delete needs --preset NAME");
  // With neither --preset nor --new given, whatever is in the map must be a form value, so its
  // size alone decides.
  if (!picked && values.size() > 0)
    throw UsageError("values need the preset they belong to: --preset NAME or --new NAME");
  // Numbers are checked before the dialog opens: bad input changes nothing.
  std::map<std::string, double> numbers;
  // --drill-tiers is absent because it is text, not one number; it goes to the form as typed.
  for (const char* option : {"--drill-vc", "--tap-vc", "--mill-vc", "--mill-fz"})
    if (values.count(option)) numbers[option] = number_value(option, values[option]);

  Session session(options, std::cout);
  session.entry->run({});
  // Taken after the add-in has started, so boxes shown during its start do not count against this
  // command.
  const size_t shownBefore = session.host.ui()->messages().size();
  auto dialog = session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_MATERIAL_MGR);
  auto inputs = dialog->commandInputs();
  auto list = input_of<host::DropDownCommandInput>(inputs, "materialList");
  auto items = list->listItems();
  // Entry 0 of the list is not counted as a preset, and the loops below start at 1 for the same
  // reason. The test for an empty list keeps the unsigned subtraction from wrapping around.
  std::cout << "Manage Materials dialog: " << (items->count() > 0 ? items->count() - 1 : 0) << " presets\n";

  if (!picked) {
    for (size_t i = 1; i < items->count(); ++i) std::cout << "  " << items->item(i)->name() << "\n";
    dialog->pressCancel();
    std::cout << "Closed without saving.\n";
    const size_t failures = count_failure_messages(*session.host.ui(), shownBefore, {});
    session.entry->stop({});
    return outcome_status("materials", true, failures, std::cout);
  }

  if (values.count("--preset")) {
    const std::string& name = values["--preset"];
    std::string offered;
    // Holds the index in the full list, entry 0 included, which is what simulate_list_choice is
    // given. The same pass collects the names for the error message.
    std::optional<size_t> at;
    for (size_t i = 1; i < items->count(); ++i) {
      if (items->item(i)->name() == name) at = i;
      offered += "\n  " + items->item(i)->name();
    }
    if (!at) throw UsageError("option --preset: no '" + name + "' in the dialog; it offers:" + offered);
    sim::simulate_list_choice(list, *at);
  } else {
    // The button comes before the name: it clears the form, and a name typed earlier would be
    // lost.
    sim::simulate_button_press(input_of<host::BoolValueCommandInput>(inputs, "newBtn"));
    auto nameInput = input_of<host::StringValueCommandInput>(form_of(inputs), "matName");
    nameInput->value(values["--new"]);
    sim::simulate_user_change(nameInput);
  }

  // Values are entered after the preset is chosen or the form cleared, so they land on top of what
  // that step left in it. Options not given leave their inputs alone.
  auto form = form_of(inputs);
  // Enters one number as a user would: sets the expression, then reports the change. Either a
  // refused expression or one that is invalid afterwards stops the command before Save or Delete
  // is pressed. With a unit the text is the number, a space and the unit, as for --mill-fz in mm.
  const auto setNumber = [&](const char* option, const char* id, const std::string& unit) {
    if (!numbers.count(option)) return;
    auto input = input_of<host::ValueCommandInput>(form, id);
    const std::string text = kelvane::real_text(numbers[option]) + (unit.empty() ? "" : " " + unit);
    if (!input->expression(text) || !input->isValidExpression())
      throw UsageError("option " + std::string(option) + ": the dialog refuses '" + text + "'");
    sim::simulate_user_change(input);
  };
  setNumber("--drill-vc", "matDrillVc", "");
  setNumber("--tap-vc", "matTapVc", "");
  setNumber("--mill-vc", "matMillVc", "");
  setNumber("--mill-fz", "matMillFz", "mm");
  if (values.count("--drill-tiers")) {
    auto tiers = input_of<host::StringValueCommandInput>(form, "matDrillFnTiers");
    tiers->value(values["--drill-tiers"]);
    sim::simulate_user_change(tiers);
  }
  // Printed after the edits and before the button, so it shows what Save or Delete is about to
  // work on.
  std::cout << "Form:\n";
  print_form(form);

  bool completed = false;
  std::vector<std::string> successes;
  if (remove) {
    std::cout << "Delete/Reset pressed.\n";
    // A second mark, taken just before the press: a "Success" box shown earlier in the dialog must
    // not pass for this deletion's.
    const size_t shown = session.host.ui()->messages().size();
    try {
      sim::simulate_button_press(input_of<host::BoolValueCommandInput>(inputs, "deleteBtn"));
    } catch (const host::HostError& e) {
      // The editor disables the button for a preset that holds nothing of the user's: the host takes no press.
      throw std::runtime_error("Manage Materials could not be completed for '" + values["--preset"] + "': " + e.what());
    }
    const auto& messages = session.host.ui()->messages();
    // The press itself returns no result that is used here, so a new box titled exactly "Success"
    // is the sign of completion.
    for (size_t i = shown; i < messages.size(); ++i) completed = completed || messages[i].title == "Success";
    successes = {"Success"};
    // Closes the dialog without OK, so the form is not saved after the deletion.
    dialog->pressCancel();
  } else {
    std::cout << "Save pressed.\n";
    completed = dialog->pressOK();
    successes = {"Save Complete"};
  }
  // Counts from the mark set before the dialog opened, so boxes raised while picking the preset or
  // filling the form are included.
  const size_t failures = count_failure_messages(*session.host.ui(), shownBefore, successes);
  session.entry->stop({});
  return outcome_status("materials", completed, failures, std::cout);
}

}  // namespace driver
