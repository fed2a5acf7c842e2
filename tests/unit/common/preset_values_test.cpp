// The cutting values of a material preset that a run cannot use, and the one message that names them.
#include <gtest/gtest.h>

#include "common/preset_values.h"

namespace {

using kelvane::ordered_json;
using Values = std::vector<std::string>;

// An entry of the result is the section, the key and the offending JSON in brackets, or the
// section and its JSON when the section is no object. Missing keys, a null or empty tier list and
// keys that do not belong to the section add nothing.
TEST(UnusableCuttingValues, AreTheValuesThereThatAreNoUsableNumbers) {
  // The result follows this order of sections, not the order in the preset.
  const Values all = {"Milling", "Drilling", "Tapping"};
  struct Case {
    const char* name;
    const char* preset;
    Values sections;
    Values expected;
  };
  // The last row shows the cut: 40 characters of the JSON text, counted with its opening quote,
  // are kept and "..." takes the place of the rest.
  const Case cases[] = {
      {"every value usable",
       R"({"Milling": {"Vc": 300, "fz": 0.05}, "Drilling": {"Vc": 80.5, "fn_tiers": [[3, 0.05], [10, 0.1]]},
           "Tapping": {"Vc": 10}, "Notes": "x"})",
       all,
       {}},
      {"absent values and sections are the runs' own affair",
       R"({"Milling": {}, "Drilling": {"fn_tiers": []}})",
       all,
       {}},
      {"tiers of nothing are no tiers", R"({"Drilling": {"Vc": 80, "fn_tiers": null}})", all, {}},
      {"text, a boolean, zero and a negative speed",
       R"({"Milling": {"Vc": "fast", "fz": true}, "Drilling": {"Vc": 0}, "Tapping": {"Vc": -5}})",
       all,
       {R"(Milling Vc ("fast"))", "Milling fz (true)", "Drilling Vc (0)", "Tapping Vc (-5)"}},
      {"tiers that are not pairs of numbers",
       R"({"Drilling": {"Vc": 80, "fn_tiers": [[10, 0.1], [1, 2, 3]]}})",
       all,
       {"Drilling fn_tiers ([[10,0.1],[1,2,3]])"}},
      {"tiers that are no list", R"({"Drilling": {"fn_tiers": "0.1"}})", all, {R"(Drilling fn_tiers ("0.1"))"}},
      {"a section that is no record",
       R"({"Milling": "none", "Drilling": [1]})",
       all,
       {R"(Milling ("none"))", "Drilling ([1])"}},
      {"only the sections asked for, in their order",
       R"({"Milling": {"Vc": "x"}, "Drilling": {"Vc": "y"}})",
       {"Drilling"},
       {R"(Drilling Vc ("y"))"}},
      {"keys a section is not read for", R"({"Tapping": {"Vc": 10, "fz": "x", "fn_tiers": 1}})", all, {}},
      {"a long text is quoted by its start",
       R"({"Milling": {"Vc": "a value typed far too long to be read as any speed"}})",
       {"Milling"},
       {R"(Milling Vc ("a value typed far too long to be read a...))"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors also catches a wrong order and any extra entry.
    EXPECT_EQ(kelvane::unusable_cutting_values(ordered_json::parse(c.preset), c.sections), c.expected);
  }
  // This builds a JSON string directly, without parsing: a preset that is no object has no
  // sections to name, so the result is empty.
  EXPECT_EQ(kelvane::unusable_cutting_values(ordered_json("text"), all), Values{});
}

// The entries go into the message as they are, joined by a comma and a space.
TEST(UnusableCuttingValues, OneMessageNamesThePresetAndEveryValue) {
  EXPECT_EQ(kelvane::unusable_cutting_values_message("Steel 1.2312", {R"(Milling Vc ("fast"))", "Tapping Vc (-5)"}),
            "Material preset \"Steel 1.2312\" has cutting values that cannot be used: Milling Vc (\"fast\"), "
            "Tapping Vc (-5). No spindle speeds or feeds were taken from them.");
  // An empty name changes the opening words, so that no empty pair of quotes appears.
  EXPECT_EQ(kelvane::unusable_cutting_values_message("", {"Drilling Vc (0)"}),
            "The material preset has cutting values that cannot be used: Drilling Vc (0). No spindle speeds or "
            "feeds were taken from them.");
}

}  // namespace
