/*
 * Sets up the simulated host for the subcommands and prints its state. parse_host_options turns
 * arguments into HostOptions, host_options resolves and checks the folders, and Session starts the
 * host with the result and loads the add-in's entry module. A bad folder ends in UsageError before
 * the host is constructed. The print functions only read the host's user interface, so they can be
 * called at any point of a session.
 */
#include "app/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "common/text_file.h"
#include "ui/command_deck.h"

namespace fs = std::filesystem;

namespace driver {

// The command's own flags are returned as they came and take no value here, so a word following
// one is refused as an unexpected argument. When an option is repeated, the last value wins.
Args parse_host_options(const Args& args, HostOptions& options, const std::vector<std::string>& ownFlags) {
  Args rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's index onto the value, so that the next pass starts after it. The value is
    // taken as it is, even when it begins with a dash.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--addin") {
      options.addinDir = fs::absolute(value()).lexically_normal().string();
    } else if (a == "--appdata") {
      options.appData = fs::absolute(value()).lexically_normal().string();
    } else if (std::find(ownFlags.begin(), ownFlags.end(), a) != ownFlags.end()) {
      rest.push_back(a);
    } else if (a.rfind("-", 0) == 0) {
      throw UsageError("unknown option '" + a + "'");
    } else {
      throw UsageError("unexpected argument '" + a + "'");
    }
  }
  return rest;
}

std::string default_addin_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path().parent_path() / "addin";
    if (fs::is_regular_file(beside / "addin_entry.so", ec)) return beside.string();
  }
  return KELVANE_DEFAULT_ADDIN_DIR;
}

namespace {
sim::SimHostOptions host_options(const HostOptions& o) {
  sim::SimHostOptions s;
  s.addinDir = o.addinDir.empty() ? default_addin_dir() : o.addinDir;
  s.appData = o.appData;
  if (!fs::is_regular_file(fs::path(s.addinDir) / "addin_entry.so"))
    throw UsageError("no add-in in " + s.addinDir + " (addin_entry.so is missing; build first)");
  // The folder given is made a folder first, or the command stops before anything is written.
  if (o.appData) {
    const std::string& folder = *o.appData;
    struct stat st;
    // lstat also sees a link whose target is gone, where stat fails, so such a link is refused
    // instead of passing for a missing folder. A link to a real folder is accepted, and a path
    // with nothing there goes on to make_dirs.
    if (::lstat(folder.c_str(), &st) == 0 && (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      throw UsageError("option --appdata: '" + folder + "' is not a folder");
    if (auto err = kelvane::make_dirs(folder)) throw UsageError("option --appdata: " + err->text);
  }
  return s;
}

// Only ever sets found to true, so the caller can pass one flag through several collections and
// learn whether any held the panel.
void print_panel_in(const host::Ptr<sim::SimToolbarPanels>& panels, const std::string& where, std::ostream& out,
                    bool& found) {
  auto panel = panels ? panels->find(kelvane::CommandDeck::PANEL_ID) : nullptr;
  if (!panel) return;
  found = true;
  out << "Panel " << panel->id() << " \"" << panel->name() << "\" in " << where << ":\n";
  int n = 0;
  for (const auto& c : panel->simControls()->live()) {
    auto def = c->commandDefinition();
    out << "  " << ++n << ". " << c->id() << "  \"" << (def ? def->name() : std::string("(no definition)")) << "\""
        << (c->isVisible() ? "" : "  (hidden)") << "\n";
  }
}
}  // namespace

Session::Session(const HostOptions& options, std::ostream& out) : host(host_options(options)) {
  // The add-in's stores fall back to the user's home folder where APPDATA cannot hold theirs (something of the
  // user's in its place): the home the add-in sees is the host's APPDATA folder, so that nothing lands outside it.
  ::setenv("HOME", host.appData().c_str(), 1);
  // Registered before the entry module is loaded, so that messages shown during loading are
  // printed too. The handler keeps a reference to the stream, which must therefore outlive the
  // host.
  host.ui()->onMessage([&out](const sim::MessageRecord& m) {
    out << "Message box" << (m.title.empty() ? std::string() : " \"" + m.title + "\"") << ":\n";
    std::string text = m.text;
    size_t start = 0;
    // The comparison includes the end of the text, so an empty message still prints one bar line,
    // and "a\n" prints two, the second one empty.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out << "  | " << text.substr(start, end - start) << "\n";
      start = end + 1;
    }
  });
  entry = host.loadEntryAs<kelvane::AddinEntry>();
}

void print_panel(const sim::SimUserInterface& ui, std::ostream& out) {
  bool found = false;
  print_panel_in(ui.millingPanels(), "CAMEnvironment / CAMMillingTab", out, found);
  print_panel_in(ui.camWorkspacePanels(), "CAMEnvironment", out, found);
  if (!found) out << "No " << kelvane::CommandDeck::PANEL_ID << " panel in the CAM workspace.\n";
}

// Everything is collected before printing, because the first line already depends on whether
// anything was left.
void print_remains(const sim::SimUserInterface& ui, std::ostream& out) {
  std::vector<std::string> left;
  auto defs = ui.simDefinitions();
  for (size_t i = 0; i < defs->count(); ++i) left.push_back("command definition " + defs->item(i)->id());
  for (const auto& panels : {ui.millingPanels(), ui.camWorkspacePanels()})
    if (panels && panels->find(kelvane::CommandDeck::PANEL_ID))
      left.push_back(std::string("panel ") + kelvane::CommandDeck::PANEL_ID);
  if (left.empty()) {
    out << "Left in the host: nothing.\n";
    return;
  }
  out << "Left in the host:\n";
  for (const auto& l : left) out << "  " << l << "\n";
}

}  // namespace driver
