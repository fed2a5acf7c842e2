// The run against hostile user files: the machine settings, the user's material presets and the tool library,
// each mutated (types swapped, deep nesting, huge and non-finite numbers, bad UTF-8, cut short). Whatever they
// hold, the driver's run ends by itself with one of its exit statuses, and no user file is changed. The
// mutations come from fixed seeds, so every run of the test sees the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "driver_run.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Mutator {
 public:
  explicit Mutator(unsigned seed) : rng_(seed) {}

  // The document with some of its values replaced, then, now and then, its text spoilt.
  std::string mutate(json doc) {
    walk(doc, 0);
    std::string text = doc.dump(2);
    switch (pick(8)) {
      case 0:
        return bad_utf8(text);
      case 1:
        return non_finite(text);
      case 2:
        return std::string(3000, '[') + text + std::string(3000, ']');
      case 3:
        return text.substr(0, pick(text.size() + 1));
      default:
        return text;
    }
  }

 private:
  size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  json replacement() {
    switch (pick(12)) {
      case 0:
        return nullptr;
      case 1:
        return true;
      case 2:
        return "12000";
      case 3:
        return -50;
      case 4:
        return 0;
      case 5:
        return 1e308;
      case 6:
        return -1e308;
      case 7:
        return 1e30;
      case 8:
        return 9223372036854775807LL;
      case 9:
        return json::array({1, "two", nullptr});
      case 10: {
        json deep = 1;
        for (int i = 0; i < 200; ++i) deep = json::array({deep});
        return deep;
      }
      default:
        return json::object({{"x", 1}});
    }
  }

  void walk(json& node, int depth) {
    if (depth > 0 && pick(6) == 0) {
      node = replacement();
      return;
    }
    if (node.is_object())
      for (auto& [key, value] : node.items()) walk(value, depth + 1);
    else if (node.is_array())
      for (auto& value : node) walk(value, depth + 1);
  }

  std::string bad_utf8(std::string text) {
    const size_t quote = text.find('"', pick(text.size()));
    text.insert(quote == std::string::npos ? 0 : quote + 1, pick(2) ? "\xff\xfe" : "\xc3\x28");
    return text;
  }

  std::string non_finite(std::string text) {
    static const char* const tokens[] = {"NaN", "Infinity", "-Infinity", "1e999", "-0"};
    for (size_t at = text.find(": "); at != std::string::npos; at = text.find(": ", at + 2)) {
      const char c = text[at + 2];
      if ((c >= '0' && c <= '9') || c == '-') {
        const size_t end = text.find_first_of(",\n}]", at + 2);
        text.replace(at + 2, end - (at + 2), tokens[pick(5)]);
        if (pick(2)) break;
      }
    }
    return text;
  }

  std::mt19937 rng_;
};

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

TEST(UserFilesFuzz, ARunOverMutatedUserFilesEndsAndChangesNoUserFile) {
  char pattern[] = "/tmp/kelvane_fuzz_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path appdata = pattern;
  const fs::path settings = appdata / "KELVANE" / "machine_settings.json";
  const fs::path materials = appdata / "Kelvane" / "User_Materials.json";
  const fs::path library = appdata / "Autodesk" / "CAM360" / "libraries" / "Local" / "Orrimax Tools Library.json";
  for (const auto& p : {settings, materials, library}) fs::create_directories(p.parent_path());
  // The other sample libraries are there already, as after a first run: the folder then only holds user files.
  for (const auto& e : fs::directory_iterator(fs::path(KELVANE_SOURCE_DIR) / "samples" / "libraries"))
    if (e.path().extension() == ".json") fs::copy_file(e.path(), library.parent_path() / e.path().filename());

  const json settings_doc = json::parse(
      R"({"clearance_height_mm": 50.0, "retract_height_mm": 10.0, "max_spindle_rpm": 12000, "max_feed_mmpm": 5000})");
  // Under the name the main dialog picks by default, so that the run uses the mutated preset.
  const json materials_doc = json::parse(R"json({"AL6061 (Al-Mg-Si)": {
      "Drilling": {"Vc": 100, "fn_tiers": [[3.0, 0.05], [6.0, 0.1], [10.0, 0.15]]},
      "Tapping": {"Vc": 10, "fn_is_pitch": true}, "Milling": {"Vc": 300, "fz": 0.05}}})json");
  const json library_doc =
      json::parse(read(fs::path(KELVANE_SOURCE_DIR) / "samples" / "libraries" / "Orrimax Tools Library.json"));

  constexpr unsigned kRounds = 8;
  for (unsigned seed = 1; seed <= kRounds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Mutator mutator(seed);
    const std::string files[] = {mutator.mutate(settings_doc), mutator.mutate(materials_doc),
                                 mutator.mutate(library_doc)};
    std::ofstream(settings, std::ios::binary) << files[0];
    std::ofstream(materials, std::ios::binary) << files[1];
    std::ofstream(library, std::ios::binary) << files[2];
    const auto before = std::make_tuple(entries(settings.parent_path()), entries(materials.parent_path()),
                                        entries(library.parent_path()));

    // A run that hangs is stopped (and fails the test) instead of holding CI.
    const auto run = integration::shell("timeout 120 " + std::string(KELVANE_BINARY_DIR) +
                                        "/bin/kelvane-sim run --appdata '" + appdata.string() + "'");
    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 3) << run.status << "\n" << run.output;
    EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << run.output;
    EXPECT_EQ(read(settings), files[0]);
    EXPECT_EQ(read(materials), files[1]);
    EXPECT_EQ(read(library), files[2]);
    EXPECT_EQ(std::make_tuple(entries(settings.parent_path()), entries(materials.parent_path()),
                              entries(library.parent_path())),
              before);
  }
  fs::remove_all(appdata);
}

}  // namespace
