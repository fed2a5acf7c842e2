// The driver's commands that press the add-in's dialogs: settings, remover and run, and their bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "driver_run.h"

namespace {

using integration::driver;
namespace fs = std::filesystem;

bool has(const std::string& output, const std::string& text) { return output.find(text) != std::string::npos; }

TEST(DriverDialogs, SettingsShowsTheSavedValuesAndSaves) {
  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path appdata = folder.path / "appdata";
  auto r = driver("settings --appdata " + appdata.string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "clearanceHeight = 50 mm")) << r.output;
  EXPECT_TRUE(has(r.output, "Settings saved successfully!")) << r.output;
  EXPECT_TRUE(fs::is_regular_file(appdata / "KELVANE" / "machine_settings.json"));
}

TEST(DriverDialogs, RemoverDrillsTheTopFacesOutlineOfTheSamplePart) {
  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path tree = folder.path / "remover_tree.json";
  auto r = driver("remover --json " + tree.string());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Chain Drill operations created successfully!")) << r.output;
  EXPECT_TRUE(has(r.output, "Operations: 2, valid toolpaths: 2")) << r.output;
  std::ifstream f(tree);
  auto json = nlohmann::ordered_json::parse(f);
  EXPECT_EQ(json["setups"][0]["items"].size(), 2u);
}

TEST(DriverDialogs, RunProgramsTheSamplePartInAutomaticMode) {
  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const fs::path tree = folder.path / "run_tree.json";
  auto r = driver("run --cutting-mode standard --json " + tree.string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Kelvane Completed!")) << r.output;
  EXPECT_TRUE(has(r.output, "cutting Standard")) << r.output;
  EXPECT_TRUE(has(r.output, "%")) << r.output;  // the progress bar
  std::ifstream f(tree);
  auto json = nlohmann::ordered_json::parse(f);
  size_t operations = 0;
  std::function<void(const nlohmann::ordered_json&)> walk = [&](const nlohmann::ordered_json& items) {
    for (const auto& item : items) {
      if (item.contains("folder")) {
        walk(item["items"]);
        continue;
      }
      ++operations;
      EXPECT_EQ(item["toolpath"], "valid") << item.dump();
    }
  };
  walk(json["setups"][0]["items"]);
  EXPECT_GT(operations, 3u);
}

struct BadInput {
  const char* args;
  const char* says;
  int status = 2;  // 2: bad command line; 1: the job failed
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.args; }

class DriverBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(DriverBadInput, ExitsWithAClearMessage) {
  auto r = driver(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.output;
  EXPECT_TRUE(has(r.output, GetParam().says)) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DriverBadInput,
    testing::Values(BadInput{"run /nonexistent/part.step", "cannot open STEP file", 1},
                    BadInput{"run --bogus", "unknown option '--bogus'"},
                    BadInput{"run --cutting-mode fast", "option --cutting-mode is hem or standard"},
                    BadInput{"run --stock-offset -1", "must not be negative"},
                    BadInput{"run --library Nope.json", "no 'Nope.json' in the dialog"},
                    BadInput{"run --material Unobtainium", "no 'Unobtainium' in the dialog"},
                    BadInput{"remover --deep 'No Such Drill'", "no 'No Such Drill' in the dialog"},
                    // The library, not an option the user never gave, lacks the drills.
                    BadInput{"remover --library 'Milling Tools (Metric).json'",
                             "kelvane-sim remover: the library 'Milling Tools (Metric).json' holds no centre drill: "
                             "the dialog's \"Center Drill\" list offers only None"},
                    BadInput{"settings extra", "unexpected argument 'extra'"}));

}  // namespace
