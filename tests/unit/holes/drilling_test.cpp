// The drilling family: centre drilling, drilling per segment diameter, pre-drilling of large holes and tap
// drilling of threaded holes, with their names, tools, limits and the parameters of the drill recipe.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "tests/unit/holes/hole_host.h"

using namespace kelvane;

namespace {

using namespace core::holes;
using holes_test::expr;
using holes_test::facesOf;
using holes_test::HoleHost;
using holes_test::namesIn;
using holes_test::operationsIn;
using holes_test::toolDiameterMm;
using support::PartBuilder;

// Drills of the given diameters, in the order given and with no length set.
std::vector<holes_test::ToolSpec> drills(std::initializer_list<double> mm) {
  std::vector<holes_test::ToolSpec> out;
  for (double d : mm) out.push_back({.type = "drill", .dc_mm = d});
  return out;
}

// Keeps the holes not read as threaded, in their order, so that a drilling test leaves out those
// meant for tap drilling.
std::vector<HoleRecord> untapped(const std::vector<HoleRecord>& all) {
  std::vector<HoleRecord> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out), [](const HoleRecord& r) { return !r.is_tapped; });
  return out;
}

TEST(Drilling, SegmentsGroupByDiameterAndWhetherThePointRunsThrough) {
  HoleHost h;
  // An 8.5 mm counterbore over a 4 mm hole (its 8.5 wall is not the lowest), a plain 8.5 mm through hole and a
  // blind one with a drill point; a flat-bottomed 8.5 mm hole stops the point like the counterbore's step.
  h.setUp(PartBuilder()
              .box(100, 40, 20)
              .counterbore({.x = 20, .y = 20, .diameter = 4, .boreDiameter = 8.5, .boreDepth = 6})
              .hole({.x = 50, .y = 20, .diameter = 8.5})
              .hole({.x = 65, .y = 20, .diameter = 8.5, .depth = 10, .pointAngle = 118})
              .hole({.x = 80, .y = 20, .diameter = 8.5, .depth = 10})
              .build());
  // The 8 mm drill is a decoy: 8.5 mm is available, and the expected names carry no "(Tool ...)"
  // suffix, which marks a drill of another size.
  h.useTools(drills({4, 8, 8.5}));
  auto folder = h.folder("Drilling - Normal Holes");
  EXPECT_EQ(_drill_create_drilling_ops(*h.core, untapped(h.holes()), h.setup(), h.cam(), folder, h.created), 3);
  auto ops = operationsIn(folder);
  // The same name appears twice because one diameter splits by what lies under the wall; the group
  // whose point must stop comes before the one that may run through. The assertion is hard since
  // the operations are indexed below.
  ASSERT_EQ(namesIn(folder), (std::vector<std::string>{"Drill ⌀4.00mm", "Drill ⌀8.50mm", "Drill ⌀8.50mm"}));
  EXPECT_EQ(expr(ops[0], "drillTipThroughBottom"), "true");
  EXPECT_EQ(expr(ops[1], "drillTipThroughBottom"), "false");
  EXPECT_EQ(facesOf(ops[1], "holeFaces").size(), 2u);  // the counterbore and the flat-bottomed hole
  EXPECT_EQ(expr(ops[2], "drillTipThroughBottom"), "true");
  EXPECT_EQ(facesOf(ops[2], "holeFaces").size(), 2u);  // the through hole and the pointed one
  for (const auto& op : ops) {
    EXPECT_EQ(expr(op, "cycleType"), "'deep-drilling'");
    EXPECT_EQ(expr(op, "holeMode"), "'selection-faces'");
    EXPECT_EQ(expr(op, "autoMergeHoleSegments"), "true");
    EXPECT_EQ(expr(op, "bottomHeight_mode"), "'from hole bottom'");
  }
  EXPECT_EQ(h.created->count(), 3u);
}

// Where the host's drilling cycle takes the drill's point: below the lowest wall only where nothing is there.
TEST(Drilling, ThePointRunsBelowOnlyWhereTheHoleOpensOrEndsInACone) {
  // Every case is one hole in a 20 mm thick box, drilled on its own host and then judged twice: by
  // the parameter the builder sets and by the depth the simulated toolpath reaches.
  struct Case {
    const char* what;
    support::Hole hole;
    bool through;                    // drillTipThroughBottom
    double wall_bottom_mm;           // setup Z of the lowest wall's bottom (the part's top at 0)
    std::optional<double> floor_mm;  // the modelled floor nothing may cut below; none for a through hole
  };
  // 118 degrees: the point's cone below the wall.
  const double point_mm = 5.0 / std::tan(59.0 * 3.14159265358979323846 / 180.0);
  const Case cases[] = {
      {"through", {.x = 30, .y = 30, .diameter = 10}, true, -20, std::nullopt},
      {"blind with a drill point",
       {.x = 30, .y = 30, .diameter = 10, .depth = 8, .pointAngle = 118},
       true,
       -8,
       -8 - point_mm},
      {"blind with a flat bottom", {.x = 30, .y = 30, .diameter = 10, .depth = 8}, false, -8, -8},
      {"a round pocket read as a hole", {.x = 30, .y = 30, .diameter = 40, .depth = 6}, false, -6, -6},
      // A wall written as faces stacked along the axis is judged by where its lowest face ends.
      {"through, the wall in two stacked faces",
       {.x = 30, .y = 30, .diameter = 10, .splitAt = {10}},
       true,
       -20,
       std::nullopt},
      {"through, the wall in three stacked faces",
       {.x = 30, .y = 30, .diameter = 10, .splitAt = {6, 15}},
       true,
       -20,
       std::nullopt},
      {"blind with a flat bottom, the wall in two stacked faces",
       {.x = 30, .y = 30, .diameter = 10, .depth = 8, .splitAt = {16}},
       false,
       -8,
       -8},
      {"blind with a drill point, the wall in two stacked faces",
       {.x = 30, .y = 30, .diameter = 10, .depth = 8, .pointAngle = 118, .splitAt = {16}},
       true,
       -8,
       -8 - point_mm},
      {"blind, the wall split in halves and stacked",
       {.x = 30, .y = 30, .diameter = 10, .depth = 8, .splitWall = true, .splitAt = {16}},
       false,
       -8,
       -8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HoleHost h;
    // The part is kept in a variable because its cylinder faces are counted again further down.
    const auto part = PartBuilder().box(60, 60, 20).hole(c.hole).build();
    h.setUp(part);
    // The 40 mm pocket has no drill of its own size and has to take a smaller one.
    h.useTools(drills({10, 13}));
    auto folder = h.folder("Drilling - Normal Holes");
    // Stacked or halved walls must still give a single operation, not one per face. The assertion
    // is hard because front() needs an element.
    ASSERT_EQ(_drill_create_drilling_ops(*h.core, untapped(h.holes()), h.setup(), h.cam(), folder, h.created), 1);
    auto op = operationsIn(folder).front();
    EXPECT_EQ(expr(op, "drillTipThroughBottom"), c.through ? "true" : "false");
    // Every face the wall is written as.
    EXPECT_EQ(facesOf(op, "holeFaces").size(), part.facesOfType(host::SurfaceTypes::CylinderSurfaceType).size());
    // Generation finishes while host events are pumped, so the loop has to run to completion
    // before the result is read.
    auto future = h.cam()->generateToolpath(h.created);
    while (!future->isGenerationCompleted()) host::doEvents();
    const auto& result = std::dynamic_pointer_cast<sim::SimOperation>(op)->toolpathResult();
    ASSERT_TRUE(result && result->valid) << op->generationMessage();
    // Z is 0 at the part's top and falls downward. A path that cut nothing would leave 0 here and
    // fail the depth check in either branch.
    double lowest = 0;
    for (const auto& cut : result->cuts)
      for (const auto& p : cut) lowest = std::min(lowest, p.z);
    if (c.through) {
      // The point has to pass the wall's end by more than 1 mm: below -21 for a through hole,
      // below -9 for the pointed one.
      EXPECT_LT(lowest, c.wall_bottom_mm - 1.0);
    } else {
      EXPECT_NEAR(lowest, c.wall_bottom_mm, 1e-6);
    }
    if (c.floor_mm) {
      // For the pointed holes this and the check above close a window: the lowest cut lies under
      // -9 mm but not under about -11.0 mm, the tip of the modelled cone.
      EXPECT_GE(lowest, *c.floor_mm - 1e-6);
    }
  }
}

// Walls written as two faces stacked at mid-depth, as exporters split them: every family whose depth is the
// hole's bottom machines down to the bottom of the lower face, not to the seam.
TEST(HoleFamilies, AWallWrittenAsStackedFacesIsMachinedToItsFullDepth) {
  // Four holes are chosen so that together they call on every family named at the end, all with
  // the seam at mid-thickness. A family that took the upper face's end for the bottom would stop
  // about 10 mm down.
  HoleHost h;
  h.setUp(PartBuilder()
              .box(130, 30, 20)
              .hole({.x = 15, .y = 15, .diameter = 8, .splitAt = {10}})       // drilled
              .hole({.x = 40, .y = 15, .diameter = 5.033, .splitAt = {10}})   // M6: tap drilled and tapped
              .hole({.x = 70, .y = 15, .diameter = 14.021, .splitAt = {10}})  // M16: pre-drilled, thread milled
              .hole({.x = 105, .y = 15, .diameter = 20, .splitAt = {10}})     // pre-drilled and bored
              .build());
  h.useTools({{.type = "drill", .dc_mm = 5},
              {.type = "drill", .dc_mm = 7},
              {.type = "drill", .dc_mm = 8},
              {.type = "drill", .dc_mm = 14},
              {.type = "spot drill", .dc_mm = 30},
              {.type = "tap right hand", .dc_mm = 6, .pitch_mm = 1},
              {.type = "thread mill", .dc_mm = 8, .pitch_mm = 2},
              {.type = "flat end mill", .dc_mm = 12},
              {.type = "flat end mill", .dc_mm = 8}});
  // The whole hole program runs here, not a single builder, so the result holds operations of
  // several families.
  auto created = holes_test::programHoles(h);
  auto future = h.cam()->generateToolpath(created);
  while (!future->isGenerationCompleted()) host::doEvents();

  std::set<std::string> families;
  for (const auto& item : created->items()) {
    auto op = std::dynamic_pointer_cast<sim::SimOperation>(item);
    ASSERT_TRUE(op);
    // Operations with another bottom reference are left out, because their depth does not follow
    // the hole's bottom. Centre drilling is measured from the hole's top, for example, and
    // chamfers by their width.
    if (expr(op, "bottomHeight_mode") != "'from hole bottom'") continue;
    SCOPED_TRACE(op->name());
    const auto& result = op->toolpathResult();
    ASSERT_TRUE(result && result->valid) << op->generationMessage();
    double lowest = 0;
    for (const auto& cut : result->cuts)
      for (const auto& p : cut) lowest = std::min(lowest, p.z);
    // The box is 20 mm thick, so a path that stopped at the seam would show about -10 and fail.
    // Going lower is allowed, since a drill point may run out below.
    EXPECT_LE(lowest, -20 + 1e-6);
    // The first word of the name stands for the family, so "Drill ⌀8.00mm" and "Drill For M6x1.0"
    // both count as "Drill".
    families.insert(op->name().substr(0, op->name().find(' ')));
  }
  // Without this the loop would also pass if a family had made no operation at all or used another
  // bottom reference.
  EXPECT_EQ(families, (std::set<std::string>{"Bore", "Drill", "Pre-Drill", "Tap", "Thread"}));
}

TEST(Drilling, LimitsAreInclusiveAndAMissingDrillSizeTakesTheNextSmaller) {
  struct Case {
    const char* name;
    std::optional<core::DiameterLimits> limits;
    std::vector<std::string> names;
  };
  // The names list what the limits admit, before tools are considered. 5 and 10 mm lie on the
  // bounds and are kept; 10.01 mm is beyond 10 and drops out. Where it is admitted it takes the 10
  // mm drill, and the name then states the tool.
  const std::vector<Case> cases = {
      {"no limits", std::nullopt, {"Drill ⌀2.00mm", "Drill ⌀5.00mm", "Drill ⌀10.00mm", "Drill ⌀10.01mm (Tool 10.00)"}},
      {"5 to 10", core::DiameterLimits{5.0, 10.0}, {"Drill ⌀5.00mm", "Drill ⌀10.00mm"}},
      {"max only", core::DiameterLimits{std::nullopt, 5.0}, {"Drill ⌀2.00mm", "Drill ⌀5.00mm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoleHost h;
    h.setUp(PartBuilder()
                .box(80, 30, 10)
                .hole({.x = 10, .y = 15, .diameter = 2})
                .hole({.x = 25, .y = 15, .diameter = 5})
                .hole({.x = 40, .y = 15, .diameter = 10})
                .hole({.x = 60, .y = 15, .diameter = 10.01})
                .build());
    h.useTools(drills({3, 5, 10}));  // nothing fits 2 mm: that group is skipped
    if (c.limits) h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::DRILLING] = *c.limits;
    auto folder = h.folder("Drilling - Normal Holes");
    auto names = c.names;
    // The smallest drill is 3 mm, so the 2 mm group is expected to vanish wherever the limits
    // admit it. In the case from 5 to 10 there is nothing to erase.
    names.erase(std::remove(names.begin(), names.end(), "Drill ⌀2.00mm"), names.end());
    EXPECT_EQ(_drill_create_drilling_ops(*h.core, h.holes(), h.setup(), h.cam(), folder, h.created),
              static_cast<int>(names.size()));
    EXPECT_EQ(namesIn(folder), names);
  }
}

TEST(Drilling, FailuresEndTheBuilderAndRefusedOperationsAreNotCounted) {
  // Each block builds the part afresh for its own host, so the removed parameter of the first
  // cannot reach the second.
  auto part = [] {
    return PartBuilder()
        .box(60, 30, 10)
        .hole({.x = 15, .y = 15, .diameter = 5})
        .hole({.x = 40, .y = 15, .diameter = 8})
        .build();
  };
  {
    HoleHost h;
    h.setUp(part());
    h.useTools(drills({5, 8}));
    EXPECT_EQ(_drill_create_drilling_ops(*h.core, {}, h.setup(), h.cam(), h.folder("D"), h.created), 0);
    // The drilling recipe needs this parameter. With it gone nothing is made for either diameter,
    // although both drills are present.
    h.cam()->removeStrategyParameter("drill", "autoMergeHoleSegments");
    auto folder = h.folder("D");
    EXPECT_EQ(_drill_create_drilling_ops(*h.core, h.holes(), h.setup(), h.cam(), folder, h.created), 0);
    EXPECT_EQ(folder->count(), 0u);
  }
  {
    HoleHost h;
    h.setUp(part());
    h.useTools(drills({5, 8}));
    // Only the 5 mm operation is turned down. The 8 mm one must still be made, and the refused one
    // may appear neither in the count nor among the created operations.
    h.cam()->setAddRefusal([](const host::OperationInput& in) { return in.displayName() == "Drill ⌀5.00mm"; });
    auto folder = h.folder("D");
    EXPECT_EQ(_drill_create_drilling_ops(*h.core, h.holes(), h.setup(), h.cam(), folder, h.created), 1);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Drill ⌀8.00mm"});
    EXPECT_EQ(h.created->count(), 1u);
  }
}

TEST(CentreDrilling, OneSpotOperationOverEveryFaceWithTheFirstSpotDrill) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(80, 30, 20)
              .hole({.x = 10, .y = 15, .diameter = 3})
              .counterbore({.x = 35, .y = 15, .diameter = 8.5, .boreDiameter = 14})
              .hole({.x = 65, .y = 15, .diameter = 20})
              .build());
  // The 10 mm spot drill comes first in the library and is taken although a smaller one follows:
  // the order decides here, not the size.
  h.useTools({{.type = "spot drill", .dc_mm = 10}, {.type = "spot drill", .dc_mm = 6}});
  h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::DRILLING] = {5.0, 10.0};  // spotting ignores them
  auto folder = h.folder("Drilling - Normal Holes");
  EXPECT_EQ(_drill_create_center_drill_ops(*h.core, h.holes(), folder, "Normal Holes", h.created), 1);
  auto ops = operationsIn(folder);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]->name(), "Center Drill (Normal Holes)");
  EXPECT_DOUBLE_EQ(toolDiameterMm(ops[0]), 10.0);
  // Four faces: one for each plain hole and two for the counterbore. Limits of 5 to 10 mm would
  // have left only the 8.5 mm wall.
  EXPECT_EQ(facesOf(ops[0], "holeFaces").size(), 4u);
  EXPECT_EQ(expr(ops[0], "cycleType"), "'drilling'");
  EXPECT_EQ(expr(ops[0], "bottomHeight_mode"), "'from hole top'");
  // The bottom is set 1 mm under the hole's top, so the spot has the same depth whatever the
  // hole's own depth.
  EXPECT_EQ(expr(ops[0], "bottomHeight_offset"), "-1.0 mm");
  EXPECT_EQ(h.created->count(), 1u);
}

// A hole whose top lies 20 mm under the stock top, on a pocket's floor: a tool whose length below its holder does
// not reach it is passed over as if the library had none; with none left, the operation is listed unmade.
TEST(HoleDepths, ToolsTooShortForTheHolesArePassedOver) {
  HoleHost h;
  // The pocket takes the upper 20 mm of a 40 mm block, and the hole runs from its floor to the
  // underside, so its bottom lies 40 mm below the stock top.
  h.setUp(PartBuilder()
              .box(60, 40, 40)
              .pocket({.x = 30, .y = 20, .width = 30, .length = 20, .depth = 20})
              .hole({.x = 30, .y = 20, .diameter = 5, .from = 20})
              .build());
  struct Case {
    const char* what;
    std::vector<holes_test::ToolSpec> tools;
    const char* builder;
    std::vector<double> tools_mm;  // of the operations made
  };
  // A spot drill has to get 20 mm down to the hole's top and 1 mm further, so 16 mm below the
  // holder fails and 30 is enough. The drill needs 40 mm and its point, about 41.5, which rules
  // out 30 and admits 50.
  const Case cases[] = {
      {"the first spot drill stops 16 mm down: the next",
       {{.type = "spot drill", .dc_mm = 10, .below_holder_mm = 16},
        {.type = "spot drill", .dc_mm = 6, .below_holder_mm = 30}},
       "centre",
       {6}},
      {"no spot drill reaches the hole's top",
       {{.type = "spot drill", .dc_mm = 10, .below_holder_mm = 16}},
       "centre",
       {}},
      // Through 20 mm of floor from 20 mm down, and the point 1.5 mm further: the 5 mm drill stops at 30.
      {"the drill of the size stops short: the largest below it that reaches",
       {{.type = "drill", .dc_mm = 5, .below_holder_mm = 30}, {.type = "drill", .dc_mm = 4.5, .below_holder_mm = 50}},
       "drill",
       {4.5}},
      {"no drill reaches the bottom", {{.type = "drill", .dc_mm = 5, .below_holder_mm = 30}}, "drill", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one host and the list lives on its core, so entries from an earlier case
    // would otherwise be counted again.
    h.core->UNMACHINED.clear();
    // Builder and expected count together give each case its own library file name: centre1,
    // centre0, drill1 and drill0.
    h.useTools(c.tools, std::string(c.builder) + std::to_string(c.tools_mm.size()) + ".json");
    auto folder = h.folder(c.what);
    const int made =
        std::string(c.builder) == "centre"
            ? _drill_create_center_drill_ops(*h.core, h.holes(), folder, "Normal Holes", h.created)
            : _drill_create_drilling_ops(*h.core, untapped(h.holes()), h.setup(), h.cam(), folder, h.created);
    EXPECT_EQ(made, static_cast<int>(c.tools_mm.size()));
    std::vector<double> tools;
    for (const auto& op : operationsIn(folder)) tools.push_back(toolDiameterMm(op));
    EXPECT_EQ(tools, c.tools_mm);
    // A hole group left without a tool adds one entry; a group served by another tool that reaches
    // adds none.
    EXPECT_EQ(h.core->UNMACHINED.size(), c.tools_mm.empty() ? 1u : 0u);
  }
}

TEST(CentreDrilling, NothingToSpotWithOrNoWhereToPutItGivesZero) {
  HoleHost h;
  h.setUp(PartBuilder().box(30, 30, 10).hole({.x = 15, .y = 15, .diameter = 5}).build());
  auto holes = h.holes();
  auto folder = h.folder("Drilling - For Tapping");
  // A plain drill does not stand in for a spot drill, so this library gives nothing to spot with.
  h.useTools(drills({5}));
  EXPECT_EQ(_drill_create_center_drill_ops(*h.core, holes, folder, "Tapped Holes", h.created), 0);
  h.useTools({{.type = "spot drill", .dc_mm = 6}});
  EXPECT_EQ(_drill_create_center_drill_ops(*h.core, {}, folder, "Tapped Holes", h.created), 0);
  // A refused operation is no spotting.
  h.cam()->setAddRefusal([](const host::OperationInput& in) { return in.strategy() == "drill"; });
  EXPECT_EQ(_drill_create_center_drill_ops(*h.core, holes, folder, "Tapped Holes", h.created), 0);
  h.cam()->setAddRefusal(nullptr);
  // The same holes, folder and tool now give one operation, which shows that the refusal alone
  // caused the zero before.
  EXPECT_EQ(_drill_create_center_drill_ops(*h.core, holes, folder, "Tapped Holes", h.created), 1);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Center Drill (Tapped Holes)"});
}

TEST(PreDrilling, BottomSegmentsFromTheMinimumGetAPilotOfAtMostHalf) {
  struct Case {
    const char* name;
    std::optional<core::DiameterLimits> limits;
    std::vector<std::string> names;
  };
  // Holes are grouped by the pilot they get, and the name spans the group's diameters. Half of 12,
  // 13.9 and 14 mm is 6 to 7, so they take the 6 mm drill; half of 16 and 20 is 8 and 10, so they
  // take 8, and 12 is too large for any. The default minimum of 14 leaves out 13.9 and still
  // applies when only a maximum is given.
  const std::vector<Case> cases = {
      {"default minimum 14",
       std::nullopt,
       {"Pre-Drill for ⌀14.0mm (Tool ⌀6.0)", "Pre-Drill for ⌀16.0-20.0mm (Tool ⌀8.0)"}},
      {"minimum 10",
       core::DiameterLimits{10.0, std::nullopt},
       {"Pre-Drill for ⌀12.0-14.0mm (Tool ⌀6.0)", "Pre-Drill for ⌀16.0-20.0mm (Tool ⌀8.0)"}},
      {"maximum 15", core::DiameterLimits{std::nullopt, 15.0}, {"Pre-Drill for ⌀14.0mm (Tool ⌀6.0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoleHost h;
    h.setUp(PartBuilder()
                .box(160, 40, 20)
                .hole({.x = 15, .y = 20, .diameter = 12})
                .hole({.x = 40, .y = 20, .diameter = 13.9})
                .hole({.x = 60, .y = 20, .diameter = 14})
                .hole({.x = 85, .y = 20, .diameter = 16})
                .hole({.x = 115, .y = 20, .diameter = 20})
                .counterbore({.x = 145, .y = 20, .diameter = 6, .boreDiameter = 20})  // only its 6 mm bottom counts
                .build());
    h.useTools(drills({6, 8, 12}));
    if (c.limits) h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::PREDRILL] = *c.limits;
    EXPECT_EQ(_drill_create_pre_drill_ops(*h.core, h.holes(), h.setup(), h.cam(), h.created),
              static_cast<int>(c.names.size()));
    // The builder is handed no folder and puts its operations under this name itself, so the
    // folder is looked up after the call.
    auto folder = h.folder("Pre-Drill");
    EXPECT_EQ(namesIn(folder), c.names);
    // Even under through holes the pilot's point is not sent below the bottom.
    for (const auto& op : operationsIn(folder)) EXPECT_EQ(expr(op, "drillTipThroughBottom"), "false");
  }
}

TEST(PreDrilling, NoPilotSmallEnoughCreatesNoFolder) {
  HoleHost h;
  h.setUp(PartBuilder().box(60, 40, 20).hole({.x = 30, .y = 20, .diameter = 20}).build());
  // Half of 20 mm is 10, so the 12 mm drill is too large for a pilot.
  h.useTools(drills({12}));
  EXPECT_EQ(_drill_create_pre_drill_ops(*h.core, h.holes(), h.setup(), h.cam(), h.created), 0);
  // The setup must stay empty: a folder made before a pilot was found would be counted here.
  EXPECT_EQ(h.setup()->operations()->count(), 0u);
}

TEST(TapDrilling, GroupsByTapDrillWhetherThePointRunsThroughAndThread) {
  HoleHost h;
  h.setUp(PartBuilder()
              .box(140, 30, 20)
              .hole({.x = 10, .y = 15, .diameter = 5.033})                             // M6 plain
              .counterbore({.x = 30, .y = 15, .diameter = 5.033, .boreDiameter = 10})  // M6 counterbored
              .hole({.x = 55, .y = 15, .diameter = 10.274})                            // M12x1.75
              .hole({.x = 80, .y = 15, .diameter = 10.023})                            // M12x2.0
              .hole({.x = 105, .y = 15, .diameter = 6.83})                             // M8, no 6.8 drill
              .hole({.x = 125, .y = 15, .diameter = 5.033, .depth = 12})               // M6 flat-bottomed
              .build());
  // There is no 6.8 mm drill for M8, so its group falls back to 6.5 mm, and the name shows the
  // drill really used.
  h.useTools(drills({5, 6.5, 10, 10.2}));
  h.core->ACTIVE_DIAMETER_LIMITS[core::limit_keys::TAPPING] = {20.0, 30.0};  // tap drilling ignores them
  std::vector<HoleRecord> tapped;
  for (const auto& r : h.holes())
    if (r.is_tapped) tapped.push_back(r);
  // All six holes must be read as threaded first; otherwise a wrong group count below could come
  // from recognition and not from the grouping.
  ASSERT_EQ(tapped.size(), 6u);
  auto folder = h.folder("Drilling - For Tapping");
  EXPECT_EQ(_drill_create_tap_drills(*h.core, tapped, h.setup(), h.cam(), folder, h.created), 5);
  // Six holes give five groups, ordered by drill size. M6 splits in two because the flat-bottomed
  // hole must stop the point, and the two M12 pitches stay apart with 10.0 and 10.2 mm drills.
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Drill For M6x1.0 (⌀5.00)", "Drill For M6x1.0 (⌀5.00)",
                                                       "Drill For M8x1.25 (⌀6.50)", "Drill For M12x2.0 (⌀10.00)",
                                                       "Drill For M12x1.75 (⌀10.20)"}));
  auto ops = operationsIn(folder);
  EXPECT_EQ(expr(ops[0], "drillTipThroughBottom"), "false");  // the flat-bottomed one
  EXPECT_EQ(facesOf(ops[0], "holeFaces").size(), 1u);
  EXPECT_EQ(expr(ops[1], "drillTipThroughBottom"), "true");  // both through holes, the counterbore's face too
  // One face comes from the plain hole and two from the counterbored one, its 5.033 mm wall and
  // its 10 mm bore.
  EXPECT_EQ(facesOf(ops[1], "holeFaces").size(), 3u);
  EXPECT_EQ(_drill_create_tap_drills(*h.core, {}, h.setup(), h.cam(), folder, h.created), 0);
}

}  // namespace

namespace {

// A part machined from below: the setup is flipped, so only what opens downward in the model is a hole.
TEST(Drilling, AFlippedSetupDrillsTheHolesThatOpenTowardsIt) {
  HoleHost h;
  // The cutter below is given in centimetres: radius 0.25 makes a 5 mm hole, and 0.9 of height
  // starting at -0.1 ends 8 mm inside. Starting 1 mm outside the underside keeps the cut from
  // ending flush with that face.
  h.setUp(PartBuilder()
              .box(60, 30, 20)
              .hole({.x = 15, .y = 15, .diameter = 6, .depth = 8})  // blind from the top: not reachable
              .hole({.x = 45, .y = 15, .diameter = 8})              // through
              // blind, 8 mm up into the underside
              .cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(3.0, 1.5, -0.1), gp_Dir(0, 0, 1)), 0.25, 0.9).Shape())
              .build(),
          /*flipped=*/true);
  // A 6 mm drill is in the library, so the blind 6 mm hole is missing from the result because it
  // opens the other way, not for want of a tool.
  h.useTools(drills({5, 6, 8}));
  auto folder = h.folder("Drilling - Normal Holes");
  EXPECT_EQ(_drill_create_drilling_ops(*h.core, h.holes(), h.setup(), h.cam(), folder, h.created), 2);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Drill ⌀5.00mm", "Drill ⌀8.00mm"}));
}

}  // namespace
