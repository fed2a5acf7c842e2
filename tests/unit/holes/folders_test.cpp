// Hole folders found again by name and drill choice from a library.
#include <gtest/gtest.h>

#include "tests/unit/holes/hole_host.h"

using namespace kelvane;

namespace {

using core::holes::_drill_find_best_drill;
using core::holes::_hole_get_folder;
using holes_test::HoleHost;
using support::PartBuilder;

// Looks at the direct children of the setup and does not descend into folders. The strategy test
// keeps out an operation that merely has the name; each match adds 1.
size_t foldersNamed(const host::Ptr<host::Setup>& setup, const std::string& name) {
  size_t n = 0;
  auto ops = setup->operations();
  for (size_t i = 0; i < ops->count(); ++i) n += ops->item(i)->strategy() == "folder" && ops->item(i)->name() == name;
  return n;
}

TEST(HoleFolders, ANameIsFoundAgainAndCleanedOnce) {
  HoleHost h;
  h.setUp(PartBuilder().box(40, 30, 10).build());
  auto first = _hole_get_folder(h.setup(), "Drilling - Normal Holes");
  auto second = _hole_get_folder(h.setup(), "Drilling - Normal Holes");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // When no folder can be made, the setup's own operations come back, and two such results would
  // also be equal. This rules that out.
  EXPECT_NE(first, h.setup()->operations());
  EXPECT_EQ(foldersNamed(h.setup(), "Drilling - Normal Holes"), 1u);

  // Pairs of the name asked for and the name the folder ends up with: brackets and the degree sign
  // are dropped, a colon becomes a hyphen.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Center Drill (Spot)", "Center Drill Spot"}, {"Step: 2", "Step- 2"}, {"Chamfer 45°", "Chamfer 45"}};
  for (const auto& [asked, stored] : names) {
    SCOPED_TRACE(asked);
    auto ops = _hole_get_folder(h.setup(), asked);
    EXPECT_EQ(foldersNamed(h.setup(), stored), 1u);
    // The second lookup must clean the name before comparing. Searching for the raw "Step: 2"
    // would miss the stored "Step- 2" and make another folder.
    EXPECT_EQ(_hole_get_folder(h.setup(), asked), ops);
  }
}

// Sets up one folder that must be reused and two lookalikes that must not be, then asks for each
// name.
TEST(HoleFolders, OnlyTopLevelFoldersOfThatNameAreReused) {
  HoleHost h;
  h.setUp(PartBuilder().box(40, 30, 10).build());
  auto top = h.setup()->operations();
  // A folder the user made, an operation that merely has the name, and a folder nested elsewhere.
  auto userInput = top->createInput("folder");
  userInput->setDisplayName("Chamfer");
  auto userFolder = host::cast<host::CAMFolder>(top->add(userInput));
  ASSERT_TRUE(userFolder);
  auto op = top->createInput("drill");
  op->setDisplayName("Tapping");
  top->add(op);
  auto outer = top->createInput("folder");
  outer->setDisplayName("Outer");
  auto outerFolder = host::cast<host::CAMFolder>(top->add(outer));
  auto inner = outerFolder->operations()->createInput("folder");
  inner->setDisplayName("Thread Milling");
  outerFolder->operations()->add(inner);

  EXPECT_EQ(_hole_get_folder(h.setup(), "Chamfer"), userFolder->operations());
  // Getting the top-level list here would mean the folder was not made and operations would land
  // directly in the setup.
  EXPECT_NE(_hole_get_folder(h.setup(), "Tapping"), top);
  EXPECT_EQ(foldersNamed(h.setup(), "Tapping"), 1u);
  _hole_get_folder(h.setup(), "Thread Milling");
  // The nested folder is not counted, so 1 means a new one was made at the top level. Reusing the
  // nested one would give 0.
  EXPECT_EQ(foldersNamed(h.setup(), "Thread Milling"), 1u);
}

TEST(HoleFolders, AFolderTheHostWillNotMakeSendsOperationsToTheSetup) {
  HoleHost h;
  h.setUp(PartBuilder().box(40, 30, 10).build());
  // Refuses by strategy, so adding a folder fails while other operations are still accepted.
  h.cam()->setAddRefusal([](const host::OperationInput& in) { return in.strategy() == "folder"; });
  EXPECT_EQ(_hole_get_folder(h.setup(), "Tapping"), h.setup()->operations());
  // Without a setup there is no list to fall back on, so the result is null.
  EXPECT_EQ(_hole_get_folder(nullptr, "Tapping"), nullptr);
}

TEST(DrillChoice, ExactDrillElseTheLargestNotAboveTheLimit) {
  HoleHost h;
  h.setUp(PartBuilder().box(40, 30, 10).build());
  // Order matters: the two 6.5 mm drills differ only in description, which shows which of them was
  // picked. The 6.8 mm spot drill sits first to tempt a search that ignores the type.
  h.useTools({{.type = "spot drill", .dc_mm = 6.8},
              {.type = "drill", .dc_mm = 6.0},
              {.type = "drill", .dc_mm = 6.5, .description = "first 6.5"},
              {.type = "drill", .dc_mm = 7.0},
              {.type = "drill", .dc_mm = 6.5, .description = "second 6.5"}});
  auto lib = core::open_tool_library(h.core->_get_tool_library_url());
  ASSERT_TRUE(lib);
  struct Case {
    double target_cm;
    // Without a value the target itself is the limit; with one, a drill above the target may be
    // chosen up to it.
    std::optional<double> max_cm;
    double want_cm;  // 0: no drill
    std::string description;
  };
  // Tools are given in millimetres and choices in centimetres. For 0.68 the largest drill not
  // above it is 0.65, but a limit of 0.71 lets 0.7 in. For 0.55 even the smallest drill, 0.6, is
  // too large. The 7 mm drill has no description of its own, so useTools builds one from type and
  // diameter with six decimals.
  const std::vector<Case> cases = {
      {0.65, std::nullopt, 0.65, "first 6.5"},  // exact, and the first of two equal drills
      {0.7, std::nullopt, 0.7, "drill 7.000000"},
      {0.68, std::nullopt, 0.65, "first 6.5"},  // no 6.8 drill: the spot drill is not a drill
      {0.68, 0.71, 0.7, "drill 7.000000"},
      {0.55, std::nullopt, 0.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target_cm);
    auto choice = _drill_find_best_drill(lib, c.target_cm, c.max_cm);
    EXPECT_DOUBLE_EQ(choice.diameter_cm, c.want_cm);
    // Tool and diameter must agree: a null tool goes with 0. It asserts because the description is
    // read from the tool next.
    ASSERT_EQ(choice.tool != nullptr, c.want_cm > 0);
    if (choice.tool) {
      EXPECT_EQ(choice.tool->description(), c.description);
    }
  }
  // A null library gives the same empty choice as a library without a fitting drill.
  auto none = _drill_find_best_drill(nullptr, 0.65);
  EXPECT_FALSE(none.tool);
  EXPECT_EQ(none.diameter_cm, 0.0);
}

}  // namespace
