// kelvane-sim start: the add-in's start-up and shut-down as the host performs them.
#include <iostream>

#include "app/driver.h"
#include "ui/command_deck.h"

namespace driver {

int run_start(const Args& args) {
  HostOptions options;
  parse_host_options(args, options);
  Session session(options, std::cout);
  std::cout << "Add-in folder: " << session.host.addinDir() << "\n";
  session.entry->run({});
  if (auto deck = session.entry->ui_layer()) {
    std::cout << "Command layer loaded: machining_core " << (deck->CORE_AVAILABLE() ? "available" : "missing")
              << ", cutting_data " << (deck->MATERIALS_AVAILABLE() ? "available" : "missing") << ".\n";
  }
  print_panel(*session.host.ui(), std::cout);
  session.entry->stop({});
  std::cout << "Stopped.\n";
  print_remains(*session.host.ui(), std::cout);
  // Every box start-up and shut-down showed tells of a failure: the add-in has no success box of its own here.
  const size_t failures = count_failure_messages(*session.host.ui(), 0, {});
  return outcome_status("start", true, failures, std::cout);
}

}  // namespace driver
