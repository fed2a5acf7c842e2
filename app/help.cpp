// kelvane-sim COMMAND --help: each command's usage and options.
#include <map>
#include <string>

#include "app/driver.h"

namespace driver {

namespace {

// Only printed, never parsed: a change here does not change what the options do. Each line ends in
// a newline so that command_help can join the blocks, and descriptions start at column 20 to line
// up with the other option texts.
const char* const kPartOptions =
    "  PART              the STEP part (default: the sample plate); one the STEP reader cannot take (lists\n"
    "                    nested over 256 deep, a reference to no entity or to itself) ends the command (1)\n"
    "  --flip            the setup machines the part from below\n"
    "  --stock-offset MM stock added around the part (default 0)\n"
    "  --scale F         the part scaled by F (default 1); a part then farther than 1e6 mm from the origin or\n"
    "                    over 10 m across its box's diagonal ends the command (1)\n";

// Added for commands that start the host, after the command's own and the part options.
const char* const kHostOptions =
    "  --addin DIR       the add-in folder (default: the build's build/addin)\n"
    "  --appdata DIR     the APPDATA folder, made when missing (bad input when it is there and is no folder;\n"
    "                    default: a temporary folder of the host's own, removed at the end)\n";

// The table below fills these fields by position, so a new field belongs at the end, or every
// entry has to be changed. The part and host flags choose whole blocks of shared text, which
// spares the entries from repeating it.
struct Help {
  std::string usage;
  std::string options;  // the command's own, before the part and host options
  bool part = false;    // takes a part: PART, --flip, --stock-offset, --scale
  std::string json;     // what --json FILE writes; empty: the command takes no --json
  bool host = true;     // starts the host with the add-in: --addin, --appdata
};

// Keyed by the subcommand's name, which must match Subcommand::name exactly for command_help to
// find the entry. Only inspect has host set to false, so its help leaves out --addin and
// --appdata; holes takes a part but has no JSON text, so its help shows no --json.
const std::map<std::string, Help>& helps() {
  static const std::map<std::string, Help> table = {
      {"start", {"kelvane-sim start [options]", "", false, "", true}},
      {"demo", {"kelvane-sim demo [options]", "", false, "", true}},
      {"inspect",
       {"kelvane-sim inspect [PART] [options]", "", true, "what it prints (the setup, bodies, faces and loops)",
        false}},
      {"run",
       {"kelvane-sim run [PART] [options]",
        "  --material NAME   the material preset (default: the dialog's own choice)\n"
        "  --library NAME    the tool library (default: \"Orrimax Tools Library.json\"); one over 16 MB is\n"
        "                    refused (2)\n"
        "  --cutting-mode M  hem or standard (default hem)\n"
        "  --custom FILE     custom mode: scan, then apply the choice file (families, ranges, row tools)\n"
        "  --svg FILE        also draw the program seen from the setup's +Z: the faces each family machines\n"
        "                    and the toolpaths, one style per operation, with their legend\n",
        true, "the resulting CAM tree", true}},
      {"scan",
       {"kelvane-sim scan [PART] [options]",
        "  --library NAME    the tool library (default: \"Orrimax Tools Library.json\"); one over 16 MB is\n"
        "                    refused (2)\n"
        "  --svg FILE        also draw the setup from its +Z with the faces each offered family takes\n",
        true, "the preview data (families, groups, tools, hole diameters)", true}},
      {"remover",
       {"kelvane-sim remover [PART] [options]",
        "  --library NAME    the tool library (default: \"Orrimax Tools Library.json\"); one over 16 MB is\n"
        "                    refused (2)\n"
        "  --center NAME     the centre drill as the dialog lists it (default: \"Ø2.0 - Center Drill A2/5\",\n"
        "                    else the library's first)\n"
        "  --deep NAME       the deep drill as the dialog lists it (default: \"Ø8.0 - 8mm Drill 5xD\", else the\n"
        "                    library's first)\n",
        true, "the resulting CAM tree", true}},
      {"holes", {"kelvane-sim holes [PART] [options]", "", true, "", true}},
      {"settings", {"kelvane-sim settings [options]", "", false, "", true}},
      {"materials",
       {"kelvane-sim materials [options]",
        "  --preset NAME     edit the preset of that name, as the list offers it\n"
        "  --new NAME        a new preset of that name (\"Clear for New Material\", then the name)\n"
        "  --drill-vc V      drilling cutting speed, m/min\n"
        "  --drill-tiers T   drilling feed tiers, as \"2:0.03, 4:0.06\" (diameter mm:feed mm/rev)\n"
        "  --tap-vc V        tapping cutting speed, m/min\n"
        "  --mill-vc V       milling cutting speed, m/min\n"
        "  --mill-fz MM      milling feed per tooth, mm\n"
        "  --delete          press Delete/Reset (answered Yes) instead of Save\n"
        "  without --preset or --new the dialog is shown and closed without saving\n",
        false, "", true}},
  };
  return table;
}

}  // namespace

// The flag counts at any position, even where it would be the value of another option: "--material
// --help" asks for help.
bool asks_for_help(const Args& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

// Puts the text together in a fixed order: usage, summary, the command's own options, part
// options, --json, host options and --help. A command without a table entry still gets a usable
// text, with a general usage line built from its name.
std::string command_help(const Subcommand& command) {
  std::string text;
  auto it = helps().find(command.name);
  text +=
      "usage: " + (it != helps().end() ? it->second.usage : std::string("kelvane-sim ") + command.name + " [options]");
  text += "\n\n" + std::string(command.summary) + "\n\noptions:\n";
  // A command without an entry is taken to start the host, so its help lists the host options.
  const bool host = it == helps().end() || it->second.host;
  if (it != helps().end()) {
    text += it->second.options;
    if (it->second.part) text += kPartOptions;
    // The entry's phrase is set into the middle of this sentence: for run it reads "also write the
    // resulting CAM tree, as JSON". Such a phrase therefore needs no capital, full stop or newline
    // of its own.
    if (!it->second.json.empty()) text += "  --json FILE       also write " + it->second.json + ", as JSON\n";
  }
  if (host) text += kHostOptions;
  // Added outside every condition, so the table entries must not list --help themselves.
  text += "  --help            this text\n";
  return text;
}

}  // namespace driver
