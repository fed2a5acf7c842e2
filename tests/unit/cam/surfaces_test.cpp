// 3D operations as the host checks them: the tool kinds the strategies take, the machining surfaces their
// groups and drive surfaces give, and heights measured from the machined surfaces.
#include <functional>

#include "cam_fixture.h"
#include "host/sim/cam/cam_tree.h"
#include "tests/support/part_builder.h"

namespace camtest {
namespace {

using host::DefaultGroupType;
using host::MachiningMode;

// Runs 3D operations on a block with a pocket and checks which get a valid toolpath and what
// reason the host gives for the others. A test makes an input with on(), may narrow its surfaces
// with machineOnly() or set its heights, and passes it to generate(), which adds it, pumps the
// events and returns the reason. Narrowing and heights have to come before generate(), since the
// input is added there. Cases that need real geometry use partSetup_, while the inherited setup_
// serves those without models. The last test skips generation and reads the recorded surfaces from
// the CAM tree.
class Surfaces : public CamFixture {
 public:
  void SetUp() override {
    CamFixture::SetUp();
    // A 100 x 80 x 30 mm block with a 10 mm deep pocket: its floor at 20 mm, the stock top at 30 mm.
    part_ = support::PartBuilder()
                .box(100, 80, 30)
                .pocket({.x = 50, .y = 40, .width = 40, .length = 30, .depth = 10, .cornerRadius = 5})
                .build();
    partSetup_ = part_.setup();
    // The point is the pocket's centre, at the block's 30 mm height less the 10 mm depth. A miss
    // fails the ASSERT, and GoogleTest then skips the test body, so tests can use floor_
    // unchecked.
    floor_ = part_.faceAt(50, 40, 20);
    ASSERT_TRUE(floor_);
  }

  host::Ptr<host::OperationInput> on(const host::Ptr<host::Setup>& setup, const std::string& strategy,
                                     const std::string& toolType = "ball end mill", double mm = 6) const {
    auto in = setup->operations()->createInput(strategy);
    // setTool throws when the strategy refuses the tool kind, so the tool has to fit. The default
    // ball end mill suits scallop, contour3d, parallel and blend; callers name a flat one for
    // adaptive and pocket2d.
    in->setTool(tool(toolType, mm));
    return in;
  }
  static host::Ptr<host::CadMachineAvoidGroupsParameterValue> groupsOf(const host::Ptr<host::OperationInput>& in) {
    return host::cast<host::CadMachineAvoidGroupsParameterValue>(
        in->parameters()->itemByName("checkSurfaceSelectionSets")->value());
  }
  // What the 3D finishing operations do: the model avoided, the given faces machined (or avoided).
  static void machineOnly(const host::Ptr<host::OperationInput>& in, const host::Entities& faces,
                          MachiningMode mode = MachiningMode::Machine_MachiningMode) {
    auto value = groupsOf(in);
    auto groups = value->getMachineAvoidGroups();
    // Without this the model's own group would still be machined: an untouched scallop input
    // machines the whole model, so the given faces would not be the only ones.
    groups->defaultGroup(DefaultGroupType::Model_GroupType)->setMachineMode(MachiningMode::Avoid_MachiningMode);
    auto g = groups->createNewMachineAvoidDirectSelectionGroup();
    // An empty list is allowed and leaves the operation with nothing to machine, which one case of
    // the surface table relies on.
    g->setInputGeometry(faces);
    g->setMachineMode(mode);
    // The edited groups are handed back here. ASSERT needs a void function and leaves only this
    // one, so after a failure the calling test still runs on.
    ASSERT_TRUE(value->applyMachineAvoidGroups(groups));
  }
  // Generates one operation and tells why it has no valid toolpath ("" when it has one).
  std::string generate(const host::Ptr<host::Setup>& setup, const host::Ptr<host::OperationInput>& in) {
    auto op = host::cast<host::Operation>(setup->operations()->add(in));
    if (!op) return "not added";
    cam_->generateToolpath(host::Ptr<host::Base>(op));
    // The toolpath is made while events are pumped, not inside generateToolpath, so the state can
    // be read only after this.
    pump(2);
    // An operation that failed its checks is expected to have a toolpath too; only isToolpathValid
    // tells the two outcomes apart.
    EXPECT_TRUE(op->hasToolpath());
    return op->isToolpathValid() ? "" : op->generationMessage();
  }

  host::Ptr<host::Setup> partSetup_;
  host::Ptr<host::BRepFace> floor_;
};

// A wrong tool kind is refused by setTool itself with a HostError, before anything is added or
// generated. Adaptive is the strategy here that takes both kinds.
TEST_F(Surfaces, FinishingStrategiesTakeBallEndMillsAndRoughingTakesFlatOnes) {
  struct Case {
    const char* strategy;
    const char* toolType;
    bool taken;
  };
  const Case cases[] = {
      {"blend", "ball end mill", true},    {"blend", "flat end mill", false},    {"scallop", "ball end mill", true},
      {"scallop", "flat end mill", false}, {"contour3d", "ball end mill", true}, {"contour3d", "flat end mill", false},
      {"parallel", "ball end mill", true}, {"parallel", "flat end mill", false}, {"adaptive", "flat end mill", true},
      {"adaptive", "ball end mill", true},
  };
  for (const auto& c : cases) {
    auto in = setup_->operations()->createInput(c.strategy);
    auto t = tool(c.toolType, 6);
    if (c.taken)
      EXPECT_NO_THROW(in->setTool(t)) << c.strategy << " " << c.toolType;
    else
      EXPECT_THROW(in->setTool(t), host::HostError) << c.strategy << " " << c.toolType;
  }
  // An operation keeps refusing the wrong kind after it was added.
  auto op = host::cast<host::Operation>(partSetup_->operations()->add(on(partSetup_, "scallop")));
  // The scallop was added with the ball end mill that on() gives by default, so the flat one below
  // is a change of tool on an existing operation.
  ASSERT_TRUE(op);
  EXPECT_THROW(op->setTool(tool("flat end mill", 6)), host::HostError);
}

struct SurfaceCase {
  const char* what;
  bool onPart;  // in the setup on the part, else in one without models
  // Called in the loop and not while the table is built, so each input is made just before its own
  // generation and on the running fixture.
  std::function<host::Ptr<host::OperationInput>(Surfaces&)> make;
  const char* message;  // "" for a valid toolpath; else a part of the host's reason
};

// Scallop, contour3d, parallel and adaptive are content with the setup's model and fail once it is
// avoided and no face is machined instead. Blend needs drive surfaces as well, and takes them from
// its parameter or from its drive group.
TEST_F(Surfaces, ThreeDOperationsNeedSurfacesToMachine) {
  const SurfaceCase cases[] = {
      {"scallop over the setup's model", true, [](Surfaces& s) { return s.on(s.partSetup_, "scallop"); }, ""},
      {"scallop in a setup without models", false, [](Surfaces& s) { return s.on(s.setup(), "scallop"); },
       "No machining surfaces"},
      {"scallop of one face, the model avoided", true,
       [](Surfaces& s) {
         auto in = s.on(s.partSetup_, "scallop");
         machineOnly(in, {s.floor_});
         return in;
       },
       ""},
      {"model avoided and nothing else", true,
       [](Surfaces& s) {
         auto in = s.on(s.partSetup_, "contour3d");
         machineOnly(in, {});
         return in;
       },
       "No machining surfaces"},
      {"only an avoid group of faces", true,
       [](Surfaces& s) {
         auto in = s.on(s.partSetup_, "parallel");
         // The faces are given, but to be avoided. With the model avoided too, nothing is left to
         // machine, so a filled group alone is not enough.
         machineOnly(in, {s.floor_}, MachiningMode::Avoid_MachiningMode);
         return in;
       },
       "No machining surfaces"},
      {"blend with drive surfaces", true,
       [](Surfaces& s) {
         auto in = s.on(s.partSetup_, "blend");
         // Only the drive parameter is set; the machine and avoid groups stay at their defaults,
         // so the model is still machined.
         host::cast<host::CadObjectParameterValue>(in->parameters()->itemByName("driveSurfaces")->value())
             ->setValue({s.floor_});
         return in;
       },
       ""},
      {"blend through its drive group, the model avoided", true,
       [](Surfaces& s) {
         auto in = s.on(s.partSetup_, "blend");
         auto value = groupsOf(in);
         auto groups = value->getMachineAvoidGroups();
         groups->defaultGroup(DefaultGroupType::Model_GroupType)->setMachineMode(MachiningMode::Avoid_MachiningMode);
         // Here the drive faces come through a default group, which gets both its geometry and the
         // machine mode, while the driveSurfaces parameter stays untouched.
         auto drive = groups->defaultGroup(DefaultGroupType::Drive_GroupType);
         drive->setInputGeometry({s.floor_});
         drive->setMachineMode(MachiningMode::Machine_MachiningMode);
         value->applyMachineAvoidGroups(groups);
         return in;
       },
       ""},
      {"blend without drive surfaces", true, [](Surfaces& s) { return s.on(s.partSetup_, "blend"); },
       "No drive surfaces"},
      {"adaptive roughing over the model", true,
       [](Surfaces& s) { return s.on(s.partSetup_, "adaptive", "flat end mill", 10); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why = generate(c.onPart ? partSetup_ : setup_, c.make(*this));
    // The empty message needs its own branch: find("") succeeds on any string, so a valid case
    // would pass even when the host gave a reason.
    if (*c.message == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
}

TEST_F(Surfaces, AFaceDeletedFromAGroupInvalidatesTheToolpath) {
  auto gone = face();
  auto in = on(setup_, "scallop");
  machineOnly(in, {gone});
  auto op = host::cast<host::Operation>(setup_->operations()->add(in));
  // Stands for a face deleted from the model after the operation was added. The loss has to show
  // when the toolpath is generated, since adding the operation came before it.
  gone->valid = false;
  cam_->generateToolpath(host::Ptr<host::Base>(op));
  pump(2);
  EXPECT_FALSE(op->isToolpathValid());
  EXPECT_NE(op->generationMessage().find("no longer exists"), std::string::npos) << op->generationMessage();
}

// "from surface top" is the top of what the operation machines: the pocket floor at 20 mm when only the floor is
// machined, the model's top at 30 mm when the whole model is.
TEST_F(Surfaces, HeightsFromTheSurfacesAreMeasuredOnTheMachinedFaces) {
  struct Case {
    const char* what;
    bool floorOnly;
    const char* bottomMode;
    const char* bottomOffset;
    bool valid;
  };
  // The bottom height must stay under the stock top at 30 mm. From the floor at 20 mm, -12.30
  // gives 7.7 and 5 gives 25, both valid, while 15 gives 35 and fails. From the model, top plus 5
  // gives 35 and fails, bottom plus 20 gives 20 and passes. The flat floor has its top and bottom
  // at the same height, so 12 gives 32 and fails.
  const Case cases[] = {
      {"below the floor", true, "'from surface top'", "-12.30 mm", true},
      {"5 mm above the floor, below the stock top", true, "'from surface top'", "5 mm", true},
      {"15 mm above the floor, above the stock top", true, "'from surface top'", "15 mm", false},
      {"5 mm above the model top", false, "'from surface top'", "5 mm", false},
      {"above the model bottom", false, "'from surface bottom'", "20 mm", true},
      {"above the floor's bottom by more than the stock", true, "'from surface bottom'", "12 mm", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = on(partSetup_, "scallop");
    // Without this call the operation keeps the whole model, and the same mode is then measured
    // from 30 mm at the top or 0 mm at the bottom.
    if (c.floorOnly) machineOnly(in, {floor_});
    set(in->parameters(), "bottomHeight_mode", c.bottomMode);
    set(in->parameters(), "bottomHeight_offset", c.bottomOffset);
    std::string why = generate(partSetup_, in);
    EXPECT_EQ(why.empty(), c.valid) << why;
    if (!c.valid) {
      EXPECT_NE(why.find("below bottom height"), std::string::npos) << why;
    }
  }
}

TEST_F(Surfaces, TheCamTreeRecordsWhatEach3DOperationMachinesAndLeaves) {
  auto scallop = on(partSetup_, "scallop");
  // The second point lies on the block's top face, outside the pocket, so two different faces are
  // machined.
  machineOnly(scallop, {floor_, part_.faceAt(10, 10, 30)});
  set(scallop->parameters(), "stockToLeave", "0.0 mm");
  partSetup_->operations()->add(scallop);
  auto blend = on(partSetup_, "blend");
  host::cast<host::CadObjectParameterValue>(blend->parameters()->itemByName("driveSurfaces")->value())
      ->setValue({floor_});
  partSetup_->operations()->add(blend);
  partSetup_->operations()->add(on(partSetup_, "adaptive", "flat end mill", 10));
  auto pocket = on(partSetup_, "pocket2d", "flat end mill", 6);
  selectPocket(pocket->parameters(), "pockets", {floor_});
  partSetup_->operations()->add(pocket);

  // The items follow the order of the add calls: scallop, blend, adaptive, pocket. Plain auto
  // copies the array out of the temporary tree, where a reference would dangle.
  auto items = sim::camTree(*sim::camOf(part_.document))["setups"][0]["items"];
  ASSERT_EQ(items.size(), 4u);
  using J = nlohmann::ordered_json;
  auto stock = [](J radial, J axial) { return J{{"radial", radial}, {"axial", axial}}; };
  // The radial stock keeps the text it was set with, "0.0 mm", while the axial one, never set,
  // shows "0 mm". The values are compared as text, so the two differ.
  EXPECT_EQ(items[0]["surfaces"], (J{{"machinedFaces", 2},
                                     {"wholeModel", false},
                                     {"modelAvoided", true},
                                     {"avoidedFaces", 0},
                                     {"driveFaces", 0},
                                     {"stock", stock("0.0 mm", "0 mm")}}));
  // The drive face counts among the machined faces as well, and the model stays machined because
  // no group was changed.
  EXPECT_EQ(items[1]["surfaces"], (J{{"machinedFaces", 1},
                                     {"wholeModel", true},
                                     {"modelAvoided", false},
                                     {"avoidedFaces", 0},
                                     {"driveFaces", 1},
                                     {"stock", stock("0 mm", "0 mm")}}));
  EXPECT_EQ(items[2]["surfaces"]["wholeModel"], true);
  EXPECT_EQ(items[2]["surfaces"]["stock"], stock("0 mm", "0 mm"));
  // A 2D pocket has no machining surfaces to record, so the key is absent and not merely empty.
  EXPECT_FALSE(items[3].contains("surfaces"));
}

}  // namespace
}  // namespace camtest
