// The add-in as built: loaded from build/addin through its entry module, and the driver's start end to end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "addin/addin_entry.h"
#include "driver_run.h"
#include "host/sim/sim_host.h"
#include "ui/command_deck.h"

using namespace kelvane;

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kControls = {"Kelvane_Main_v1", "Kelvane_Remover_v1", "Kelvane_HoleSearcher_v1",
                                            "Kelvane_MaterialManager_v1", "Kelvane_Setting_v1"};

TEST(AddinFolder, StartsWithFivePressableCommandsAndStopsClean) {
  sim::SimHost host;
  auto entry = host.loadEntryAs<AddinEntry>();
  entry->run({});
  ASSERT_TRUE(entry->UI_AVAILABLE());
  // The add-in folder leads the path; only its own package folders, which their modules put in front when
  // they load, may stand before it.
  const auto path = host.loader().searchPath();
  const auto addin = std::find(path.begin(), path.end(), host.addinDir());
  ASSERT_NE(addin, path.end());
  for (auto it = path.begin(); it != addin; ++it)
    EXPECT_EQ(fs::path(*it).parent_path(), fs::path(host.addinDir())) << *it;

  auto panel = host.ui()->millingPanels()->find(CommandDeck::PANEL_ID);
  ASSERT_NE(panel, nullptr);
  std::vector<std::string> ids;
  for (const auto& c : panel->simControls()->live()) {
    ids.push_back(c->id());
    auto def = c->commandDefinition();
    ASSERT_NE(def, nullptr);
    // Every command's icon folder is installed with its icons.
    EXPECT_TRUE(fs::is_regular_file(fs::path(def->resourceFolder()) / "16x16.png")) << def->resourceFolder();
    EXPECT_TRUE(fs::is_regular_file(fs::path(def->resourceFolder()) / "32x32.png")) << def->resourceFolder();
  }
  EXPECT_EQ(ids, kControls);

  auto deck = entry->ui_layer();
  size_t handlers = deck->handler_count();
  auto cmd = host.ui()->press("Kelvane_Main_v1");
  EXPECT_GT(deck->handler_count(), handlers);
  cmd->pressCancel();

  entry->stop({});
  EXPECT_EQ(host.ui()->commandDefinitions()->count(), 0u);
  EXPECT_EQ(host.ui()->millingPanels()->find(CommandDeck::PANEL_ID), nullptr);
  EXPECT_EQ(deck->handler_count(), 0u);
  for (const auto& m : host.ui()->messages()) ADD_FAILURE() << m.title << ": " << m.text;
}

using integration::driver;

TEST(Driver, StartPrintsThePanelInOrderAndNothingLeft) {
  for (const std::string command : {"start", "demo"}) {
    SCOPED_TRACE(command);
    auto r = driver(command);
    if (command == "start") {
      EXPECT_EQ(r.status, 0) << r.output;
    } else {
      // Both sample parts programmed with valid toolpaths; the mould lists what the sample library cannot reach.
      EXPECT_TRUE(r.status == 0 || r.status == 3) << r.output;
      EXPECT_EQ(std::regex_search(r.output, std::regex("Invalid toolpaths: [1-9]")), false) << r.output;
      size_t runs = 0;
      for (size_t at = r.output.find("Invalid toolpaths: 0"); at != std::string::npos;
           at = r.output.find("Invalid toolpaths: 0", at + 1))
        ++runs;
      EXPECT_EQ(runs, 2u) << r.output;
    }
    const std::string expected =
        "Panel Kelvane_Panel_v1 \"KELVANE\" in CAMEnvironment / CAMMillingTab:\n"
        "  1. Kelvane_Main_v1  \"Kelvane\"\n"
        "  2. Kelvane_Remover_v1  \"Remover\"\n"
        "  3. Kelvane_HoleSearcher_v1  \"Hole Searcher\"\n"
        "  4. Kelvane_MaterialManager_v1  \"Manage Materials\"\n"
        "  5. Kelvane_Setting_v1  \"Machine Settings\"\n"
        "Stopped.\n"
        "Left in the host: nothing.\n"
        "Failure messages: 0\n";
    EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
  }
}

TEST(Driver, ShowsTheMessagesOfAnAddinFolderWithoutItsCommandLayer) {
  // An add-in folder holding only the entry module: the two load messages, and no panel.
  auto dir = fs::temp_directory_path() / ("kelvane-driver-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(KELVANE_ADDIN_DIR) / "addin_entry.so", dir / "addin_entry.so",
                fs::copy_options::overwrite_existing);
  auto r = driver("start --addin " + dir.string());
  // The demo goes on to its runs, which cannot complete without the commands (`make demo` then fails).
  const auto demo = driver("demo --addin " + dir.string());
  EXPECT_EQ(demo.status, 1) << demo.output;
  fs::remove_all(dir);
  // Both boxes tell of a failure, as every command counts them.
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.output.find("Message box \"KELVANE Load Error\":\n  | Fatal Error: Could not import command_deck."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  | UI layer (command_deck) failed to load.\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("No Kelvane_Panel_v1 panel in the CAM workspace."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Failure messages: 2\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("kelvane-sim start: completed, but the add-in showed 2 failure messages"), std::string::npos)
      << r.output;
}

TEST(Driver, BadCommandLinesGiveOneLineAndAFailingStatus) {
  struct Case {
    const char* args;
    const char* line;
  };
  const Case cases[] = {
      {"frobnicate", "kelvane-sim: unknown command 'frobnicate' (kelvane-sim --help lists the commands)\n"},
      {"start --verbose", "kelvane-sim start: unknown option '--verbose'\n"},
      {"start --addin", "kelvane-sim start: option --addin needs a value\n"},
      {"start --addin /nonexistent/addin",
       "kelvane-sim start: no add-in in /nonexistent/addin (addin_entry.so is missing; build first)\n"},
  };
  for (const auto& c : cases) {
    auto r = driver(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(r.output, c.line) << c.args;
  }
  auto help = driver("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("  start "), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("  demo "), std::string::npos) << help.output;
}

}  // namespace
