// What the driver tells a script: its exit status and failure count for each way a command can end, every
// command's help, the Hole Searcher and Manage Materials commands, and the user's files it must leave alone.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include <nlohmann/json.hpp>

#include "driver_run.h"
#include "tests/support/tool_library.h"

namespace {

using integration::driver;
namespace fs = std::filesystem;

bool has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DriverOutcome : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane_driver_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path appdata() const { return dir_ / "appdata"; }
  fs::path libraries() const { return appdata() / "Autodesk" / "CAM360" / "libraries" / "Local"; }
  std::string with_appdata(const std::string& args) const { return args + " --appdata '" + appdata().string() + "'"; }
  void write(const fs::path& p, const std::string& text) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir_;
};

// 0: completed cleanly; 3: completed, but the add-in showed failure messages or the host refused a toolpath; 1: did
// not complete.
TEST_F(DriverOutcome, TheExitStatusTellsHowTheCommandEnded) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string args;
    int status;
    const char* count;
  };
  const Case cases[] = {
      {"a clean run", [] {}, "run", 0, "Invalid toolpaths: 0"},
      {"a library without flat end mills", [&] { support::writeToolLibrary(libraries() / "Empty.json", {}); },
       "run --library Empty.json", 3, "Failure messages: 4"},
      {"settings that cannot be saved", [&] { write(appdata() / "KELVANE", "a file where the folder goes"); },
       "settings", 1, "Failure messages: 1"},
      // The run completes without the speeds the preset cannot give, and says so once.
      {"a preset whose milling speed cannot be read",
       [&] {
         write(
             appdata() / "Kelvane" / "User_Materials.json",
             R"({"Typed Alu": {"Milling": {"Vc": "fast", "fz": 0.05}, "Drilling": {"Vc": 80}, "Tapping": {"Vc": 10}}})");
       },
       "run --material 'Typed Alu'", 3, "Failure messages: 1"},
      // The user's own choice stands, and the host refuses a floor finish wider than the pocket.
      {"a toolpath the host refuses",
       [&] {
         write(dir_ / "choices.json",
               R"({"families": ["Pocket"], "rows": [{"family": "pocket", "index": 0, "floor": "D20.0mm"}]})");
       },
       "run --custom '" + (dir_ / "choices.json").string() + "'", 3, "Invalid toolpaths: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(appdata());
    c.prepare();
    const auto r = driver(with_appdata(c.args));
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_TRUE(has(r.output, c.count)) << r.output;
  }
}

// A spot drill whose library gives no diameter is printed as such, never as a failure of the printer.
TEST_F(DriverOutcome, AToolWithoutADiameterIsPrintedNotFatal) {
  auto library = nlohmann::ordered_json::parse(
      read(fs::path(KELVANE_SOURCE_DIR) / "samples" / "libraries" / "Orrimax Tools Library.json"));
  for (auto& tool : library["data"])
    if (tool.value("type", "") == "spot drill") tool["geometry"].erase("DC");
  support::writeToolLibraryJson(libraries() / "Orrimax Tools Library.json",
                                {library["data"].begin(), library["data"].end()});
  const auto r = driver(with_appdata("run --json '" + (dir_ / "tree.json").string() + "'"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Spot Drill 90deg (diameter unreadable)")) << r.output;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "tree.json"));
}

// Each command's help lists the options it takes, and only those: --json once, saying what that command writes;
// the host options only where a host starts. An option the help leaves out is refused as bad input.
TEST_F(DriverOutcome, EveryCommandListsTheOptionsItTakes) {
  const struct {
    std::string command;
    const char* json;  // what the --json line says it writes; null: no --json
    bool host;
  } cases[] = {
      {"start", nullptr, true},
      {"demo", nullptr, true},
      {"inspect", "also write what it prints (the setup, bodies, faces and loops), as JSON", false},
      {"run", "also write the resulting CAM tree, as JSON", true},
      {"scan", "also write the preview data (families, groups, tools, hole diameters), as JSON", true},
      {"remover", "also write the resulting CAM tree, as JSON", true},
      {"holes", nullptr, true},
      {"settings", nullptr, true},
      {"materials", nullptr, true},
  };
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto r = driver(c.command + " --help");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.rfind("usage: kelvane-sim " + c.command, 0), 0u) << r.output;
    EXPECT_EQ(count(r.output, "--json"), c.json ? 1u : 0u) << r.output;
    if (c.json) {
      EXPECT_TRUE(has(r.output, "  --json FILE       " + std::string(c.json))) << r.output;
    }
    EXPECT_EQ(has(r.output, "--appdata DIR"), c.host) << r.output;
    EXPECT_EQ(has(r.output, "--addin DIR"), c.host) << r.output;
    if (!c.json) {
      EXPECT_EQ(driver(c.command + " --json '" + (dir_ / "out.json").string() + "'").status, 2);
    }
    if (!c.host) {
      EXPECT_EQ(driver(c.command + " --appdata '" + appdata().string() + "'").status, 2);
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.json"));
  EXPECT_TRUE(has(driver("run --help").output, "--cutting-mode"));
  EXPECT_TRUE(has(driver("materials -h").output, "--mill-fz MM"));
}

TEST_F(DriverOutcome, HolesPrintsTheHoleSearchersReport) {
  const auto r = driver("holes");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Hole Searcher report:\n  | Hole Searcher Results (Setup: Setup1)")) << r.output;
  EXPECT_TRUE(has(r.output, "Total Holes Found: 12")) << r.output;
}

TEST_F(DriverOutcome, MaterialsSavesANewPresetAndDeletesIt) {
  auto r =
      driver(with_appdata("materials --new 'Test Alloy' --drill-vc 80 --drill-tiers '6:0.1, 2:0.04' --mill-vc 250 "
                          "--mill-fz 0.021"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Material 'Test Alloy' has been saved successfully.")) << r.output;
  const auto saved = nlohmann::ordered_json::parse(read(appdata() / "Kelvane" / "User_Materials.json"));
  EXPECT_EQ(saved, nlohmann::ordered_json::parse(R"({"Test Alloy": {
      "Drilling": {"Vc": 80.0, "fn_tiers": [[2.0, 0.04], [6.0, 0.1]]},
      "Tapping": {"Vc": 0.0, "fn_is_pitch": true},
      "Milling": {"Vc": 250.0, "fz": 0.021}}})"));
  r = driver(with_appdata("materials --preset 'Test Alloy' --delete"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "'Test Alloy' has been deleted/reset.")) << r.output;
  EXPECT_EQ(read(appdata() / "Kelvane" / "User_Materials.json"), "{}");
  // Listing only, and bad input.
  r = driver(with_appdata("materials"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Manage Materials dialog: 28 presets")) << r.output;
  EXPECT_EQ(driver(with_appdata("materials --preset Nope")).status, 2);
  EXPECT_EQ(driver(with_appdata("materials --new X --mill-vc fast")).status, 2);
}

// A button the dialog disables takes no press, as in the host: the command tells so in one line and did not
// complete; no question is asked and nothing is written.
TEST_F(DriverOutcome, ADisabledButtonIsNotPressed) {
  const auto r = driver(with_appdata("materials --preset 'AL6061 (Al-Mg-Si)' --delete"));
  EXPECT_EQ(r.status, 1) << r.output;
  size_t lines = 0;
  for (size_t at = r.output.find("kelvane-sim materials:"); at != std::string::npos;
       at = r.output.find("kelvane-sim materials:", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.output;
  EXPECT_TRUE(has(r.output,
                  "kelvane-sim materials: Manage Materials could not be completed for 'AL6061 (Al-Mg-Si)': "
                  "the input 'deleteBtn' (\"Delete/Reset Selected\") is disabled"))
      << r.output;
  EXPECT_FALSE(has(r.output, "Confirm Deletion")) << r.output;
  EXPECT_FALSE(fs::exists(appdata() / "Kelvane" / "User_Materials.json"));
}

// The printed tree shows numbers as the host shows them: no float noise past twelve significant digits, in
// parameters, tools, stock or times.
TEST_F(DriverOutcome, ThePrintedTreeShowsNoFloatNoise) {
  const auto r = driver(with_appdata("run"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::regex number("[0-9]+(\\.[0-9]+)?");
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), number); it != std::sregex_iterator(); ++it) {
    std::string digits = it->str();
    std::erase(digits, '.');
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    EXPECT_LE(digits.size(), 12u) << it->str();
  }
  EXPECT_TRUE(has(r.output, "6.8mm Drill 5xD D6.8mm")) << r.output;
}

// A library without the drill the Remover picks by default is named as what lacks it: no option was given.
TEST_F(DriverOutcome, TheRemoverSaysWhichDrillTheLibraryLacks) {
  support::ToolEntry spot;
  spot.type = "spot drill";
  spot.diameter_mm = 2.0;
  support::writeToolLibrary(libraries() / "Spots.json", {spot});
  const auto r = driver(with_appdata("remover --library Spots.json"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_TRUE(has(r.output,
                  "kelvane-sim remover: the library 'Spots.json' holds no deep drill: the dialog's \"Deep "
                  "Drill\" list offers only None (--library NAME picks another library)\n"))
      << r.output;
  EXPECT_FALSE(has(r.output, "option --deep")) << r.output;
}

// The user's own library of a sample's name, here a link to the file the user keeps in a subfolder, stays as
// it is, and so does the file it leads to.
TEST_F(DriverOutcome, TheUsersLibrariesAreNeverReplaced) {
  const std::string mine =
      read(fs::path(KELVANE_SOURCE_DIR) / "samples" / "libraries" / "Orrimax Tools Library.json") + "\n";
  write(libraries() / "Shop" / "tools.json", mine);
  fs::create_symlink(libraries() / "Shop" / "tools.json", libraries() / "Orrimax Tools Library.json");
  const auto r = driver(with_appdata("remover"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(libraries() / "Orrimax Tools Library.json"));
  EXPECT_EQ(read(libraries() / "Shop" / "tools.json"), mine);
}

// A part that is no regular file fails at once with one clear line: a FIFO would wait for a writer forever.
TEST_F(DriverOutcome, APartThatIsNoRegularFileIsRefused) {
  const fs::path fifo = dir_ / "part.step";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto r = driver("inspect '" + fifo.string() + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, "Not a regular file")) << r.output;
}

}  // namespace
