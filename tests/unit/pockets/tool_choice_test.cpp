// Tool rules of the blind and through pockets over bare diameters (cm), and their fallbacks.
#include <gtest/gtest.h>

#include "core/pockets/pockets.h"
#include "core/pockets/through_choice.h"

using namespace kelvane;

namespace {

using core::pockets::select_pocket_tool_index;
using core::pockets::select_through_finish_index;
using core::pockets::select_through_rough_index;

// Checks the tool rules as plain functions over a list of diameters, with no host, part or library
// involved. Each table row holds the inputs and the index expected back; the parameterised tests
// pass them to the blind or through selector and compare after idx() has turned an empty result
// into kNone. Results are positions in the row's list, so reordering its diameters changes the
// expected value.
constexpr int kNone = -1;

// Gives an empty result a value that no real index can have, so one int column in the tables
// covers both outcomes.
int idx(std::optional<size_t> i) { return i ? static_cast<int>(*i) : kNone; }

struct PocketCase {
  const char* what;
  std::vector<double> dias;
  double min_r, min_width;
  const char* op_type;
  int expected;
};

// GoogleTest finds this by argument lookup and prints the row's description instead of its raw
// bytes.
void PrintTo(const PocketCase& c, std::ostream* os) { *os << c.what; }

class PocketToolRule : public testing::TestWithParam<PocketCase> {};

TEST_P(PocketToolRule, ChoosesTheExpectedTool) {
  const auto& c = GetParam();
  EXPECT_EQ(idx(select_pocket_tool_index(c.dias, c.min_r, c.min_width, c.op_type)), c.expected) << c.what;
}

// With width 2.0 the roughing bound is 1.0, so a 1.0 tool is refused and 0.99 is taken. A wall
// radius of 0.3 allows diameters up to 0.6, which keeps 0.6 and drops 0.62; if all are larger, as
// with 1.0 and 0.8, the smallest is used. Roughing has no such fallback here and yields kNone.
INSTANTIATE_TEST_SUITE_P(
    Table, PocketToolRule,
    testing::Values(PocketCase{"roughing bound is strict", {1.0, 0.99}, 0.0, 2.0, "roughing", 1},
                    PocketCase{
                        "roughing takes the largest below half the width", {0.3, 0.8, 0.6}, 0.0, 2.0, "roughing", 1},
                    PocketCase{"roughing ignores corner radii", {0.3, 0.8, 0.6}, 0.1, 2.0, "roughing", 1},
                    PocketCase{"roughing without a fitting tool", {1.0, 1.2}, 0.0, 2.0, "roughing", kNone},
                    PocketCase{"floor band with radii, both ends in", {0.99, 1.2, 1.22}, 0.5, 10.0, "finish_floor", 1},
                    PocketCase{"floor band lower end", {0.99, 1.22}, 0.5, 10.0, "finish_floor", 0},
                    PocketCase{"floor sharp: below the width", {1.0, 0.8, 0.5}, 0.0, 1.0, "finish_floor", 1},
                    PocketCase{"floor sharp: nothing narrower", {1.0, 1.2}, 0.0, 1.0, "finish_floor", kNone},
                    PocketCase{"wall radius limit", {0.6, 0.62}, 0.3, 5.0, "finish_wall", 0},
                    PocketCase{"wall falls back to the smallest", {1.0, 0.8}, 0.3, 5.0, "finish_wall", 1},
                    PocketCase{"wall sharp takes the smallest positive", {1.0, 0.4, 0.6}, 0.0, 5.0, "finish_wall", 1},
                    PocketCase{"equal diameters: first in list", {0.5, 0.5}, 0.0, 2.0, "roughing", 0},
                    PocketCase{"tool without a diameter never fits", {0.0, 0.5}, 0.0, 2.0, "roughing", 1},
                    PocketCase{"unknown op type", {0.5}, 0.0, 2.0, "drilling", kNone},
                    PocketCase{"empty list", {}, 0.0, 2.0, "finish_wall", kNone},
                    PocketCase{"sharp means below 0.001", {0.2, 0.5}, 0.0009, 10.0, "finish_wall", 0},
                    PocketCase{"0.001 is a radius", {0.002, 0.5}, 0.001, 10.0, "finish_wall", 0}));

struct ThroughCase {
  const char* what;
  std::vector<double> dias;
  double value;  // min_width for roughing, min_r for finishing
  bool finishing;
  int expected;
  // Stays last with a default so that most rows can omit it; 10.0 is wider than every mill listed,
  // so it then excludes none.
  double width = 10.0;  // min_width for finishing
};

void PrintTo(const ThroughCase& c, std::ostream* os) { *os << c.what; }

class ThroughToolRule : public testing::TestWithParam<ThroughCase> {};

TEST_P(ThroughToolRule, ChoosesTheExpectedTool) {
  const auto& c = GetParam();
  const auto got =
      c.finishing ? select_through_finish_index(c.dias, c.value, c.width) : select_through_rough_index(c.dias, c.value);
  EXPECT_EQ(idx(got), c.expected) << c.what;
}

// For the same bound of 1.0, through roughing falls back to the smallest tool where blind roughing
// gives none. Sharp finishing has two limits: 3.0 itself is allowed, but the passage width is not,
// so width 1.2 accepts 1.0 and refuses 1.2. A radius of 0.001 still counts as sharp here, hence
// 3.0 is chosen. With radius 0.4 the limit is 0.8, and the width of 0.5 plays no part.
INSTANTIATE_TEST_SUITE_P(
    Table, ThroughToolRule,
    testing::Values(ThroughCase{"roughing below half the width", {0.6, 1.0, 1.2}, 2.0, false, 0},
                    ThroughCase{"roughing falls back to the smallest", {1.2, 1.0}, 2.0, false, 1},
                    ThroughCase{"roughing fallback prefers an unreadable diameter", {1.2, 0.0}, 0.0, false, 1},
                    ThroughCase{"roughing equal diameters: first", {0.5, 0.5}, 2.0, false, 0},
                    ThroughCase{"finishing radius fits the corner", {0.8, 0.9, 0.5}, 0.4, true, 0},
                    ThroughCase{"finishing sharp: at most 3.0 cm", {2.0, 3.0, 4.0}, 0.0, true, 1},
                    ThroughCase{"finishing sharp: a mill over 3.0 cm is none", {4.0}, 0.0, true, kNone},
                    ThroughCase{"finishing sharp: narrower than the passage", {2.0, 1.0, 0.6}, 0.0, true, 1, 1.2},
                    ThroughCase{
                        "finishing sharp: the passage's width is too narrow", {2.0, 1.2}, 0.0, true, kNone, 1.2},
                    ThroughCase{"finishing rounded corners keep the radius rule", {2.0, 0.8}, 0.4, true, 1, 0.5},
                    ThroughCase{"finishing 0.001 follows the sharp rule", {2.0, 3.0}, 0.001, true, 1},
                    ThroughCase{"empty list", {}, 1.0, true, kNone}));

}  // namespace
