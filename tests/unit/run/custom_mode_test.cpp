// Custom mode: which families a run programs for the families the user chose.
#include "tests/unit/run/run_fixture.h"

namespace {

using run_test::json;

using run_test::RunHost;

// Operation name prefixes of each family, as the workshop part gets them.
const std::map<std::string, std::vector<std::string>> kFamilies = {
    {"profile/island rough", {"Profile Rough", "Island Rough"}},
    {"open pocket rough", {"Open Pocket Rough"}},
    {"pocket rough", {"Closed Pocket Rough"}},
    {"pocket finish", {"Closed Pocket Floor Finish", "Closed Pocket Wall Finish"}},
    {"bore", {"Bore Rough \u2300"}},
    {"predrill", {"Pre-Drill", "PreDrill"}},
    {"drilling", {"Center Drill (Normal Holes)", "Drill \u2300"}},
    {"tap drills", {"Center Drill (Tapped Holes)", "Drill For "}},
    {"tapping", {"Tap "}},
    {"thread milling", {"Thread Mill "}},
    {"hole chamfers", {"Chamfer "}},
    {"finishing", {"Island Finish", "Profile Finish"}},
};

struct GateCase {
  const char* name;
  const char* operations_config;
  std::set<std::string> absent;  // families of kFamilies that must not be programmed; all others must
  std::vector<int> values_absent = {};
};

std::ostream& operator<<(std::ostream& os, const GateCase& c) { return os << c.name; }

class CustomMode : public testing::TestWithParam<GateCase> {};

TEST_P(CustomMode, ProgramsExactlyTheChosenFamilies) {
  const auto& c = GetParam();
  RunHost h;
  h.set_up(run_test::workshop_part());
  h.run_custom(c.operations_config);
  const auto names = h.names();
  for (const auto& [family, prefixes] : kFamilies) {
    if (family == "predrill") {
      EXPECT_EQ(h.folders().count("Pre-Drill") == 1, c.absent.count(family) == 0) << family;
      continue;
    }
    for (const auto& prefix : prefixes)
      EXPECT_EQ(h.named(prefix) > 0, c.absent.count(family) == 0)
          << family << ": " << prefix << " in " << testing::PrintToString(names);
  }
  const auto values = h.ui().lastProgressDialog()->values();
  for (int v : c.values_absent) EXPECT_EQ(std::count(values.begin(), values.end(), v), 0) << v;
  EXPECT_EQ(h.messages(), std::vector<std::string>{run_test::kCompletion});
}

INSTANTIATE_TEST_SUITE_P(
    Gates, CustomMode,
    testing::Values(
        // Missing keys count as chosen, except the special pockets; the families read once are what every
        // agent sees, so the rough agent roughs the open pockets too.
        GateCase{"no keys", "{}", {}, {18}},
        GateCase{"everything true", R"({"roughing": true, "apocket": true, "pocket": true, "finishing": true})", {}},
        // Without roughing, the rough agent only roughs the open pockets, before the pocket roughing.
        GateCase{"pockets without roughing", R"({"roughing": false, "pocket": true})", {"profile/island rough"}, {10}},
        GateCase{"roughing without pockets",
                 R"({"pocket": false})",
                 {"open pocket rough", "pocket rough", "pocket finish"},
                 {20, 65}},
        GateCase{"neither roughing nor pockets",
                 R"({"pocket": false, "roughing": false})",
                 {"profile/island rough", "open pocket rough", "pocket rough", "pocket finish"},
                 {10, 20, 65}},
        GateCase{"no bore milling", R"({"bore": false, "pocket": true})", {"bore"}, {40, 42}},
        GateCase{"no pre-drilling", R"({"predrill": false, "pocket": true})", {"predrill"}, {53}},
        GateCase{"no drilling", R"({"drilling": false, "pocket": true})", {"drilling"}, {55, 56}},
        // Tap drills serve thread milling as much as tapping.
        GateCase{"thread milling without tapping",
                 R"({"tapping": false, "thread_mill": true, "pocket": true})",
                 {"tapping"},
                 {60}},
        GateCase{
            "tapping without thread milling", R"({"thread_mill": false, "pocket": true})", {"thread milling"}, {62}},
        GateCase{"no threads at all",
                 R"({"tapping": false, "thread_mill": false, "pocket": true})",
                 {"tap drills", "tapping", "thread milling"},
                 {58, 60, 62}},
        GateCase{"no hole chamfers", R"({"chamfer_hole": false, "pocket": true})", {"hole chamfers"}, {64}},
        GateCase{"no finishing", R"({"finishing": false, "pocket": true})", {"finishing"}, {75, 78, 85}},
        GateCase{
            "a false through-pocket key skips its step", R"({"through_pocket": false, "pocket": true})", {}, {30}}),
    [](const testing::TestParamInfo<GateCase>& param_info) {
      std::string n = param_info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(CustomModeHoles, APartWithoutHolesSkipsEveryHoleFamily) {
  RunHost h;
  h.set_up(
      support::PartBuilder().box(80, 60, 20).pocket({.x = 40, .y = 30, .width = 30, .length = 20, .depth = 5}).build());
  h.run_custom("{}");
  const auto values = h.ui().lastProgressDialog()->values();
  EXPECT_EQ(std::count(values.begin(), values.end(), 51), 1);
  for (int v : {52, 53, 55, 58, 64, 66}) EXPECT_EQ(std::count(values.begin(), values.end(), v), 0) << v;
  EXPECT_TRUE(h.folders().empty());
}

}  // namespace

namespace {

// Holes and a closed pocket, no open pocket or island floor: the automatic run roughs no profile. A custom run
// that ticks the families changes nothing, with or without the pocket family.
TEST(CustomModeHoles, APartOfHolesAndClosedPocketsGetsTheAutomaticRoughing) {
  const auto part = [] {
    return support::PartBuilder()
        .box(100, 100, 12)
        .pocket({.x = 30, .y = 30, .width = 30, .length = 30, .depth = 5})
        .hole({.x = 80, .y = 80, .diameter = 8})
        .build();
  };
  std::vector<std::string> automatic_names;
  {
    RunHost automatic;
    automatic.set_up(part());
    automatic.run();
    automatic_names = automatic.names();
    ASSERT_EQ(automatic.named("Profile Rough"), 0u) << testing::PrintToString(automatic_names);
    ASSERT_EQ(automatic.named("Closed Pocket Rough"), 1u) << testing::PrintToString(automatic_names);
  }
  for (const char* families : {R"({"roughing": true, "pocket": true, "finishing": true})",
                               R"({"roughing": true, "pocket": false, "finishing": true})"}) {
    SCOPED_TRACE(families);
    RunHost custom;
    custom.set_up(part());
    custom.run_custom(families);
    EXPECT_EQ(custom.named("Profile Rough"), 0u) << testing::PrintToString(custom.names());
    if (std::string(families).find(R"("pocket": true)") != std::string::npos) {
      EXPECT_EQ(custom.names(), automatic_names);
    }
  }
}

}  // namespace
