// Tool rules of the three finishing builders, each as a table over one library: the island rule (corners,
// shortest side, gap), the floor rule (gap and part size, by the user's row) and the profile rule (part size
// and the silhouette's tightest corner), with the user's choices and the fallbacks.
#include <gtest/gtest.h>

#include "core/run_inputs_json.h"
#include "tests/unit/finish/finish_fixture.h"

using namespace kelvane;

namespace {

using finish_test::Shop;
using json = nlohmann::ordered_json;
namespace finish = core::finish;

// Each row is one call of the selector. Lengths are in centimetres although the library is
// declared in millimetres, so a 6 mm mill is compared as 0.6. A corner or side of 0 and a gap of
// 99999 leave that limit out.
struct IslandRuleCase {
  const char* what;
  double min_r, min_side, gap;  // cm
  int expected;                 // index in the library; -1: none
};

// GoogleTest finds this overload by the argument's type and prints the label when a case fails;
// without it the parameter would show up as raw bytes.
void PrintTo(const IslandRuleCase& c, std::ostream* os) { *os << c.what; }

class IslandToolRule : public ::testing::TestWithParam<IslandRuleCase> {};

// Mills of 2, 4, 6, 6, 8 and 10 mm, in that order.
TEST_P(IslandToolRule, PicksTheLargestMillThatFits) {
  const IslandRuleCase& c = GetParam();
  Shop shop(finish_test::pocket_with_island().build());
  // The two 6 mm mills are there for the tie: a rule that keeps the last of equals would return
  // index 3 instead of 2.
  finish_test::use_library(shop, {2, 4, 6, 6, 8, 10});
  const auto tools = finish_test::mills(shop);
  ASSERT_EQ(tools.size(), 6u);
  auto chosen = finish::_island_select_best_tool(tools, c.min_r, c.min_side, c.gap);
  ASSERT_TRUE(chosen);
  // Compares the tool objects, not their diameters, since a diameter could not tell index 2 from
  // index 3.
  EXPECT_EQ(chosen, tools[static_cast<size_t>(c.expected)]) << finish_test::name_of(chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IslandToolRule,
    ::testing::Values(IslandRuleCase{"nothing limits: the largest", 0, 0, 99999.0, 5},
                      IslandRuleCase{"the gap: below 0.95 of it, first of equals", 0, 0, 0.8, 2},
                      IslandRuleCase{"corners: radius up to 1.1 x the corner", 0.3, 0, 99999.0, 2},
                      IslandRuleCase{"no arcs: up to 0.7 x the shortest side", 0, 1.0, 99999.0, 2},
                      IslandRuleCase{"arcs allow more, the side caps at 0.9 x", 1.0, 0.7, 99999.0, 2},
                      IslandRuleCase{"radius and side of 0.001 count as absent", 0.001, 0.001, 99999.0, 5},
                      IslandRuleCase{"nothing fits: the smallest, gap or not", 0, 0, 0.1, 0}));

// The two diameter readers differ in unit, centimetres for the island rule and millimetres for the
// finish rule, so their results must not be mixed. A missing diameter reads as 0 in both.
TEST(IslandToolRule, EmptyLibraryGivesNoToolAndDiametersReadInBothUnits) {
  Shop shop(finish_test::pocket_with_island().build());
  EXPECT_EQ(finish::_island_select_best_tool({}, 0, 0, 99999.0), nullptr);
  finish_test::use_library(shop, {6, -1});  // the second mill has no diameter
  const auto tools = finish_test::mills(shop);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_DOUBLE_EQ(finish::_island_get_tool_diameter(tools[0]), 0.6);
  EXPECT_DOUBLE_EQ(finish::_finish_get_tool_diameter_mm(tools[0]), 6.0);
  EXPECT_EQ(finish::_island_get_tool_diameter(tools[1]), 0.0);
  EXPECT_EQ(finish::_finish_get_tool_diameter_mm(tools[1]), 0.0);
  // Never a candidate, but the smallest when nothing passes.
  EXPECT_EQ(finish::_island_select_best_tool(tools, 0, 0, 0.1), tools[1]);
}

TEST(IslandGeometry, SmallestCornerAndShortestSideOfTheOuterBoundary) {
  Shop shop(support::PartBuilder()
                .roundedPlate(100, 60, 20, 5)
                .block(50, 30, 20, 10, 20, 25, 2)
                .hole({.x = 10, .y = 30, .diameter = 4})
                .build());
  // The island's top: 20 x 10 mm with 2 mm corners, so its straight sides are 16 and 6 mm.
  auto [min_r, min_side] = finish::_island_analyze_geometry(shop.part().faceAt(50, 30, 25));
  // The analysis returns centimetres while the part is built in millimetres: the 2 mm corner comes
  // back as 0.2.
  EXPECT_NEAR(min_r, 0.2, 1e-9);
  // A quarter circle of radius 0.2 is about 0.314 long, shorter than the straight 0.6 and 1.6, so
  // arcs take part in the search for the shortest side.
  EXPECT_NEAR(min_side, 2 * 3.14159265358979 * 0.2 / 4, 1e-6);  // the corner arcs are the shortest edges
  // The plate's bottom: its hole is an inner loop and does not count.
  auto [bottom_r, bottom_side] = finish::_island_analyze_geometry(shop.part().faceAt(50, 30, 0));
  // The plate's own corners are 5 mm. If the 4 mm hole counted, its radius would bring the result
  // down to 0.2.
  EXPECT_NEAR(bottom_r, 0.5, 1e-9);
  EXPECT_GT(bottom_side, 0.0);
  // A box's side: lines only.
  const support::Part box = support::PartBuilder().box(100, 60, 20).build();
  auto [side_r, side_len] = finish::_island_analyze_geometry(box.faceAt(0, 30, 10));
  // A radius of 0 means that no arc was found; the tool rule then uses its factor for sides
  // without arcs. The face is 60 x 20 mm, hence a shortest side of 2.0.
  EXPECT_EQ(side_r, 0.0);
  EXPECT_NEAR(side_len, 2.0, 1e-9);
}

// ---- Floor finishing ------------------------------------------------------------------------------------------

struct FloorRuleCase {
  // The two limits come in different units: the gap in centimetres, the part's smallest size in
  // millimetres.
  const char* what;
  double gap_cm;
  double part_min_mm;
  std::string expected;
};

void PrintTo(const FloorRuleCase& c, std::ostream* os) { *os << c.what; }

class FloorToolRule : public ::testing::TestWithParam<FloorRuleCase> {};

// Mills of 3, 6, 10 and 12 mm.
TEST_P(FloorToolRule, LargestBelowTheGapAndWithinTheParty) {
  const FloorRuleCase& c = GetParam();
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10, 12});
  auto floors = finish_test::island_floors();
  ASSERT_EQ(floors.size(), 1u);
  // Overwrites the gap of the fixture's floor, so the row alone decides which mills fit.
  floors[0].critical_gap = c.gap_cm;
  // No user choices are passed, which leaves the tool to the rule.
  auto result = finish::_finish_build_floor_pocket2d_op(shop.core(), shop.setup(), floors, c.part_min_mm);
  EXPECT_TRUE(result.created);
  EXPECT_EQ(result.tool_name, c.expected);
  EXPECT_EQ(result.count, 1);
  ASSERT_EQ(shop.ops().size(), 1u);
  EXPECT_EQ(shop.ops()[0].tool, c.expected);
}

// A part of 100 allows 20 mm, so every mill passes and the gap decides: 1.0 cm allows less than 9
// mm, which stops the 10 mm mill and leaves 6. A part of 50 allows exactly 10 mm, which still
// passes. A limit of 0 lets no mill through, and the smallest one is the fallback.
INSTANTIATE_TEST_SUITE_P(Cases, FloorToolRule,
                         ::testing::Values(FloorRuleCase{"no gap measured: the part alone", 99999.0, 100, "D12.0mm"},
                                           FloorRuleCase{"below 0.9 x the gap", 1.0, 100, "D6.0mm"},
                                           FloorRuleCase{"at most 0.2 x the part, equal passes", 99999.0, 50,
                                                         "D10.0mm"},
                                           FloorRuleCase{"a gap of 0: the smallest", 0.0, 100, "D3.0mm"},
                                           FloorRuleCase{"a part of 0: the smallest", 99999.0, 0, "D3.0mm"}));

struct FloorChoiceCase {
  const char* what;
  json custom_tools;
  std::vector<std::string> expected;  // tools of the two floors with a face
};

void PrintTo(const FloorChoiceCase& c, std::ostream* os) { *os << c.what; }

class FloorChoices : public ::testing::TestWithParam<FloorChoiceCase> {};

// Three records, the first without a face: the user's rows stay with their floors.
TEST_P(FloorChoices, ChoiceNBelongsToFloorN) {
  const FloorChoiceCase& c = GetParam();
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10, 12});
  auto floor = finish_test::island_floors().at(0);
  // A record without a face produces no operation but still takes up row 0, so skipping it must
  // not shift the rows of the floors behind it.
  core::rough::IslandFloor faceless;
  std::vector<core::rough::IslandFloor> floors{faceless, floor, floor};
  // The choices go through the JSON reader first, so these cases cover its handling of index,
  // position and absent fields as well as the builder.
  auto result = finish::_finish_build_floor_pocket2d_op(shop.core(), shop.setup(), floors, 100,
                                                        core::json_io::z_tool_choices_from_json(c.custom_tools));
  std::vector<std::string> tools;
  for (const auto& op : shop.ops()) tools.push_back(op.tool);
  EXPECT_EQ(tools, c.expected);
  EXPECT_EQ(result.count, 2);
}

// In the first case D3.0mm belongs to the faceless row and therefore appears nowhere. In the
// second the only row stands at position 0 but names index 2, so the last floor gets it; both
// floors share one height, so z_mm could not tell them apart. Floors left to the rule get 12 mm.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloorChoices,
    ::testing::Values(
        FloorChoiceCase{
            "by position, the faceless record keeps its row",
            json::parse(R"([{"z_mm": 20, "tool": "D3.0mm"}, {"z_mm": 20, "tool": "D6.0mm"}, {"tool": ""}])"),
            {"D6.0mm", "D12.0mm"}},
        FloorChoiceCase{"by the row's index when the dialog gives one",
                        json::parse(R"([{"index": 2, "z_mm": 20, "tool": "D3.0mm"}])"),
                        {"D12.0mm", "D3.0mm"}},
        FloorChoiceCase{"a chosen tool larger than the gap is still used",
                        json::parse(R"([{"index": 1, "tool": "D12.0mm"}, {"index": 2, "tool": "D12.0mm"}])"),
                        {"D12.0mm", "D12.0mm"}},
        FloorChoiceCase{"a name the library lacks, or a short list: the rule",
                        json::parse(R"([{}, {"tool": "D99.0mm"}])"),
                        {"D12.0mm", "D12.0mm"}}));

TEST(FloorFinish, DistinctToolNamesAndTheDefaultResult) {
  Shop shop(finish_test::pocket_with_island().build());
  finish_test::use_library(shop, {3, 6, 10, 12});
  auto floor = finish_test::island_floors().at(0);
  auto narrow = floor;
  // A gap of 0.5 cm allows less than 4.5 mm, so only the 3 mm mill fits.
  narrow.critical_gap = 0.5;
  auto result = finish::_finish_build_floor_pocket2d_op(shop.core(), shop.setup(), {floor, floor, narrow}, 100);
  EXPECT_TRUE(result.created);
  EXPECT_EQ(result.count, 3);
  // Two floors use the 12 mm mill, yet its name is listed once; names follow the order of first
  // use.
  EXPECT_EQ(result.tool_name, "D12.0mm, D3.0mm");

  auto none = finish::_finish_build_floor_pocket2d_op(shop.core(), shop.setup(), {}, 100);
  EXPECT_FALSE(none.created);
  EXPECT_EQ(none.tool_name, "N/A");
  EXPECT_FALSE(none.count);
  finish_test::use_library(shop, {}, "empty.json");
  auto no_mills = finish::_finish_build_floor_pocket2d_op(shop.core(), shop.setup(), {floor}, 100);
  EXPECT_FALSE(no_mills.created);
  EXPECT_EQ(no_mills.tool_name, "N/A");
  // The three operations are those of the first call: neither the empty floor list nor the empty
  // library added one.
  EXPECT_EQ(shop.ops().size(), 3u);
}

// ---- Profile finishing ----------------------------------------------------------------------------------------

struct ProfileRuleCase {
  // Both sizes are in millimetres here, unlike the island rows. An empty custom value means that
  // the user chose nothing.
  const char* what;
  double min_r_mm, part_min_mm;
  std::optional<std::string> custom;
  std::string expected;
};

void PrintTo(const ProfileRuleCase& c, std::ostream* os) { *os << c.what; }

class ProfileToolRule : public ::testing::TestWithParam<ProfileRuleCase> {};

// Mills of 6.0, 6.4, 3 and 10 mm.
TEST_P(ProfileToolRule, LargestWithinThePartWhoseRadiusFitsTheCorners) {
  const ProfileRuleCase& c = GetParam();
  Shop shop(support::PartBuilder().box(100, 100, 20).build());
  // The library is unsorted on purpose for the fallback: the smallest mill is third, so taking the
  // first entry would be noticed.
  finish_test::use_library(shop, {6.0, 6.4, 3, 10});
  auto result = finish::_finish_build_profile_op(shop.core(), shop.setup(), c.min_r_mm, c.part_min_mm, c.custom);
  EXPECT_TRUE(result.created);
  EXPECT_EQ(result.tool_name, c.expected);
  // A profile reports no count even when it was created, unlike the floor builder.
  EXPECT_FALSE(result.count);
  ASSERT_EQ(shop.ops().size(), 1u);
  EXPECT_EQ(shop.ops()[0].tool, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileToolRule,
    ::testing::Values(ProfileRuleCase{"radius up to 1.05 x the corner", 3.0, 100, std::nullopt, "D6.0mm"},
                      ProfileRuleCase{"corners of 0.1 mm do not limit", 0.1, 100, std::nullopt, "D10.0mm"},
                      ProfileRuleCase{"no arc: the part alone", 0.0, 31, std::nullopt, "D6.0mm"},
                      ProfileRuleCase{"nothing fits: the smallest", 1.0, 100, std::nullopt, "D3.0mm"},
                      ProfileRuleCase{"the user's tool, whatever its size", 3.0, 100, "D10.0mm", "D10.0mm"},
                      ProfileRuleCase{"a name the library lacks: the rule", 3.0, 100, "D99.0mm", "D6.0mm"}));

TEST(ProfileFinish, ALibraryWithoutFlatEndMillsCreatesNothing) {
  Shop shop(support::PartBuilder().box(100, 100, 20).build());
  finish_test::use_library(shop, {});
  auto result = finish::_finish_build_profile_op(shop.core(), shop.setup(), 0.0, 100);
  EXPECT_FALSE(result.created);
  EXPECT_EQ(result.tool_name, "N/A");
  EXPECT_TRUE(shop.ops().empty());
}

}  // namespace
