// kelvane-sim settings: the Machine Settings dialog as a user sees it, then Save.
#include <iostream>

#include "app/driver.h"
#include "host/api/ui.h"
#include "ui/command_deck.h"

namespace driver {

namespace {
// Walks the dialog's inputs depth first and prints one line each, indented two spaces per level,
// so depth 1 starts at column two. The three casts are tried in turn and the first that fits
// supplies the value; an input that fits none shows just its id and name.
void print_inputs(const host::Ptr<host::CommandInputs>& inputs, int depth) {
  for (size_t i = 0; i < inputs->count(); ++i) {
    auto input = inputs->item(i);
    std::cout << std::string(static_cast<size_t>(depth) * 2, ' ') << input->id();
    if (auto value = host::as<host::ValueCommandInput>(input))
      std::cout << " = " << value->expression();
    else if (auto spinner = host::as<host::IntegerSpinnerCommandInput>(input))
      std::cout << " = " << spinner->value();
    else if (auto text = host::as<host::StringValueCommandInput>(input))
      std::cout << " = " << text->value();
    std::cout << "  \"" << input->name() << "\"\n";
    // A group's own line comes first, then its children one level deeper.
    if (auto group = host::as<host::GroupCommandInput>(input)) print_inputs(group->children(), depth + 1);
  }
}
}  // namespace

int run_settings(const Args& args) {
  HostOptions options;
  parse_host_options(args, options);
  Session session(options, std::cout);
  session.entry->run({});
  auto dialog = session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_SETTINGS);
  auto inputs = dialog->commandInputs();
  std::cout << "Machine Settings dialog (" << dialog->okButtonText() << "):\n";
  print_inputs(inputs, 1);
  // Taken just before OK is pressed, so boxes shown while starting up or opening the dialog stay
  // out of the failure count.
  const size_t shownBefore = session.host.ui()->messages().size();
  const bool closed = dialog->pressOK();
  std::cout << (closed ? "Saved; the dialog closed.\n" : "The dialog stayed open.\n");
  const size_t failures = count_failure_messages(*session.host.ui(), shownBefore, {"Settings Saved"});
  // Stopping comes after the count, so a box shown during shut-down does not change the outcome.
  session.entry->stop({});
  return outcome_status("settings", closed, failures, std::cout);
}

}  // namespace driver
