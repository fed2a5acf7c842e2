// kelvane-sim run on the sample mould: every 3D operation is printed with what it machines and the stock it
// leaves, and --json records the same for each of them; the host computes each one's toolpath, valid (it cuts
// into nothing it must leave), and the setup's cycle time counts them all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "driver_run.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

void collect(const ordered_json& items, std::vector<ordered_json>& ops) {
  for (const auto& item : items) {
    if (item.contains("folder"))
      collect(item["items"], ops);
    else
      ops.push_back(item);
  }
}

TEST(Driver, RunOnTheMouldShowsWhatEach3DOperationMachines) {
  const auto json =
      (fs::temp_directory_path() / ("kelvane_mould_run_" + std::to_string(::getpid()) + ".json")).string();
  const std::string mould = kelvane_test::sample_part("sample_mould.step");
  auto r = integration::driver("run \"" + mould + "\" --json \"" + json + "\"");
  ASSERT_TRUE(integration::completed_but_3d_left(r)) << r.output;
  std::ifstream in(json);
  ordered_json tree = ordered_json::parse(in);
  fs::remove(json);

  std::vector<ordered_json> ops;
  for (const auto& s : tree["setups"]) collect(s["items"], ops);
  ASSERT_FALSE(ops.empty());
  const std::set<std::string> threeD{"adaptive", "blend", "scallop", "contour3d", "parallel"};
  size_t shown = 0;
  double cycle = 0;
  for (const auto& op : ops) {
    const std::string name = op["operation"], strategy = op["strategy"];
    SCOPED_TRACE(name);
    if (op.contains("result")) cycle += op["result"]["cycleTimeS"].get<double>();
    if (!threeD.count(strategy)) {
      EXPECT_FALSE(op.contains("surfaces"));
      continue;
    }
    ++shown;
    ASSERT_TRUE(op.contains("surfaces"));
    const auto& s = op["surfaces"];
    EXPECT_TRUE(s["wholeModel"].get<bool>() || s["machinedFaces"].get<size_t>() > 0);
    if (strategy == "blend") {
      EXPECT_GT(s["driveFaces"].get<size_t>(), 0u);
    }
    EXPECT_TRUE(s["stock"]["radial"].is_string());
    EXPECT_TRUE(op["tool"].is_object());
    EXPECT_EQ(op["toolpath"], "valid");
    ASSERT_TRUE(op.contains("result"));
    EXPECT_GT(op["result"]["cycleTimeS"].get<double>(), 0);
    EXPECT_GT(op["result"]["feedLengthMm"].get<double>(), 0);
  }
  const auto total = r.output.find("Cycle time of the setup: ");
  ASSERT_NE(total, std::string::npos) << r.output;
  const auto open = r.output.find('(', total);
  EXPECT_NEAR(std::stod(r.output.substr(open + 1)), cycle, 0.1 + 1e-3 * static_cast<double>(ops.size()));
  // One "surfaces" line under each 3D operation, at whatever depth its folder puts it.
  size_t lines = 0;
  for (size_t at = r.output.find("    surfaces "); at != std::string::npos; at = r.output.find("    surfaces ", at + 1))
    ++lines;
  EXPECT_EQ(lines, shown) << r.output;
}

}  // namespace
