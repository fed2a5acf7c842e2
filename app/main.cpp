// kelvane-sim: the command line face of the simulated host.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/driver.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_pool.h"

namespace driver {

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> table = {
      {"start", "load the add-in from the add-in folder, show its panel and commands, then stop it", run_start},
      {"demo", "what `make demo` runs: start, then run on the sample plate and on the sample mould", run_demo},
      {"inspect", "open a STEP part (default: the sample part), make a setup, print its bodies, faces and loops",
       run_inspect},
      {"run", "open a part (default: the sample part) with a setup, press the main command and OK in automatic mode",
       run_run},
      {"scan",
       "open a part, press the main command, switch to custom mode, press Scan Preview and print what it offers",
       run_scan},
      {"settings", "press Machine Settings, print its dialog and press Save", run_settings},
      {"remover", "open a part, press Remover, select the outer edges of the setup's top face and press OK",
       run_remover},
      {"holes", "open a part with a setup, press Hole Searcher and print its report", run_holes},
      {"materials", "press Manage Materials, pick or name a preset, set the values given, then Save or Delete",
       run_materials},
  };
  return table;
}

namespace {
void print_help(std::ostream& out) {
  out << "usage: kelvane-sim <command> [options]\n\ncommands:\n";
  for (const auto& c : subcommands()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-10s %s\n", c.name, c.summary);
    out << line;
  }
  out << "\noptions of commands that start the host:\n"
         "  --addin DIR    the add-in folder (default: the build's build/addin)\n"
         "  --appdata DIR  the APPDATA folder, made when missing (bad input when it is there and is no folder;\n"
         "                 default: a temporary folder of the host's own, removed at the end)\n"
         "\nkelvane-sim COMMAND --help lists a command's options.\n"
         "\nexit status: 0 completed cleanly, 3 completed but the add-in showed failure messages or a toolpath is\n"
         "invalid (\"toolpath too large\" past 50 million points among the reasons), 1 did not complete (a part\n"
         "that cannot be opened: also one the STEP reader cannot take or out of bounds), 2 bad input on the\n"
         "command line (also a choice file over 4 MB or a tool library over 16 MB), 130 interrupted.\n";
}
}  // namespace

}  // namespace driver

int main(int argc, char** argv) {
  driver::Args args(argv + 1, argv + argc);
  if (args.empty()) {
    driver::print_help(std::cerr);
    return 2;
  }
  const std::string name = args.front();
  if (name == "--help" || name == "-h" || name == "help") {
    driver::print_help(std::cout);
    return 0;
  }
  for (const auto& c : driver::subcommands()) {
    if (name != c.name) continue;
    const driver::Args rest(args.begin() + 1, args.end());
    if (driver::asks_for_help(rest)) {
      std::cout << driver::command_help(c);
      return 0;
    }
    try {
      const int status = c.run(rest);
      // Every output is written and the command's host has ended: what is left is memory (and threads that only
      // fill the host's caches), which the system takes back at once, so the process ends without freeing it
      // object by object (the reference host returns as it always did).
      if (!sim::speed().shortcuts) return status;
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      // No work ahead begins now, and none holds the end at idle priority on a busy processor.
      sim::work::endWorkAhead();
      std::_Exit(status);
    } catch (const driver::UsageError& e) {
      std::cerr << "kelvane-sim " << name << ": " << e.what() << "\n";
      return 2;
    } catch (const host::Interrupt& i) {
      std::cerr << "kelvane-sim " << name << ": interrupted (" << i.reason() << ")\n";
      return 130;
    } catch (const std::exception& e) {
      std::cerr << "kelvane-sim " << name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "kelvane-sim: unknown command '" << name << "' (kelvane-sim --help lists the commands)\n";
  return 2;
}
