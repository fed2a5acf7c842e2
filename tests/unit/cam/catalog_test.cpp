// The strategy catalog as the add-in meets it: every strategy it creates, with the parameters it sets, and
// nothing else.
#include "cam_fixture.h"

namespace camtest {
namespace {

using Catalog = CamFixture;

const char* const kHeights[] = {"clearanceHeight_mode", "clearanceHeight_offset", "retractHeight_mode",
                                "retractHeight_offset", "feedHeight_mode",        "feedHeight_offset",
                                "topHeight_mode",       "topHeight_offset",       "bottomHeight_mode",
                                "bottomHeight_offset"};
const char* const kFeeds[] = {"tool_spindleSpeed", "tool_feedCutting", "tool_feedPlunge"};

struct StrategyCase {
  const char* strategy;
  std::vector<const char*> parameters;
};

TEST_F(Catalog, EveryStrategyOffersWhatTheBuildersSet) {
  const StrategyCase cases[] = {
      {"adaptive2d",
       {"pockets", "useStockContours", "stockContours", "optimalLoad", "bothWays", "doMultipleDepths",
        "maximumStepdown", "useStockToLeave", "stockToLeave", "verticalStockToLeave"}},
      {"pocket2d",
       {"pockets", "useStockContours", "stockContours", "tolerance", "minimumCuttingRadius", "maximumStepover",
        "bothWays", "useStockToLeave", "stockToLeave", "verticalStockToLeave", "rampType"}},
      {"contour2d",
       {"contours", "useStockContours", "stockContours", "tolerance", "cornerMode", "doMultipleDepths",
        "maximumStepdown", "useEvenStepdowns", "useStockToLeave", "compensationType"}},
      {"pocket_clearing",
       {"boundaryMode", "machiningBoundarySel", "boundaryContainment", "boundaryOffset", "useStockToLeave",
        "maximumStepdown", "tolerance"}},
      {"bore",
       {"holeMode", "circularFaces", "useStockToLeave", "stockToLeave", "doMultiplePasses", "numberOfStepovers",
        "stepover", "plungeAngle"}},
      {"drill",
       {"cycleType", "holeMode", "holeFaces", "holePoints", "autoMergeHoleSegments", "drillTipThroughBottom",
        "dwellingPeriod", "toChamferWidth", "threadPitch", "tool_useFeedPerRevolution", "tool_feedPerRevolution"}},
      {"thread",
       {"holeMode", "circularFaces", "threadPitch", "pitchDiameterOffset", "threadingHand", "doMultiplePasses",
        "stepover"}},
      {"adaptive",
       {"machineShallowAreas", "optimalLoad", "bothWays", "maximumStepdown", "fineStepdown", "restMaterialSource",
        "ignoreStockLessThan", "stockToLeave", "verticalStockToLeave", "boundaryMode", "machiningBoundarySel",
        "boundaryConfineTool", "boundaryOffset", "restMaterialShadow", "checkSurfaceSelectionSets"}},
      {"blend", {"geodesicDriveMode", "driveSurfaces", "checkSurfaceSelectionSets", "stockToLeave"}},
      {"scallop",
       {"stockToLeave", "axialStockToLeave", "direction", "stepover", "stepdown", "checkSurfaceSelectionSets",
        "boundaryMode", "machiningBoundarySel", "boundaryConfineTool"}},
      {"contour3d",
       {"stockToLeave", "axialStockToLeave", "machineShallowAreas", "slopeConfinement", "slopeAngleFrom",
        "slopeAngleTo", "direction", "rampType", "maximumStepdown", "shallowMinimumStepdown", "shallowStepover",
        "checkSurfaceSelectionSets"}},
      {"parallel",
       {"stockToLeave", "stepover", "checkSurfaceSelectionSets", "boundaryMode", "machiningBoundarySel",
        "boundaryConfineTool"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    auto in = setup_->operations()->createInput(c.strategy);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->strategy(), c.strategy);
    auto ps = in->parameters();
    for (const char* name : c.parameters) EXPECT_TRUE(ps->itemByName(name)) << name;
    for (const char* name : kHeights) EXPECT_TRUE(ps->itemByName(name)) << name;
    for (const char* name : kFeeds) EXPECT_TRUE(ps->itemByName(name)) << name;
  }
}

// The 3D adaptive clearing roughs: its tolerance is a roughing one, and the part mesh it drops on is made at half
// of it; the finishing strategies keep the fine one.
TEST_F(Catalog, TheAdaptiveClearingRoughsAtARoughingToleranceAndTheFinishesAtAFineOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"adaptive", "0.1 mm"},   {"blend", "0.01 mm"},    {"scallop", "0.01 mm"},
      {"contour3d", "0.01 mm"}, {"parallel", "0.01 mm"}, {"adaptive2d", "0.01 mm"},
  };
  for (const auto& [strategy, tolerance] : cases) {
    SCOPED_TRACE(strategy);
    auto p = input(strategy)->parameters()->itemByName("tolerance");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->expression(), tolerance);
  }
}

TEST_F(Catalog, AbsentNamesAreNullAndUnknownStrategiesThrow) {
  auto ps = setup_->operations()->createInput("pocket2d")->parameters();
  for (const char* name : {"", "Tolerance", "tolerance ", "holeFaces", "threadPitch", "driveSurfaces"})
    EXPECT_FALSE(ps->itemByName(name)) << name;
  // Drilling lacks what milling has, and the other way round.
  EXPECT_FALSE(setup_->operations()->createInput("drill")->parameters()->itemByName("pockets"));
  EXPECT_FALSE(setup_->operations()->createInput("contour2d")->parameters()->itemByName("pockets"));
  for (const char* s : {"", "Adaptive2d", "pocket", "2d-adaptive", "chamfer"})
    EXPECT_THROW(setup_->operations()->createInput(s), host::HostError) << s;
}

TEST_F(Catalog, FoldersTakeNoToolAndOperationsOnlyTheirToolKinds) {
  auto folder = setup_->operations()->createInput("folder");
  EXPECT_EQ(folder->parameters()->count(), 0u);
  EXPECT_THROW(folder->setTool(tool("drill", 5)), host::HostError);
  EXPECT_THROW(input("thread")->setTool(tool("flat end mill", 6)), host::HostError);
  EXPECT_THROW(input("adaptive2d")->setTool(tool("drill", 5)), host::HostError);
  EXPECT_NO_THROW(input("drill")->setTool(tool("spot drill", 10)));
  EXPECT_NO_THROW(input("drill")->setTool(tool("tap right hand", 6)));
  EXPECT_NO_THROW(input("bore")->setTool(tool("flat end mill", 10)));
}

TEST_F(Catalog, AHostWithoutAParameterReturnsNullForIt) {
  EXPECT_TRUE(cam_->removeStrategyParameter("pocket2d", "tolerance"));
  EXPECT_FALSE(input("pocket2d")->parameters()->itemByName("tolerance"));
  EXPECT_TRUE(input("contour2d")->parameters()->itemByName("tolerance"));
}

}  // namespace
}  // namespace camtest
