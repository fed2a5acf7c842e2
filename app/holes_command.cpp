// kelvane-sim holes [PART]: the Hole Searcher as a user sees it. Opens the part with a setup, presses Hole
// Searcher on the active setup and prints the report the dialog shows.
#include <iostream>

#include "app/driver.h"
#include "host/api/ui.h"
#include "host/sim/ui/ui_command.h"
#include "ui/command_deck.h"

namespace driver {

int run_holes(const Args& args) {
  PartOptions part;
  std::map<std::string, std::string> values;
  Args hostArgs = parse_part_options(args, part, {}, values);
  if (!part.json.empty()) throw UsageError("option --json: holes creates no CAM tree to write");
  HostOptions options;
  parse_host_options(hostArgs, options);

  PartSession session(options, part, std::cout);
  session.entry->run({});
  const size_t shownBefore = session.host.ui()->messages().size();
  auto dialog = session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_HOLE_SEARCHER);
  auto report = host::as<host::TextBoxCommandInput>(dialog->commandInputs()->itemById("hole_results_textbox"));
  const std::string text = report ? report->text() : std::string();
  std::cout << "Hole Searcher report:\n";
  size_t start = 0;
  while (report && start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::cout << "  | " << text.substr(start, end - start) << "\n";
    start = end + 1;
  }
  if (!report) std::cout << "  (the dialog shows no report)\n";
  dialog->pressCancel();
  // The report says "Error: ..." when the setup could not be analysed: nothing was reported then.
  const bool reported = report && text.rfind("Error: ", 0) != 0;
  const size_t failures = count_failure_messages(*session.host.ui(), shownBefore, {});
  session.entry->stop({});
  return outcome_status("holes", reported, failures, std::cout);
}

}  // namespace driver
