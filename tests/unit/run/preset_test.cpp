// What a run tells the user of the material preset it was given: values of the sections its operations read
// that cannot be used are named once, after the completion, with the preset's name; the operations are made
// without the speeds those values would give.
#include "tests/unit/run/run_fixture.h"

using namespace kelvane;

namespace {

using run_test::json;
using run_test::RunHost;

std::string spindle_speed(const RunHost& h, const std::string& name) {
  for (const auto& op : h.operations())
    if (op->name().rfind(name, 0) == 0) return op->parameters()->itemByName("tool_spindleSpeed")->expression();
  return "<no " + name + ">";
}

TEST(RunPreset, ValuesThatCannotBeUsedAreNamedOnceAfterTheCompletion) {
  struct Case {
    const char* name;
    const char* preset;
    std::optional<std::string> preset_name;
    std::vector<std::string> after_completion;
  };
  const std::string tail = ". No spindle speeds or feeds were taken from them.";
  const Case cases[] = {
      {"every value usable",
       R"({"Milling": {"Vc": 300, "fz": 0.05}, "Drilling": {"Vc": 80, "fn_tiers": [[20, 0.1]]}, "Tapping": {"Vc": 10}})",
       "Good",
       {}},
      {"a milling speed in words",
       R"({"Milling": {"Vc": "fast", "fz": 0.05}, "Drilling": {"Vc": 80}, "Tapping": {"Vc": 10}})",
       "Alu typed by hand",
       {"KELVANE: Material preset \"Alu typed by hand\" has cutting values that cannot be used: Milling Vc "
        "(\"fast\")" +
        tail}},
      {"drilling tiers that are not pairs and a tapping speed below zero",
       R"({"Milling": {"Vc": 300, "fz": 0.05}, "Drilling": {"Vc": 80, "fn_tiers": [[1, 2, 3]]}, "Tapping": {"Vc": -5}})",
       "Steel",
       {"KELVANE: Material preset \"Steel\" has cutting values that cannot be used: Drilling fn_tiers ([[1,2,3]]), "
        "Tapping Vc (-5)" +
        tail}},
      {"a milling section that is no record, no name given",
       R"({"Milling": "none", "Drilling": {"Vc": 80}, "Tapping": {"Vc": 10}})",
       std::nullopt,
       {"KELVANE: The material preset has cutting values that cannot be used: Milling (\"none\")" + tail}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunHost h;
    h.set_up(run_test::workshop_part());
    core::RunRequest request;
    request.material_data = json::parse(c.preset);
    request.material_name = c.preset_name;
    h.run(request);
    std::vector<std::string> expected = {run_test::kCompletion};
    expected.insert(expected.end(), c.after_completion.begin(), c.after_completion.end());
    EXPECT_EQ(h.messages(), expected);
    // The drilling speed the preset gives still reaches the drills: 80 m/min on the 8.5 mm drill.
    EXPECT_EQ(spindle_speed(h, "Drill \u2300"), "2996");
  }
}

}  // namespace
