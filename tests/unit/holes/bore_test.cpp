// Bore milling: the diameter limits with their tolerance, grouping by tenths, tools chosen by ratio, roughing
// passes under the stepover ceiling, and no boring with a mill that does not fit the hole.
#include <gtest/gtest.h>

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

// Keeps the order given and checks no value, so a test can also put a zero or negative diameter
// into the library.
std::vector<ToolSpec> mills(const std::vector<double>& mm) {
  std::vector<ToolSpec> out;
  for (double d : mm) out.push_back({.type = "flat end mill", .dc_mm = d, .flutes = 3});
  return out;
}

TEST(BoreMilling, RoughingPassesFollowTheStepoverCeiling) {
  // The four rows cover roughing that needs several passes and roughing that leaves the pass
  // parameters alone.
  struct Case {
    double hole_mm;
    std::vector<double> mills_mm;
    std::string rough, finish;
    std::string passes, stepovers, stepover;  // "<none>": left at the host's default
  };
  // The expected numbers agree with steps of half the mill's diameter. T20 in a 100 mm hole leaves
  // (100 - 20) / 2 = 40 mm of radius, four steps of 10 mm; T10 in 36 mm leaves 13 mm, which rounds
  // up to three steps of 5 mm. T32 in 50 mm leaves 9 mm and T13 in 20 mm leaves 3.5 mm, both under
  // half the mill, so the multiple-pass parameters are expected untouched.
  const std::vector<Case> cases = {
      {100, {10, 20}, "Bore Rough ⌀100.0mm (T20.0)", "Bore Finish ⌀100.0mm (T10.0)", "true", "4", "10 mm"},
      {36, {10}, "Bore Rough ⌀36.0mm (T10.0)", "Bore Finish ⌀36.0mm (T10.0)", "true", "3", "5 mm"},
      {50, {6, 10, 20, 32}, "Bore Rough ⌀50.0mm (T32.0)", "Bore Finish ⌀50.0mm (T20.0)", "", "", ""},
      {20, {6, 10, 13, 11}, "Bore Rough ⌀20.0mm (T13.0)", "Bore Finish ⌀20.0mm (T10.0)", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hole_mm);
    HoleHost h;
    // The box grows with the hole and leaves 20 mm of material around it, so the hole stays closed
    // at every size in the table.
    h.setUp(PartBuilder()
                .box(c.hole_mm + 40, c.hole_mm + 40, 20)
                .hole({.x = c.hole_mm / 2 + 20, .y = c.hole_mm / 2 + 20, .diameter = c.hole_mm})
                .build());
    std::vector<ToolSpec> tools;
    for (double d : c.mills_mm) tools.push_back(mills({d}).front());
    h.useTools(tools);
    auto folder = h.folder("Bore Milling");
    EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created), 2);
    // A hard assertion, because the roughing and finishing operations are taken by index right
    // after it.
    ASSERT_EQ(namesIn(folder), (std::vector<std::string>{c.rough, c.finish}));
    auto ops = operationsIn(folder);
    const auto& rough = ops[0];
    const auto& finish = ops[1];
    // A fresh bore input that no builder has touched supplies the host's own values, so the
    // defaults need not be written out in the table.
    const auto defaults = h.setup()->operations()->createInput("bore")->parameters();
    auto orDefault = [&](const std::string& want, const std::string& name) {
      return want.empty() ? defaults->itemByName(name)->expression() : want;
    };
    EXPECT_EQ(expr(rough, "doMultiplePasses"), orDefault(c.passes, "doMultiplePasses"));
    EXPECT_EQ(expr(rough, "numberOfStepovers"), orDefault(c.stepovers, "numberOfStepovers"));
    EXPECT_EQ(expr(rough, "stepover"), orDefault(c.stepover, "stepover"));
    // Roughing leaves 0.2 mm on the wall, and the finishing pass takes it because its own stock to
    // leave is switched off.
    EXPECT_EQ(expr(rough, "stockToLeave"), "0.2 mm");
    EXPECT_EQ(expr(rough, "useStockToLeave"), "true");
    EXPECT_EQ(expr(finish, "useStockToLeave"), "false");
    EXPECT_EQ(expr(finish, "plungeAngle"), "4 deg");
    for (const auto& op : ops) {
      EXPECT_EQ(expr(op, "holeMode"), "'selection-faces'");
      EXPECT_EQ(expr(op, "topHeight_mode"), "'from hole top'");
      EXPECT_EQ(expr(op, "bottomHeight_mode"), "'from hole bottom'");
      EXPECT_EQ(facesOf(op, "circularFaces").size(), 1u);
    }
  }
}

// The hole sizes sit just on either side of a limit or a rounding step, so a change of tolerance
// or grouping shows up as a different list of names.
TEST(BoreMilling, LimitsWidenedByFiveHundredthsAndGroupsByTenths) {
  struct Case {
    const char* name;
    std::optional<core::DiameterLimits> limits;
    std::vector<std::string> groups;  // the rough names, ascending
  };
  // The default minimum of 15 admits from 14.95 mm: 14.96 is in and 14.94 is out. A maximum of 30
  // ends at 30.05 and drops 30.06, while the default minimum still holds beside it. Tenths put
  // 19.96 and 20.04 into the 20.0 group and 20.06 into 20.1. The 9.96 mm hole is too small for the
  // 10 mm mill, so it gets T6.
  const std::vector<Case> cases = {
      {"default minimum 15",
       std::nullopt,
       {"Bore Rough ⌀15.0mm (T10.0)", "Bore Rough ⌀20.0mm (T10.0)", "Bore Rough ⌀20.1mm (T10.0)",
        "Bore Rough ⌀30.1mm (T10.0)"}},
      {"minimum 10",
       core::DiameterLimits{10.0, std::nullopt},
       {"Bore Rough ⌀10.0mm (T6.0)", "Bore Rough ⌀14.9mm (T10.0)", "Bore Rough ⌀15.0mm (T10.0)",
        "Bore Rough ⌀20.0mm (T10.0)", "Bore Rough ⌀20.1mm (T10.0)", "Bore Rough ⌀30.1mm (T10.0)"}},
      {"maximum 30 alone",
       core::DiameterLimits{std::nullopt, 30.0},
       {"Bore Rough ⌀15.0mm (T10.0)", "Bore Rough ⌀20.0mm (T10.0)", "Bore Rough ⌀20.1mm (T10.0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoleHost h;
    h.setUp(PartBuilder()
                .box(220, 50, 20)
                .hole({.x = 20, .y = 25, .diameter = 9.96})
                .hole({.x = 45, .y = 25, .diameter = 14.94})
                .hole({.x = 70, .y = 25, .diameter = 14.96})
                .hole({.x = 100, .y = 25, .diameter = 20.04})
                .hole({.x = 130, .y = 25, .diameter = 19.96})
                .hole({.x = 160, .y = 25, .diameter = 20.06})
                .hole({.x = 195, .y = 25, .diameter = 30.06})
                .build());
    h.useTools(mills({6, 10}));
    // Without limits in the case no entry is written, which leaves the builder on its default
    // minimum.
    if (c.limits) h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::BORE] = *c.limits;
    auto folder = h.folder("Bore Milling");
    // Each group makes one roughing and one finishing operation, so four groups count as eight.
    EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created),
              static_cast<int>(2 * c.groups.size()));
    // One roughing name stands for each group, and comparing them in folder order also checks that
    // the groups ascend.
    std::vector<std::string> roughs;
    for (const auto& op : operationsIn(folder))
      if (op->name().rfind("Bore Rough", 0) == 0) roughs.push_back(op->name());
    EXPECT_EQ(roughs, c.groups);
    // The 19.96 and 20.04 mm holes share one operation, hence two faces under a single name.
    for (const auto& op : operationsIn(folder))
      if (op->name().rfind("Bore Rough ⌀20.0mm", 0) == 0) {
        EXPECT_EQ(facesOf(op, "circularFaces").size(), 2u);
      }
  }
}

TEST(BoreMilling, AMillNotSmallerThanTheHoleBoresNothing) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(60, 60, 20)
              .hole({.x = 20, .y = 30, .diameter = 16})
              .hole({.x = 42, .y = 30, .diameter = 25})
              .build());
  h.useTools(mills({20}));  // too big for the 16 mm hole; 20 < 25 roughs the other
  auto folder = h.folder("Bore Milling");
  EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created), 2);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Bore Rough ⌀25.0mm (T20.0)", "Bore Finish ⌀25.0mm (T20.0)"}));
  EXPECT_EQ(h.created->count(), 2u);
  // The preview's tool suggestion still names the smallest mill.
  auto lib = core::open_tool_library(h.core->_get_tool_library_url());
  // The target is 1.6 * 0.7 = 1.12 cm, and the only mill, at 2.0 cm, is returned although it
  // exceeds it. A result from this function therefore does not show that the mill fits the hole.
  EXPECT_DOUBLE_EQ(_bore_find_best_endmill(lib, 1.6 * 0.7).diameter_cm, 2.0);
}

TEST(BoreMilling, AMillWithoutAPositiveDiameterIsNoCandidate) {
  struct Case {
    std::vector<double> mills_mm;
    std::vector<std::string> names;
  };
  // In the first two rows the unusable mill must not step in once the 40 mm one is ruled out. In
  // the third it must not disturb the choice of the 10 mm mill for both passes.
  const Case cases[] = {
      {{0, 40}, {}},  // the 40 mm mill does not fit the 30 mm bore, and nothing else may bore it
      {{-5, 40}, {}},
      {{0, 10}, {"Bore Rough ⌀30.0mm (T10.0)", "Bore Finish ⌀30.0mm (T10.0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.mills_mm));
    HoleHost h;
    h.setUp(PartBuilder().box(60, 60, 20).hole({.x = 30, .y = 30, .diameter = 30}).build());
    h.useTools(mills(c.mills_mm));
    auto folder = h.folder("Bore Milling");
    EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created),
              static_cast<int>(c.names.size()));
    EXPECT_EQ(namesIn(folder), c.names);
    auto lib = core::open_tool_library(h.core->_get_tool_library_url());
    // The target here is 3.0 * 0.7 = 2.1 cm. With only the 40 mm mill usable the fallback has to
    // name that one, not the zero or negative entry that is smaller still.
    EXPECT_GT(_bore_find_best_endmill(lib, 3.0 * 0.7).diameter_cm, 0.0);
  }
}

TEST(BoreMilling, NoLibraryOrNoMillsMakeNothing) {
  HoleHost h;
  h.setUp(PartBuilder().box(60, 60, 20).hole({.x = 30, .y = 30, .diameter = 30}).build());
  auto folder = h.folder("Bore Milling");
  h.core->ACTIVE_TOOL_LIB_PATH = "missing.json";
  EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created), 0);
  h.useTools({{.type = "drill", .dc_mm = 10}});
  EXPECT_EQ(_bore_create_milling_ops(*h.core, h.boreSegments(), h.setup(), folder, h.created), 0);
  EXPECT_EQ(_bore_create_milling_ops(*h.core, {}, h.setup(), folder, h.created), 0);
  // All three calls were given the same folder, so this one count covers them together.
  EXPECT_EQ(folder->count(), 0u);
}

}  // namespace
