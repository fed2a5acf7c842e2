// Threads: tapping below 12 mm or within the tapping limits, thread milling from 12 mm or within its limits,
// the tap and thread mill choices and the pitch expressions.
#include <gtest/gtest.h>

#include <map>

#include "tests/unit/holes/hole_host.h"

using namespace kelvane;

namespace {

using namespace core::holes;
using holes_test::expr;
using holes_test::facesOf;
using holes_test::HoleHost;
using holes_test::namesIn;
using holes_test::operationsIn;
using holes_test::ToolSpec;
using support::PartBuilder;

// One plate with a modelled tapping hole of each thread, in this order.
const std::vector<std::pair<std::string, double>> kThreads = {
    {"M3x0.5", 2.529},    {"M5x0.8", 4.234},   {"M6x1.0", 5.035},   {"M8x1.25", 6.83},   {"M10x1.5", 8.526},
    {"M12x1.75", 10.274}, {"M12x2.0", 10.023}, {"M14x2.0", 12.023}, {"M16x2.0", 14.023}, {"M18x2.5", 15.519},
};

// One through hole per entry of kThreads, in its order and 30 mm apart: hole i sits at x = 15 + 30
// * i, so ten threads give a 300 mm plate with the last hole at 285. One hole per thread is what
// lets the tests below expect one face on each operation.
support::Part threadPlate() {
  PartBuilder b;
  b.box(kThreads.size() * 30.0, 30, 20);
  for (size_t i = 0; i < kThreads.size(); ++i) b.hole({.x = 15 + 30.0 * i, .y = 15, .diameter = kThreads[i].second});
  return b.build();
}

// The diameter and pitch are the thread's nominal ones, not the modelled hole's (M8x1.25 is
// modelled at 6.83 mm but needs an 8 mm tap). The description repeats the designation so a test
// can tell which tap an operation took.
std::vector<ToolSpec> tapsForAll() {
  const std::map<std::string, std::pair<double, double>> nominal = {
      {"M3x0.5", {3, 0.5}},   {"M5x0.8", {5, 0.8}},     {"M6x1.0", {6, 1}},   {"M8x1.25", {8, 1.25}},
      {"M10x1.5", {10, 1.5}}, {"M12x1.75", {12, 1.75}}, {"M12x2.0", {12, 2}}, {"M14x2.0", {14, 2}},
      {"M16x2.0", {16, 2}},   {"M18x2.5", {18, 2.5}}};
  std::vector<ToolSpec> taps;
  for (const auto& [name, np] : nominal)
    taps.push_back({.type = "tap right hand", .dc_mm = np.first, .pitch_mm = np.second, .description = name});
  return taps;
}

// Copies the records whose diameter matched a thread, in the order the host lists them. The part
// must be set up on the host first.
std::vector<HoleRecord> tappedOf(const HoleHost& h) {
  std::vector<HoleRecord> out;
  for (const auto& r : h.holes())
    if (r.is_tapped) out.push_back(r);
  return out;
}

// Both limits are inclusive: a minimum of 6 still taps M6x1.0 and a maximum of 16 still taps
// M16x2.0, while M18x2.5 stays out. Without a maximum the cut-off is strict, so both M12 threads
// are left untapped.
TEST(Tapping, DefaultCutOffAndChosenLimitsDecideWhichThreadsAreTapped) {
  struct Case {
    const char* name;
    std::optional<core::DiameterLimits> limits;
    // Text order puts M10x1.5 before M3x0.5, since '1' sorts before '3'.
    std::vector<std::string> taps;  // in the order made: designation text order
  };
  const std::vector<Case> cases = {
      {"no limits: below 12 mm",
       std::nullopt,
       {"Tap M10x1.5", "Tap M3x0.5", "Tap M5x0.8", "Tap M6x1.0", "Tap M8x1.25"}},
      {"minimum 6 keeps the cut-off",
       core::DiameterLimits{6.0, std::nullopt},
       {"Tap M10x1.5", "Tap M6x1.0", "Tap M8x1.25"}},
      {"maximum 16 replaces the cut-off",
       core::DiameterLimits{std::nullopt, 16.0},
       {"Tap M10x1.5", "Tap M12x1.75", "Tap M12x2.0", "Tap M14x2.0", "Tap M16x2.0", "Tap M3x0.5", "Tap M5x0.8",
        "Tap M6x1.0", "Tap M8x1.25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case keeps the limits and operations of one case out of the next.
    HoleHost h;
    h.setUp(threadPlate());
    h.useTools(tapsForAll());
    // In the first case the key stays unset, which is what selects the default cut-off.
    if (c.limits) h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::TAPPING] = *c.limits;
    auto folder = h.folder("Tapping");
    EXPECT_EQ(_drill_create_tapping_ops(*h.core, tappedOf(h), h.setup(), h.cam(), folder, h.created),
              static_cast<int>(c.taps.size()));
    EXPECT_EQ(namesIn(folder), c.taps);
    for (const auto& op : operationsIn(folder)) {
      // substr(4) drops "Tap " and leaves the designation. M12x1.75 and M12x2.0 share a diameter,
      // so only a match on pitch as well gives each its own tap.
      EXPECT_EQ(op->tool()->description(), op->name().substr(4));  // the tap of that nominal size and pitch
      EXPECT_EQ(expr(op, "cycleType"), "'right-tapping'");
      EXPECT_EQ(expr(op, "bottomHeight_mode"), "'from hole bottom'");
      EXPECT_EQ(facesOf(op, "holeFaces").size(), 1u);
    }
  }
}

// Holes of one thread share an operation: the two 6.83 mm holes become one operation with two
// faces. The 8.526 mm hole is M10x1.5 and finds no tap, so the count returned is 1, not 2.
TEST(Tapping, PitchIsWrittenOnTheOperationAndMissingTapsSkipTheirThread) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(90, 30, 20)
              .hole({.x = 15, .y = 15, .diameter = 6.83})
              .hole({.x = 45, .y = 15, .diameter = 6.83})
              .hole({.x = 75, .y = 15, .diameter = 8.526})
              .build());
  // A 10 mm tap of the wrong pitch does not cut M10x1.5.
  h.useTools({{.type = "tap right hand", .dc_mm = 8, .pitch_mm = 1.25},
              {.type = "tap right hand", .dc_mm = 10, .pitch_mm = 1.25}});
  auto folder = h.folder("Tapping");
  EXPECT_EQ(_drill_create_tapping_ops(*h.core, tappedOf(h), h.setup(), h.cam(), folder, h.created), 1);
  auto ops = operationsIn(folder);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]->name(), "Tap M8x1.25");
  EXPECT_EQ(facesOf(ops[0], "holeFaces").size(), 2u);
  // The pitch is written in centimetres: 1.25 mm becomes 0.125 cm.
  EXPECT_EQ(expr(ops[0], "threadPitch"), "0.125 cm");
  // The skipped thread must leave nothing in the collection of created operations.
  EXPECT_EQ(h.created->count(), 1u);
  EXPECT_EQ(_drill_create_tapping_ops(*h.core, {}, h.setup(), h.cam(), folder, h.created), 0);
}

TEST(ThreadMillChoice, LargestBelowSeventyPercentElseOneThatEntersTheTapDrilledHole) {
  struct Case {
    const char* name;
    std::vector<double> mills_mm;
    double max_pitch_mm;
    // 10 mm is over the preferred 8.4 but still under the 10.2 mm tap drill, so it is taken only
    // when nothing smaller is offered.
    double want_mm;  // 0: none
  };
  // M12x1.75: nominal 12, tap drill 10.2, preferred below 8.4 mm.
  const std::vector<Case> cases = {
      {"6, 8 and 10 mm", {6, 8, 10}, 2.0, 8},
      {"only 10 mm", {10}, 2.0, 10},
      {"only 10.5 mm: too wide for the 10.2 mm tap drill", {10.5}, 2.0, 0},
      {"only 12 mm", {12}, 2.0, 0},
      {"pitch too fine", {8}, 1.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoleHost h;
    h.setUp(PartBuilder().box(20, 20, 10).build());
    std::vector<ToolSpec> tools;
    for (double d : c.mills_mm) tools.push_back({.type = "thread mill", .dc_mm = d, .pitch_mm = c.max_pitch_mm});
    h.useTools(tools);
    auto lib = core::open_tool_library(h.core->_get_tool_library_url());
    // Pitch, nominal diameter and tap drill go in as centimetres, and the chosen diameter comes
    // back in them, hence the factor of 10 below.
    auto choice = _drill_find_best_thread_mill(lib, 0.175, 1.2, 1.02);
    // Where no mill fits, the diameter must be 0 as well as the tool null.
    EXPECT_NEAR(choice.diameter_cm * 10, c.want_mm, 1e-9);
    EXPECT_EQ(choice.tool != nullptr, c.want_mm > 0);
  }
  HoleHost h;
  h.setUp(PartBuilder().box(20, 20, 10).build());
  h.useTools({{.type = "thread mill", .dc_mm = 8}});  // no largest pitch: never a candidate
  EXPECT_FALSE(
      _drill_find_best_thread_mill(core::open_tool_library(h.core->_get_tool_library_url()), 0.175, 1.2, 1.02).tool);
  EXPECT_FALSE(_drill_find_best_thread_mill(nullptr, 0.175, 1.2, 1.02).tool);
}

// Here 12 mm is included, where tapping's default stops short of it, so without limits each thread
// on the plate falls to exactly one of the two. A maximum alone leaves the 12 mm minimum in force;
// a chosen minimum replaces it.
TEST(ThreadMilling, ThreadsFromTwelveMillimetresGetOneOperationEachWithoutHeights) {
  struct Case {
    const char* name;
    std::optional<core::DiameterLimits> limits;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"no limits",
       std::nullopt,
       {"Thread Mill M12x1.75", "Thread Mill M12x2.0", "Thread Mill M14x2.0", "Thread Mill M16x2.0",
        "Thread Mill M18x2.5"}},
      {"maximum 14 keeps the 12 mm minimum",
       core::DiameterLimits{std::nullopt, 14.0},
       {"Thread Mill M12x1.75", "Thread Mill M12x2.0", "Thread Mill M14x2.0"}},
      {"minimum 8",
       core::DiameterLimits{8.0, 12.0},
       {"Thread Mill M10x1.5", "Thread Mill M12x1.75", "Thread Mill M12x2.0", "Thread Mill M8x1.25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoleHost h;
    h.setUp(threadPlate());
    // The 4.5 mm mill is there for the small threads: 8 mm cannot enter the 6.8 mm tap drilled
    // hole of M8x1.25, which the last case includes. A largest pitch of 2.5 mm covers M18x2.5, the
    // coarsest on the plate.
    h.useTools(
        {{.type = "thread mill", .dc_mm = 4.5, .pitch_mm = 2.5}, {.type = "thread mill", .dc_mm = 8, .pitch_mm = 2.5}});
    h.core->ACTIVE_SETTINGS = nlohmann::ordered_json{{"clearance_height_mm", 40.0}, {"retract_height_mm", 5.0}};
    if (c.limits) h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::THREADMILL] = *c.limits;
    auto folder = h.folder("Thread Milling");
    EXPECT_EQ(_drill_create_thread_milling_ops(*h.core, tappedOf(h), h.setup(), h.cam(), folder, h.created),
              static_cast<int>(c.names.size()));
    EXPECT_EQ(namesIn(folder), c.names);
  }
  HoleHost h;
  h.setUp(threadPlate());
  h.useTools({{.type = "thread mill", .dc_mm = 8, .pitch_mm = 2.5}});
  // The heights are set so that their absence from the thread milling operation, checked further
  // down, means something.
  h.core->ACTIVE_SETTINGS = nlohmann::ordered_json{{"clearance_height_mm", 40.0}, {"retract_height_mm", 5.0}};
  auto folder = h.folder("Thread Milling");
  _drill_create_thread_milling_ops(*h.core, tappedOf(h), h.setup(), h.cam(), folder, h.created);
  auto ops = operationsIn(folder);
  // Guards the reads of ops[0] and ops[3]. In text order these are M12x1.75 and M16x2.0.
  ASSERT_GE(ops.size(), 4u);
  const auto& m12 = ops[0];
  EXPECT_EQ(expr(m12, "threadPitch"), "0.175 cm");
  // Equals half of nominal less tap drill: (1.2 - 1.02) / 2 = 0.09 cm. The trailing digits are
  // double rounding and the text is compared exactly, so the same sum done in another order or in
  // millimetres can fail here.
  EXPECT_EQ(expr(m12, "pitchDiameterOffset"), "0.08999999999999997 cm");
  EXPECT_EQ(expr(m12, "threadingHand"), "'right'");
  EXPECT_EQ(expr(m12, "stepover"), "0.5 mm");
  EXPECT_EQ(facesOf(m12, "circularFaces").size(), 1u);
  EXPECT_EQ(expr(ops[3], "pitchDiameterOffset"), "0.10000000000000009 cm");  // M16x2.0
  // The host's own heights stay; a tapping operation of the same run gets the machine's.
  EXPECT_NE(expr(m12, "clearanceHeight_offset"), "40.0 mm");
  // Same host and settings as above, now with taps in the library, so the two kinds of operation
  // differ only in how they treat the heights.
  h.useTools(tapsForAll());
  auto taps = h.folder("Tapping");
  _drill_create_tapping_ops(*h.core, tappedOf(h), h.setup(), h.cam(), taps, h.created);
  ASSERT_FALSE(operationsIn(taps).empty());
  EXPECT_EQ(expr(operationsIn(taps)[0], "clearanceHeight_offset"), "40.0 mm");
}

}  // namespace
