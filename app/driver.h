// The kelvane-sim driver: its subcommands and what they share (options, the simulated host with the add-in,
// printing the host's state).
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "addin/addin_entry.h"
#include "host/api/cam.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/sim_host.h"

namespace driver {

// Bad input on the command line: one clear line, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

struct Subcommand {
  const char* name;
  const char* summary;
  // Returns the exit status; throws UsageError for bad arguments.
  std::function<int(const Args& args)> run;
};

// The table of subcommands, in the order --help lists them.
const std::vector<Subcommand>& subcommands();

// ---- options every subcommand that starts the host takes
struct HostOptions {
  std::string addinDir;                // --addin DIR; default: the build's add-in folder
  std::optional<std::string> appData;  // --appdata DIR; default: a folder of the host's own
};
// Takes the host options out of `args`; what is left is returned. Throws UsageError for an unknown option.
Args parse_host_options(const Args& args, HostOptions& options, const std::vector<std::string>& ownFlags = {});
// build/addin beside the driver's own build/bin, else the folder the build was configured with.
std::string default_addin_dir();

// The simulated host with the add-in loaded through its entry module; message boxes are printed as shown.
struct Session {
  Session(const HostOptions& options, std::ostream& out);
  sim::SimHost host;
  host::Ptr<kelvane::AddinEntry> entry;
};

// ---- a part in the host: the STEP file, a setup on it, the add-in loaded
struct PartOptions {
  std::string part = KELVANE_SAMPLE_PART;
  bool flip = false;         // --flip: the setup machines the part from below
  double stockOffsetMm = 0;  // --stock-offset MM
  double scale = 1;          // --scale F
  std::string json;          // --json FILE
};
// Takes the part options, and the values of `valueOptions`, out of `args`; returns the host options left for
// parse_host_options. Throws UsageError for bad input; a part that cannot be read fails when it is opened.
Args parse_part_options(const Args& args, PartOptions& options, const std::vector<std::string>& valueOptions,
                        std::map<std::string, std::string>& values);

// Refuses the tool library of that name in the APPDATA folder given (UsageError) when it is larger than the host
// reads, before the part is opened: a run would only show the host's refusal in the add-in's messages.
void check_tool_library_size(const HostOptions& options, const std::string& name);

// The session with the sample tool libraries installed and the part open in the active document, with one
// active setup; the add-in's progress dialog is drawn on stderr as it moves.
struct PartSession : Session {
  PartSession(const HostOptions& options, const PartOptions& part, std::ostream& out);
  // Prints the CAM tree (folders, operations, tools, key parameters) and writes it to `jsonFile` when given.
  nlohmann::ordered_json print_cam_tree(std::ostream& out, const std::string& jsonFile) const;
  host::Ptr<sim::SimDocument> document;
  host::Ptr<host::Setup> setup;

 private:
  int shownValue_ = -1;
  std::string shownMessage_;
};

// Ends a session whose outputs are all written: the host's session ends (the add-in's modules dropped, its
// temporary APPDATA removed) and what the session made is left to the process's end, which takes it back at once
// where freeing a part's documents and shapes one by one would cost milliseconds (main ends the process
// without running destructors). Under the reference host the session is freed here, as it always was.
void end_session(std::unique_ptr<PartSession> session);

// ---- printing the host's state
// The add-in's panel wherever it is in the CAM workspace, with its commands in order; "no panel" otherwise.
void print_panel(const sim::SimUserInterface& ui, std::ostream& out);
// The add-in's command definitions and panels still in the host.
void print_remains(const sim::SimUserInterface& ui, std::ostream& out);

// ---- how a command ended
// Exit statuses (the README's table): the command completed and the add-in showed no failure message; it
// completed, but the add-in showed failure messages (a library that could not be read, an agent's "Run
// Failed"); it did not complete. Bad input is 2.
inline constexpr int kExitClean = 0;
inline constexpr int kExitNotCompleted = 1;
inline constexpr int kExitCompletedWithFailures = 3;
// The message boxes shown from the `from`-th on that tell of a failure: all but questions and those whose
// title is, or whose text holds, one of `successes`.
size_t count_failure_messages(const sim::SimUserInterface& ui, size_t from, const std::vector<std::string>& successes);
// Prints "Failure messages: N" and gives the exit status for the outcome (a line on stderr unless clean). A
// command that generates toolpaths passes how many came out invalid: "Invalid toolpaths: K", each a failure.
int outcome_status(const std::string& command, bool completed, size_t failures, std::ostream& out,
                   std::optional<size_t> invalid_toolpaths = std::nullopt);
// The operations of a CAM tree (as print_cam_tree gives it) whose toolpath the host found invalid.
size_t count_invalid_toolpaths(const nlohmann::ordered_json& tree);

// ---- help
// The text `kelvane-sim COMMAND --help` prints: the command's usage and its options.
std::string command_help(const Subcommand& command);
// True when the command's arguments ask for its help.
bool asks_for_help(const Args& args);

// ---- the subcommands
int run_start(const Args& args);
int run_demo(const Args& args);
int run_inspect(const Args& args);
int run_run(const Args& args);
int run_settings(const Args& args);
int run_remover(const Args& args);
int run_materials(const Args& args);
int run_holes(const Args& args);
int run_scan(const Args& args);

}  // namespace driver
