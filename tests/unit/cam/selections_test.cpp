// Selections on real faces and edges: edited copies change nothing until applied, each kind takes only its
// geometry, and the machine/avoid groups start from the setup's models.
#include "cam_fixture.h"
#include "tests/support/part_builder.h"

namespace camtest {
namespace {

// Gives the tests a real solid: a box with one rounded pocket, its floor, one wall, one floor
// edge, and a setup made from that body alone, kept apart from the base fixture's own setup.
class Selections : public CamFixture {
 public:
  void SetUp() override {
    CamFixture::SetUp();
    part_ = support::PartBuilder()
                .box(100, 60, 20)
                .pocket({.x = 50, .y = 30, .width = 40, .length = 20, .depth = 8, .cornerRadius = 4})
                .build();
    // Points are in mm. The box is 20 high and the pocket 8 deep, so its floor lies at z = 20 - 8
    // = 12.
    floor_ = part_.faceAt(50, 30, 12);
    // The pocket is 40 wide around x = 50, so this wall stands at x = 50 - 20 = 30; z = 16 is
    // halfway between floor and top, and y = 30 is clear of the rounded corners.
    wall_ = part_.faceAt(30, 30, 16);
    // A fatal check, because the next line dereferences the floor.
    ASSERT_TRUE(floor_ && wall_);
    edge_ = floor_->edges().front();
    part_setup_ = sim::addSetup(doc_, {part_.body});
  }
  host::Ptr<host::BRepFace> floor_, wall_;
  host::Ptr<host::BRepEdge> edge_;
  host::Ptr<host::Setup> part_setup_;

  // The input is never added to the setup and goes out of scope here, so the tests work on
  // parameters that no operation owns. A new input is made per call, which keeps edits from one
  // call out of the next.
  host::Ptr<host::CAMParameters> paramsOf(const std::string& strategy, const std::string& tool_type, double mm) {
    auto in = part_setup_->operations()->createInput(strategy);
    in->setTool(tool(tool_type, mm));
    return in->parameters();
  }
  // The name must be a contour parameter of the strategy, since the lookup is used unchecked.
  static host::Ptr<host::CadContours2dParameterValue> curves(const host::Ptr<host::CAMParameters>& ps,
                                                             const std::string& name) {
    return host::cast<host::CadContours2dParameterValue>(ps->itemByName(name)->value());
  }
};

TEST_F(Selections, TheSetupMeasuresItsBodies) {
  auto stock = part_setup_->stockBox();
  EXPECT_TRUE(stock->minPoint().isEqualTo({0, 0, 0}, 1e-9));
  // The 100 x 60 x 20 mm box reads as 10 x 6 x 2 because the host measures in cm; the stock fits
  // the body with no margin.
  EXPECT_TRUE(stock->maxPoint().isEqualTo({10, 6, 2}, 1e-9));
  auto models = part_setup_->models();
  ASSERT_EQ(models->count(), 1u);
  EXPECT_EQ(host::cast<host::BRepBody>(models->item(0)), part_.body);
}

// Follows one parameter through two rounds of read, edit and apply, checking the stored selections
// after each step.
TEST_F(Selections, EditedCopiesChangeNothingUntilApplied) {
  auto ps = paramsOf("pocket2d", "flat end mill", 6);
  auto value = curves(ps, "pockets");
  auto sel = value->getCurveSelections();
  sel->createNewPocketSelection()->setInputGeometry({floor_});
  // A fresh read is still empty: the new pocket exists only in the copy held by sel.
  EXPECT_EQ(value->getCurveSelections()->count(), 0u);
  EXPECT_TRUE(value->applyCurveSelections(sel));
  sel->clear();  // the applied copy stays
  auto kept = value->getCurveSelections();
  ASSERT_EQ(kept->count(), 1u);
  auto pocket = host::cast<host::PocketSelection>(kept->item(0));
  ASSERT_TRUE(pocket);
  ASSERT_EQ(pocket->inputGeometry().size(), 1u);
  EXPECT_EQ(pocket->inputGeometry()[0], floor_);
  // A later read returns what is there, so a caller that does not clear adds to it.
  auto more = value->getCurveSelections();
  // This copy already holds the applied pocket, so the contour becomes item 1 and applying the
  // copy stores both.
  auto contour = more->createNewFaceContourSelection();
  contour->setInputGeometry({floor_, wall_});
  contour->setLoopType(host::LoopTypes::OnlyOutsideLoops);
  contour->setSideType(host::SideTypes::AlwaysInsideSideType);
  value->applyCurveSelections(more);
  auto both = value->getCurveSelections();
  ASSERT_EQ(both->count(), 2u);
  auto fc = host::cast<host::FaceContourSelection>(both->item(1));
  ASSERT_TRUE(fc);
  EXPECT_EQ(fc->loopType(), host::LoopTypes::OnlyOutsideLoops);
  EXPECT_EQ(fc->sideType(), host::SideTypes::AlwaysInsideSideType);
  EXPECT_EQ(fc->inputGeometry().size(), 2u);
}

// Offers wrong and right geometry to the pocket, chain and silhouette selections and to the
// drill's face and point parameters; a wrong kind must throw rather than be dropped silently.
TEST_F(Selections, EachKindTakesOnlyItsGeometry) {
  auto sel = curves(paramsOf("adaptive2d", "flat end mill", 6), "pockets")->getCurveSelections();
  auto pocket = sel->createNewPocketSelection();
  EXPECT_THROW(pocket->setInputGeometry({edge_}), host::HostError);
  EXPECT_THROW(pocket->setInputGeometry({floor_, nullptr}), host::HostError);
  // A refused list is refused whole: the valid floor passed beside the null was not kept either.
  EXPECT_TRUE(pocket->inputGeometry().empty());
  auto chain = sel->createNewChainSelection();
  EXPECT_THROW(chain->setInputGeometry({floor_}), host::HostError);
  // A chain takes edges, so the floor's boundary is gathered edge by edge from the coedges of its
  // first loop.
  std::vector<host::Ptr<host::Base>> loop;
  for (const auto& co : floor_->loops().front()->coEdges()) loop.push_back(co->edge());
  EXPECT_NO_THROW(chain->setInputGeometry(loop));
  EXPECT_EQ(chain->inputGeometry().size(), loop.size());
  auto silhouette = sel->createNewSilhouetteSelection();
  // A silhouette wants a whole body; even a face of that body is refused.
  EXPECT_THROW(silhouette->setInputGeometry({floor_}), host::HostError);
  EXPECT_NO_THROW(silhouette->setInputGeometry({part_.body}));

  auto faces =
      host::cast<host::CadObjectParameterValue>(paramsOf("drill", "drill", 5)->itemByName("holeFaces")->value());
  EXPECT_THROW(faces->setValue({edge_}), host::HostError);
  faces->setValue({wall_, floor_});
  EXPECT_EQ(faces->value(), (host::Entities{wall_, floor_}));
  auto points =
      host::cast<host::CadObjectParameterValue>(paramsOf("drill", "drill", 5)->itemByName("holePoints")->value());
  // The same floor that holeFaces accepts is refused as a hole point.
  EXPECT_THROW(points->setValue({floor_}), host::HostError);
}

TEST_F(Selections, ASilhouetteOfTheSetupModelSelectsWithoutGeometry) {
  auto in = part_setup_->operations()->createInput("adaptive2d");
  in->setTool(tool("flat end mill", 10));
  auto value = curves(in->parameters(), "pockets");
  auto sel = value->getCurveSelections();
  auto silhouette = sel->createNewSilhouetteSelection();
  // This flag stands in for input geometry, which is never set here; the toolpath must still come
  // out valid.
  silhouette->setIsSetupModelSelected(true);
  silhouette->setLoopType(host::LoopTypes::OnlyOutsideLoops);
  silhouette->setSideType(host::SideTypes::StartOutsideSideType);
  value->applyCurveSelections(sel);
  auto op = host::cast<host::Operation>(part_setup_->operations()->add(in));
  cam_->generateToolpath(op);
  // The pump has to sit between the request and the check, which reads the state the generation
  // has reached.
  pump(2);
  EXPECT_TRUE(op->isToolpathValid()) << op->generationMessage();
}

// Covers the default groups a strategy brings along and a group added by hand, again through a
// copy that counts only once applied.
TEST_F(Selections, SurfaceGroupsStartFromTheSetupModels) {
  auto groupsOf = [&](const std::string& strategy) {
    return host::cast<host::CadMachineAvoidGroupsParameterValue>(
        paramsOf(strategy, "ball end mill", 6)->itemByName("checkSurfaceSelectionSets")->value());
  };
  auto value = groupsOf("scallop");
  auto groups = value->getMachineAvoidGroups();
  auto model = groups->defaultGroup(host::DefaultGroupType::Model_GroupType);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->inputGeometry(), (host::Entities{part_.body}));
  // The model group's geometry comes from the setup and cannot be replaced, though its machining
  // mode can be changed, as below.
  EXPECT_THROW(model->setInputGeometry({floor_}), host::HostError);
  // Scallop has no drive group, so the lookup gives null; blend, at the end of this test, does
  // have one.
  EXPECT_FALSE(groups->defaultGroup(host::DefaultGroupType::Drive_GroupType));
  model->setMachineMode(host::MachiningMode::Avoid_MachiningMode);
  auto mine = groups->createNewMachineAvoidDirectSelectionGroup();
  mine->setInputGeometry({wall_});
  EXPECT_THROW(mine->setInputGeometry({edge_}), host::HostError);
  EXPECT_EQ(value->getMachineAvoidGroups()->count(), 1u);  // nothing applied yet
  value->applyMachineAvoidGroups(groups);
  auto applied = value->getMachineAvoidGroups();
  // The default model group plus the one added by hand, which follows it as item 1.
  ASSERT_EQ(applied->count(), 2u);
  EXPECT_EQ(applied->defaultGroup(host::DefaultGroupType::Model_GroupType)->machineMode(),
            host::MachiningMode::Avoid_MachiningMode);
  // No mode was set on this group, so a new group starts as one to machine, unaffected by the
  // model group's change to avoid.
  EXPECT_EQ(applied->item(1)->machineMode(), host::MachiningMode::Machine_MachiningMode);
  EXPECT_EQ(applied->item(1)->inputGeometry(), (host::Entities{wall_}));

  auto drive = groupsOf("blend")->getMachineAvoidGroups()->defaultGroup(host::DefaultGroupType::Drive_GroupType);
  ASSERT_TRUE(drive);
  // Unlike the model group, the drive group takes faces from the caller.
  EXPECT_NO_THROW(drive->setInputGeometry({floor_}));
}

}  // namespace
}  // namespace camtest
