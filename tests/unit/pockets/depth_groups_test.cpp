// Depth groups of the blind-pocket builder: keys rounded to 4 decimals of height (cm) and 2 of depth (mm),
// closed and open apart, highest group first.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/pockets/scan_fixture.h"
#include "tests/unit/pockets/shop_fixture.h"

using namespace kelvane;

namespace {

using pockets_test::Shop;
using Names = std::vector<std::string>;

struct Floor {
  double z_level, depth;
  bool closed = true;
};

struct GroupCase {
  const char* what;
  std::vector<Floor> floors;
  // Name and top height offset of each operation, in order. The offset is the rounded depth in mm over 10 in
  // its shortest exact text, so 12.35 mm reads 1.2349999999999999 cm.
  Names expected;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class DepthGroups : public testing::TestWithParam<GroupCase> {};

TEST_P(DepthGroups, FormAndOrderTheGroups) {
  Shop shop(support::PartBuilder()
                .box(100, 100, 30)
                .pocket({.x = 50, .y = 50, .width = 40, .length = 40, .depth = 10})
                .build());
  const auto found = pockets_test::blind_pockets(shop.part());
  ASSERT_EQ(found.size(), 1u);
  // One real floor face carries every record: only the keys differ.
  std::vector<core::pockets::PocketCandidate> candidates;
  for (const auto& f : GetParam().floors) candidates.push_back({found[0].face, f.depth, f.z_level, f.closed});
  const bool any_closed =
      std::any_of(GetParam().floors.begin(), GetParam().floors.end(), [](const Floor& f) { return f.closed; });
  const int made = core::pockets::_pocket_build_ops(shop.core(), shop.setup(), candidates, shop.user_interface(),
                                                    any_closed ? "rough" : "finish");
  Names got;
  for (const auto& o : shop.ops()) got.push_back(o.name + " " + o.expr("topHeight_offset"));
  EXPECT_EQ(got, GetParam().expected);
  EXPECT_EQ(made, static_cast<int>(got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DepthGroups,
    testing::Values(
        GroupCase{"heights equal to 4 decimals", {{2.49996, 1.0}, {2.50004, 1.0}}, {"Closed Pocket Rough 1.0 cm"}},
        GroupCase{"heights apart at the 4th decimal",
                  {{2.50004, 1.0}, {2.50006, 1.0}},
                  {"Closed Pocket Rough 1.0 cm", "Closed Pocket Rough 1.0 cm"}},
        GroupCase{
            "depths equal to 2 decimals of mm", {{2.0, 1.2344}, {2.0, 1.23449}}, {"Closed Pocket Rough 1.234 cm"}},
        GroupCase{"depths apart at 2 decimals of mm",
                  {{2.0, 1.23449}, {2.0, 1.23451}},
                  {"Closed Pocket Rough 1.234 cm", "Closed Pocket Rough 1.2349999999999999 cm"}},
        GroupCase{"higher group first",
                  {{1.0, 0.5}, {2.0, 1.5}},
                  {"Closed Pocket Rough 1.5 cm", "Closed Pocket Rough 0.5 cm"}},
        GroupCase{"equal heights keep their first appearance",
                  {{2.0, 0.5}, {2.0, 1.5}, {2.0, 0.5}},
                  {"Closed Pocket Rough 0.5 cm", "Closed Pocket Rough 1.5 cm"}},
        GroupCase{"open floors have no roughing here",
                  {{2.0, 0.5, false}},
                  {"Open Pocket Floor Finish 0.5 cm", "Open Pocket Wall Finish 0.5 cm"}}));

}  // namespace
