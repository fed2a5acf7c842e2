// Where the driver writes: into the APPDATA folder it was given, or into a temporary folder of its own that it
// removes again, and into the files a command is asked to write; never into the user's home folder. An
// APPDATA that is there and is no folder is bad input for every command, before anything is written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver_run.h"

namespace {

namespace fs = std::filesystem;
using integration::driver;
using integration::TempFolder;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything below the folder, as paths relative to it.
std::vector<std::string> contents(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    found.push_back(fs::relative(it->path(), folder).string());
  return found;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Command {
  const char* name;
  std::string args;            // without the host options
  std::vector<int> statuses;   // how it may end here (the mould leaves features unmachined: 3)
  bool needs_earlier = false;  // works on what an earlier command saved in the same APPDATA
  bool starts_host = true;     // takes --appdata
};

// Every command of the driver, with the options that make it write: its pictures and trees go to `out`. The
// preset made by the first materials command is the one the next deletes (in one APPDATA folder).
std::vector<Command> every_command(const fs::path& out) {
  const fs::path choices = out / "choices.json";
  std::ofstream(choices) << R"({"families": ["Pocket", "Drilling"]})";
  return {
      {"start", "start", {0}},
      {"demo", "demo", {0, 3}},
      {"inspect", "inspect --json " + quoted(out / "inspect.json"), {0}, false, false},
      {"run", "run --json " + quoted(out / "run.json") + " --svg " + quoted(out / "run.svg"), {0}},
      {"run --custom", "run --custom " + quoted(choices), {0}},
      {"scan", "scan --json " + quoted(out / "scan.json") + " --svg " + quoted(out / "scan.svg"), {0}},
      {"settings", "settings", {0}},
      {"remover", "remover --json " + quoted(out / "remover.json"), {0}},
      {"remover --flip", "remover --flip", {0}},
      {"holes", "holes", {0}},
      {"materials", "materials", {0}},
      {"materials --new", "materials --new X1 --mill-vc 120", {0}},
      {"materials --delete", "materials --preset X1 --delete", {0}, true},
  };
}

// The home folder stays empty whether APPDATA is unset (the driver's own folder, under TMPDIR, removed again)
// or given; with it given, what the add-in keeps lies in it.
TEST(DriverFolders, NoCommandWritesIntoTheHomeFolder) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path home = folder.path / "home", tmp = folder.path / "tmp", appdata = folder.path / "appdata",
                 out = folder.path / "out";
  for (const auto& p : {home, tmp, out}) fs::create_directories(p);
  const std::string env = "-u APPDATA HOME=" + quoted(home) + " TMPDIR=" + quoted(tmp);
  for (const auto& c : every_command(out)) {
    SCOPED_TRACE(c.name);
    for (const bool given : {false, true}) {
      if (given && !c.starts_host) continue;
      SCOPED_TRACE(given ? "APPDATA given" : "APPDATA unset");
      const auto r = driver(c.args + (given ? " --appdata " + quoted(appdata) : std::string()), env);
      // Without APPDATA each command has a folder of its own: the preset to delete is not there.
      const std::vector<int> statuses = given || !c.needs_earlier ? c.statuses : std::vector<int>{2};
      EXPECT_NE(std::find(statuses.begin(), statuses.end(), r.status), statuses.end()) << r.output;
      EXPECT_EQ(contents(home), std::vector<std::string>{}) << r.output;
      EXPECT_EQ(contents(tmp), std::vector<std::string>{}) << r.output;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(appdata / "KELVANE" / "machine_settings.json"));
  EXPECT_EQ(read(appdata / "Kelvane" / "User_Materials.json"), "{}");

  // Where the add-in's own folder cannot be made (a file of the user's in its place), its presets still stay
  // in the APPDATA folder given.
  const fs::path blocked = folder.path / "blocked";
  fs::create_directories(blocked);
  std::ofstream(blocked / "Kelvane") << "the user's";
  const auto r = driver("materials --new X2 --appdata " + quoted(blocked), env);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(contents(home), std::vector<std::string>{}) << r.output;
  EXPECT_EQ(read(blocked / "Kelvane"), "the user's");
}

// A file, a FIFO, a link to one or a link that leads nowhere where the APPDATA folder should be, or a path
// below a file: one line and exit status 2 for every command, the entry left as it was and nothing written
// anywhere else.
TEST(DriverFolders, AnAppdataThatIsNoFolderIsBadInput) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path home = folder.path / "home", out = folder.path / "out";
  for (const auto& p : {home, out}) fs::create_directories(p);
  const fs::path file = folder.path / "appdata.txt", fifo = folder.path / "appdata.fifo",
                 link = folder.path / "appdata.link";
  std::ofstream(file) << "not a folder";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(file, link);
  const fs::path dangling = folder.path / "appdata.dangling";
  fs::create_symlink(folder.path / "gone", dangling);
  const std::string env = "-u APPDATA HOME=" + quoted(home);
  for (const auto& appdata : {file, fifo, link, dangling, file / "below"}) {
    SCOPED_TRACE(appdata.string());
    for (const auto& c : every_command(out)) {
      if (!c.starts_host) continue;
      SCOPED_TRACE(c.name);
      const auto r = driver(c.args + " --appdata " + quoted(appdata), env);
      EXPECT_EQ(r.status, 2) << r.output;
      const std::string command = std::string(c.name).substr(0, std::string(c.name).find(' '));
      EXPECT_EQ(r.output.rfind("kelvane-sim " + command + ": option --appdata: ", 0), 0u) << r.output;
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
      EXPECT_EQ(contents(home), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(read(file), "not a folder");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(folder.path / "gone"));
  EXPECT_EQ(contents(folder.path / "out").size(), 1u);  // the choice file alone
}

}  // namespace
