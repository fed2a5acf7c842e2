// The drills of a tool library (classification, diameters, display texts, order) and the local library search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "commands/chain_drill/drill_tools.h"
#include "tests/unit/chain_drill/remover_fixture.h"

using namespace kelvane;

namespace chain_drill_test {
namespace {

using chain_drill::_get_local_tool_libraries;
using chain_drill::_load_drill_tools_from_library;

using DrillTools = RemoverHost;

// Which tools a library offers as spot drills or drills, by tool type and description.
TEST_F(DrillTools, ClassifiesByTypeAndDescription) {
  struct Case {
    const char* type;
    const char* description;
    const char* listed_as;  // "" when left out
  };
  const Case cases[] = {
      {"drill", "8mm Drill 5xD", "drill"},
      {"spot drill", "6mm Spot Drill 90deg", "spot"},
      {"center drill", "Center Drill A2/5", "spot"},
      {"flat end mill", "Mill-DRILL combo", "drill"},  // the description alone, any letter case
      {"flat end mill", "CENTER cutter", "spot"},
      {"drill", "Spot-facing drill", "spot"},  // spot words win over drill
      {"flat end mill", "10mm Flat End Mill", ""},
      {"tap right hand", "M6x1 Machine Tap", ""},
      {"chamfer mill", "centre chamfer", ""},  // "centre" is no keyword
  };
  std::vector<json> tools;
  for (size_t i = 0; i < std::size(cases); ++i)
    tools.push_back(tool_entry(cases[i].type, cases[i].description, 1.0 + static_cast<double>(i)));
  write_library("Mixed.json", tools);

  auto entries = _load_drill_tools_from_library("Mixed.json");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].description);
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == cases[i].description; });
    if (*cases[i].listed_as == '\0') {
      EXPECT_EQ(found, entries.end());
    } else {
      ASSERT_NE(found, entries.end());
      EXPECT_EQ(found->type, cases[i].listed_as);
      EXPECT_DOUBLE_EQ(found->diameter_mm, 1.0 + static_cast<double>(i));
      EXPECT_TRUE(found->tool);
    }
  }
  EXPECT_EQ(entries.size(), 6u);
}

// Entries come sorted by diameter, equal diameters in library order; the display text carries the diameter
// with one decimal and the description as given; a tool without a diameter is 0 and comes first.
TEST_F(DrillTools, SortedByDiameterWithDisplayTexts) {
  json no_diameter = tool_entry("drill", "Mystery drill", 0);
  no_diameter["geometry"].erase("DC");
  write_library("Drills.json",
                {tool_entry("drill", "3mm Drill", 3.0), tool_entry("drill", "First 1mm", 1.0),
                 tool_entry("spot drill", "Second 1mm", 1.0), tool_entry("drill", "", 6.25), no_diameter});
  auto entries = _load_drill_tools_from_library("Drills.json");
  std::vector<std::string> display;
  for (const auto& e : entries) display.push_back(e.display);
  EXPECT_EQ(display, (std::vector<std::string>{"Ø0.0 - Mystery drill", "Ø1.0 - First 1mm", "Ø1.0 - Second 1mm",
                                               "Ø3.0 - 3mm Drill", "Ø6.2 - "}));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_DOUBLE_EQ(entries[0].diameter_mm, 0.0);
  EXPECT_EQ(entries[1].original_type, "drill");
  EXPECT_EQ(entries[2].original_type, "spot drill");
  EXPECT_EQ(entries[2].type, "spot");
  EXPECT_EQ(entries[2].desc, "second 1mm");
  EXPECT_EQ(entries[2].raw_expr, "'spot drill'");
  EXPECT_EQ(entries[4].name, "");
}

// A path that names no library, a file that is no library and a path that leaves the local folder give no
// drills and no message.
TEST_F(DrillTools, NoLibraryGivesNoDrills) {
  write_library("Drills.json", {tool_entry("drill", "3mm Drill", 3.0)});
  const fs::path outside = library_folder().parent_path() / "Outside.json";
  support::writeToolLibraryJson(outside, {tool_entry("drill", "3mm Drill", 3.0)});
  std::ofstream(library_folder() / "Broken.json") << "{ not json";
  for (const char* path : {"Missing.json", "Broken.json", "../Outside.json", "Metric\\Drills.json"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(_load_drill_tools_from_library(path).empty());
  }
  EXPECT_EQ(_load_drill_tools_from_library("Drills.json").size(), 1u);
  write_library("Mills.json", {tool_entry("flat end mill", "6mm Flat End Mill", 6.0)});
  EXPECT_TRUE(_load_drill_tools_from_library("Mills.json").empty());
  EXPECT_TRUE(ui->messages().empty());
}

// The library search: *.json files in the folder and below it, as relative paths with "/", hidden files and
// other files left out; nothing without APPDATA or the folder.
TEST_F(DrillTools, LocalLibrariesAreFoundRecursively) {
  EXPECT_TRUE(_get_local_tool_libraries().empty());  // no folder yet
  write_library("Drills.json", {});
  write_library("Metric/Deep/Long Drills.json", {});
  write_library(".hidden.json", {});
  write_library(".cache/Old.json", {});
  write_library("Metric/Taps.JSON", {});
  std::ofstream(library_folder() / "notes.txt") << "not a library";
  // An entry that leads nowhere hides nothing else.
  std::filesystem::create_symlink(library_folder() / "Loop.json", library_folder() / "Loop.json");

  auto found = _get_local_tool_libraries();
  std::vector<std::string> names;
  for (const auto& [name, path] : found) {
    EXPECT_EQ(name, path);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Drills.json", "Metric/Deep/Long Drills.json", "Metric/Taps.JSON"}));

  ScopedAppData unset;
  EXPECT_TRUE(_get_local_tool_libraries().empty());
}

}  // namespace
}  // namespace chain_drill_test
