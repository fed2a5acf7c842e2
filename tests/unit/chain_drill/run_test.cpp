// OK in the Remover dialog: the checks and their messages, the offset from the chosen drills, the sketch and
// the operations in the active setup, and every outcome's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/unit/chain_drill/remover_fixture.h"

using namespace kelvane;

namespace chain_drill_test {
namespace {

using host::Point3D;
using host::Vector3D;

constexpr const char* kSpot = "Ø3.0 - 3mm Spot";
constexpr const char* kDrill = "Ø8.0 - 8mm Drill";
constexpr const char* kNoDiameter = "Ø0.0 - Odd drill";
constexpr const char* kRefused = "Ø6.0 - Drill-thread mill";  // a drill by name the drill strategy refuses
constexpr const char* kSuccess = "Chain Drill operations created successfully!";

class RemoverRun : public RemoverHost {
 protected:
  void SetUp() override {
    RemoverHost::SetUp();
    json odd = tool_entry("drill", "Odd drill", 0);
    odd["geometry"].erase("DC");
    write_library("Drills.json", {tool_entry("spot drill", "3mm Spot", 3), tool_entry("drill", "8mm Drill", 8), odd,
                                  tool_entry("thread mill", "Drill-thread mill", 6)});
    make_part(support::PartBuilder().box(40, 30, 10));
    front =
        edges_where(part(), [](const Point3D& p) { return std::fabs(p.y) < 1e-6 && std::fabs(p.z - 10) < 1e-6; })[0];
    right = edges_where(part(),
                        [](const Point3D& p) { return std::fabs(p.x - 40) < 1e-6 && std::fabs(p.z - 10) < 1e-6; })[0];
  }

  static void choose(const host::Ptr<sim::SimCommand>& command, const char* id, const std::string& text) {
    auto list = input<host::DropDownCommandInput>(command, id)->listItems();
    for (size_t i = 0; i < list->count(); ++i)
      if (list->item(i)->name() == text) {
        list->item(i)->isSelected(true);
        return;
      }
    ADD_FAILURE() << "no item " << text << " in " << id;
  }
  // A dialog with these edges selected (the arrow left hidden) and these drills chosen.
  host::Ptr<sim::SimCommand> dialog(const std::vector<host::Ptr<host::BRepEdge>>& edges, const std::string& center,
                                    const std::string& deep) {
    auto command = open();
    auto selection = input<host::SelectionCommandInput>(command, "edge_selection");
    for (const auto& e : edges) selection->addSelection(e);
    choose(command, "center_drill", center);
    choose(command, "deep_drill", deep);
    return command;
  }
  host::Ptr<host::Sketch> last_sketch() const {
    auto sketches = part().design->rootComponent()->sketches();
    return sketches->count() ? sketches->item(sketches->count() - 1) : nullptr;
  }
  std::vector<Point3D> drill_points() const {
    std::vector<Point3D> out;
    auto sketch = last_sketch();
    if (!sketch) return out;
    auto points = sketch->sketchPoints();
    for (size_t i = 0; i < points->count(); ++i) out.push_back(points->item(i)->worldGeometry());
    return out;
  }
  std::vector<std::string> operation_names() const {
    std::vector<std::string> out;
    for (const auto& op : operations()) out.push_back(op->name());
    return out;
  }

  host::Ptr<host::BRepEdge> front, right;
};

// The two checks come after the dialog is read, edges first; each keeps the dialog open and creates nothing.
TEST_F(RemoverRun, ChecksKeepTheDialogOpen) {
  struct Case {
    const char* name;
    bool edge;
    const char* center;
    const char* deep;
    const char* message;
  };
  const Case cases[] = {{"no edge", false, kSpot, "None", "Please select at least one edge."},
                        {"no drill", true, "None", "None", "Please select at least one drill tool."},
                        {"neither", false, "None", "None", "Please select at least one edge."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui->clearMessages();
    auto command = dialog(c.edge ? std::vector{front} : std::vector<host::Ptr<host::BRepEdge>>{}, c.center, c.deep);
    EXPECT_FALSE(command->pressOK());
    EXPECT_TRUE(command->isOpen());
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(sketch_count(), 0u);
    EXPECT_TRUE(operations().empty());
    command->pressCancel();
  }
}

// The holes sit at the margin plus the deep drill's radius from the edge (0.5 cm diameter without a deep drill;
// the centre drill's never counts), and each chosen drill gets its operation.
TEST_F(RemoverRun, OffsetAndOperationsFromTheChosenDrills) {
  struct Case {
    const char* center;
    const char* deep;
    double offset_cm;
    std::vector<std::string> created;
  };
  const Case cases[] = {
      {kSpot, "None", 0.3, {"Remover - Center Drill"}},
      {"None", kDrill, 0.45, {"Remover - Deep Drill"}},
      {kSpot, kDrill, 0.45, {"Remover - Center Drill", "Remover - Deep Drill"}},
      {"None", kNoDiameter, 0.05, {"Remover - Deep Drill"}},
  };
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.center) + " / " + c.deep);
    ui->clearMessages();
    auto command = dialog({front}, c.center, c.deep);
    EXPECT_TRUE(command->pressOK());
    EXPECT_EQ(messages(), std::vector<std::string>{kSuccess});
    auto points = drill_points();
    ASSERT_EQ(points.size(), 9u);  // 40 mm at 5 mm
    for (const auto& p : points) {
      EXPECT_NEAR(std::fabs(p.y), c.offset_cm, 1e-9);
      EXPECT_NEAR(p.z, 1.0, 1e-9);
    }
    auto names = operation_names();
    EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<long>(before), names.end()), c.created);
    before = names.size();
  }
  EXPECT_EQ(sketch_count(), std::size(cases));  // every run makes its own sketch
}

// Both drills: one sketch "Remover_DrillPoints", centre drilling first, both on the same points, with the
// preset's speeds and the machine settings' heights.
TEST_F(RemoverRun, BothDrillsShareTheSketchPoints) {
  auto command = dialog({front, right}, kSpot, kDrill);
  input<host::ValueCommandInput>(command, "drill_depth")->value(1.5);
  EXPECT_TRUE(command->pressOK());
  EXPECT_FALSE(command->isOpen());
  auto sketch = last_sketch();
  ASSERT_TRUE(sketch);
  EXPECT_EQ(sketch->name(), "Remover_DrillPoints");
  // 9 and 7 points along the two edges; at their corner the two end points are one.
  EXPECT_EQ(sketch->sketchPoints()->count(), 9u + 7u - 1u);

  auto ops = operations();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->name(), "Remover - Center Drill");
  EXPECT_EQ(expr(ops[0], "cycleType"), "'drilling'");
  EXPECT_EQ(expr(ops[0], "bottomHeight_offset"), "-1.0 mm");
  EXPECT_EQ(ops[1]->name(), "Remover - Deep Drill");
  EXPECT_EQ(expr(ops[1], "cycleType"), "'deep-drilling'");
  EXPECT_EQ(expr(ops[1], "bottomHeight_offset"), "-15.0 mm");
  const auto holes = [](const host::Ptr<host::Operation>& op) {
    return host::cast<host::CadObjectParameterValue>(op->parameters()->itemByName("holePoints")->value())->value();
  };
  EXPECT_EQ(holes(ops[0]), holes(ops[1]));
  EXPECT_EQ(holes(ops[0]).size(), 15u);
  // AL6061 drills at 175 m/min: an 8 mm drill turns at 6963 rpm, under the default 12000 limit.
  EXPECT_EQ(expr(ops[1], "tool_spindleSpeed"), "6963 rpm");
  EXPECT_EQ(expr(ops[1], "clearanceHeight_offset"), "50.0 mm");
  EXPECT_EQ(expr(ops[1], "retractHeight_offset"), "10.0 mm");

  // Edges in the order picked: the right edge first gives its points first.
  auto reversed = dialog({right, front}, "None", kDrill);
  EXPECT_TRUE(reversed->pressOK());
  EXPECT_NEAR(drill_points().front().x, 4.0 - 0.45, 1e-9);
}

// The arrow, once shown on the first edge, chooses the side; flipping it moves every hole across.
TEST_F(RemoverRun, TheArrowChoosesTheSide) {
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "as placed");
    auto command = dialog({}, "None", kDrill);
    auto selection = input<host::SelectionCommandInput>(command, "edge_selection");
    selection->addSelection(front);
    sim::simulate_user_change(selection);
    auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
    ASSERT_TRUE(arrow->isVisible());
    arrow->isDirectionFlipped(flip);
    const double arrow_y = arrow->manipulatorDirection()->y * (flip ? -1 : 1);
    ASSERT_NEAR(std::fabs(arrow_y), 1.0, 1e-9);
    EXPECT_TRUE(command->pressOK());
    for (const auto& p : drill_points()) EXPECT_NEAR(p.y, arrow_y > 0 ? 0.45 : -0.45, 1e-9);
  }
}

// Outcomes after the checks close the dialog and say what stopped the run; nothing is made.
TEST_F(RemoverRun, OutcomesThatStopTheRun) {
  enum class Arrange { OtherDocumentWithoutActiveSetup, OtherDocumentWithoutCam, ZeroPitch };
  struct Case {
    const char* name;
    Arrange arrange;
    const char* message;
  };
  const Case cases[] = {{"no active setup", Arrange::OtherDocumentWithoutActiveSetup, "No active Setup found."},
                        {"no CAM product", Arrange::OtherDocumentWithoutCam, "CAM and Design products required."},
                        {"pitch of zero", Arrange::ZeroPitch, "No points generated from edges."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    part().activate(host_->app());
    ui->clearMessages();
    auto command = dialog({front}, kSpot, kDrill);
    // The run looks at the document active when OK is pressed.
    auto other = support::PartBuilder().box(40, 30, 10).build();
    std::shared_ptr<sim::SimCAM> other_cam;
    if (c.arrange == Arrange::ZeroPitch) {
      input<host::ValueCommandInput>(command, "pitch")->value(0);
    } else {
      other.activate(host_->app());
      if (c.arrange == Arrange::OtherDocumentWithoutActiveSetup) {
        sim::SetupOptions inactive;
        inactive.activate = false;
        other_cam = sim::camOf(other.document);
        sim::addSetup(other_cam, {other.body}, inactive);
      }
    }
    EXPECT_TRUE(command->pressOK());
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(sketch_count(), 0u);
    EXPECT_EQ(other.design->rootComponent()->sketches()->count(), 0u);
    EXPECT_TRUE(operations().empty());
  }
}

// A host call that fails once the dialog is read (here the document closed under the dialog) is reported with
// its trace; nothing is made, and the dialog closes.
TEST_F(RemoverRun, AHostFailureWhileCreatingIsReportedWithItsTrace) {
  auto command = dialog({front}, kSpot, kDrill);
  host_->app().setActiveDocument(nullptr);
  EXPECT_TRUE(command->pressOK());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].rfind("Create operations failed:\n", 0), 0u) << messages()[0];
  EXPECT_NE(messages()[0].find("no active document"), std::string::npos) << messages()[0];
  EXPECT_FALSE(command->isOpen());
  EXPECT_EQ(sketch_count(), 0u);
  EXPECT_TRUE(operations().empty());
}

// An operation the host refuses is named in the message instead of the success text; the other one and the
// sketch stay, and the dialog closes (a retry would only add a second sketch).
TEST_F(RemoverRun, AnOperationNotCreatedIsNamed) {
  auto command = dialog({front}, kSpot, kRefused);
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "Drill points created, but these operations could not be created: Remover - Deep Drill"});
  EXPECT_EQ(operation_names(), std::vector<std::string>{"Remover - Center Drill"});
  EXPECT_EQ(sketch_count(), 1u);
}

// Drills are found by their text and their kind: a centre-drill choice that names a deep drill is no drill, and
// of two entries with one text the first in the list serves.
TEST_F(RemoverRun, DrillsAreFoundByTextAndKind) {
  auto command = dialog({front}, "None", "None");
  input<host::DropDownCommandInput>(command, "center_drill")->listItems()->add(kDrill, true, "");
  EXPECT_FALSE(command->pressOK());
  EXPECT_EQ(messages(), std::vector<std::string>{"Please select at least one drill tool."});

  auto& tools = module->_drill_tools;
  auto first = std::find_if(tools.begin(), tools.end(), [](const auto& e) { return e.display == kDrill; });
  ASSERT_NE(first, tools.end());
  const auto meant = first->tool;
  auto twin = *first;
  twin.tool = tools.front().tool;  // another tool behind the same text, later in the list
  tools.push_back(twin);
  choose(command, "center_drill", "None");
  choose(command, "deep_drill", kDrill);
  EXPECT_TRUE(command->pressOK());
  ASSERT_EQ(operations().size(), 1u);
  EXPECT_EQ(operations()[0]->tool(), meant);
}

// Without the material store and the machine settings (neither could be loaded) the operation keeps the
// host's speeds and heights; with them, the preset's and the settings' apply.
TEST_F(RemoverRun, WithoutNeighboursTheHostKeepsItsSpeedsAndHeights) {
  const fs::path lonely = fs::path(host_->appData()) / "lonely";
  fs::create_directories(lonely);
  module_dir = lonely.string();
  auto command = dialog({front}, "None", kDrill);
  EXPECT_FALSE(module->MATERIALS_AVAILABLE);
  EXPECT_FALSE(module->SETTINGS_AVAILABLE);
  EXPECT_TRUE(command->pressOK());
  auto without = operations().back();

  module_dir.clear();
  auto reference = dialog({front}, "None", kDrill);
  EXPECT_TRUE(module->MATERIALS_AVAILABLE && module->SETTINGS_AVAILABLE);
  EXPECT_TRUE(reference->pressOK());
  auto with = operations().back();
  auto strategy_defaults = setup()->operations()->createInput("drill")->parameters();
  for (const char* name : {"tool_spindleSpeed", "tool_feedCutting", "clearanceHeight_offset"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(expr(without, name), strategy_defaults->itemByName(name)->expression());
    EXPECT_NE(expr(with, name), expr(without, name));
  }
}

// The operations go into the first active setup.
TEST_F(RemoverRun, OperationsGoIntoTheActiveSetup) {
  auto second = sim::addSetup(cam(), {part().body});  // made active, the first one no longer is
  auto command = dialog({front}, "None", kDrill);
  EXPECT_TRUE(command->pressOK());
  EXPECT_TRUE(operations().empty());
  EXPECT_EQ(second->allOperations()->count(), 1u);
}

// A dialog the run cannot read keeps it open with the trace.
TEST_F(RemoverRun, ADialogThatCannotBeReadKeepsItOpen) {
  auto command = dialog({front}, kSpot, "None");
  input<host::DropDownCommandInput>(command, "materialPreset")->selectedItem()->isSelected(false);
  EXPECT_FALSE(command->pressOK());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].rfind("Execute failed:\n", 0), 0u) << messages()[0];
  EXPECT_EQ(sketch_count(), 0u);
}

}  // namespace
}  // namespace chain_drill_test

namespace chain_drill_test {
namespace {

// Where the drill points of a run land, the dialog's arrow shown by the selection as a user makes it: left as
// it first points, every point lies on the material side of the chain; flipped, every point lies beyond it.
TEST_F(RemoverRun, DrillPointsLandOnTheMaterialSideUnlessTheUserFlipsTheArrow) {
  const auto top = edges_where(part(), [](const Point3D& p) { return std::fabs(p.z - 10) < 1e-6; });
  ASSERT_EQ(top.size(), 4u);
  // On the material side: within the part's outline (an edge's end point, moved square to its edge, lies on the
  // neighbouring edge).
  auto inside = [](const Point3D& p) { return p.x > -1e-9 && p.x < 4.0 + 1e-9 && p.y > -1e-9 && p.y < 3.0 + 1e-9; };
  struct Case {
    const char* name;
    std::vector<host::Ptr<host::BRepEdge>> edges;
    bool flipped;
  };
  std::vector<Case> cases;
  for (size_t first = 0; first < top.size(); ++first) {
    std::vector<host::Ptr<host::BRepEdge>> rotated(top.begin() + first, top.end());
    rotated.insert(rotated.end(), top.begin(), top.begin() + first);
    cases.push_back({"the top face's outline", rotated, false});
    cases.push_back({"the top face's outline, arrow flipped", rotated, true});
  }
  cases.push_back({"one edge of the top face", {front}, false});
  cases.push_back({"another edge of the top face", {right}, false});
  cases.push_back({"one edge, arrow flipped", {front}, true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto command = dialog(c.edges, "None", kDrill);
    sim::simulate_user_change(input<host::SelectionCommandInput>(command, "edge_selection"));
    auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
    ASSERT_TRUE(arrow->isVisible());
    arrow->isDirectionFlipped(c.flipped);
    EXPECT_TRUE(command->pressOK());
    EXPECT_EQ(messages().back(), kSuccess);
    const auto points = drill_points();
    ASSERT_FALSE(points.empty());
    for (const auto& p : points) EXPECT_NE(inside(p), c.flipped) << p.x << ", " << p.y;
  }
}

// A plate 60 x 40 mm with a notch 10 mm wide and 20 mm deep cut in from its front, left of its middle: the
// open chains of its top outline less one edge, each begun at the edge after the one left out (the notch's far
// wall first among them, where the selection's centre lies on the side away from the plate). With the arrow as
// the dialog first shows it, every hole lies on the top face, clear of every selected edge by the offset;
// flipped, none lies inside it.
TEST_F(RemoverRun, AnOpenChainDrillsAllAlongItOnTheSideTheArrowPointsTo) {
  make_part(
      support::PartBuilder()
          .box(60, 40, 10)
          .pocket({.x = 15, .y = 10, .width = 10, .length = 20, .through = true, .openSide = support::Side::YMin}));
  host::Ptr<host::BRepFace> top;
  for (const auto& face : part().body->faces())
    if (std::fabs(face->pointOnFace().z - 1.0) < 1e-9) top = face;
  ASSERT_TRUE(top);
  std::vector<host::Ptr<host::BRepEdge>> outline;
  for (const auto& loop : top->loops())
    for (const auto& edge : loop->edges()) outline.push_back(edge);
  ASSERT_EQ(outline.size(), 8u);
  std::vector<std::pair<Point3D, Point3D>> segments;  // the outline, edge by edge (all straight)
  for (const auto& edge : outline)
    segments.emplace_back(edge->startVertex()->geometry(), edge->endVertex()->geometry());
  auto distance = [](const Point3D& p, const std::pair<Point3D, Point3D>& s) {
    const double dx = s.second.x - s.first.x, dy = s.second.y - s.first.y, len2 = dx * dx + dy * dy;
    const double t = std::clamp(((p.x - s.first.x) * dx + (p.y - s.first.y) * dy) / len2, 0.0, 1.0);
    return std::hypot(s.first.x + t * dx - p.x, s.first.y + t * dy - p.y);
  };
  // Within the outline, or on it: a free end of the chain, moved square to its edge, lies on the edge left out.
  auto within = [&](const Point3D& p, bool outline_counts) {
    bool inside = false;
    for (const auto& [a, b] : segments) {
      if (distance(p, {a, b}) < 1e-6) return outline_counts;
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
  };
  for (size_t left_out = 0; left_out < outline.size(); ++left_out) {
    std::vector<host::Ptr<host::BRepEdge>> chain;
    for (size_t k = 1; k < outline.size(); ++k) chain.push_back(outline[(left_out + k) % outline.size()]);
    for (bool flipped : {false, true}) {
      SCOPED_TRACE(testing::Message() << "edge " << left_out << " left out" << (flipped ? ", arrow flipped" : ""));
      auto command = dialog(chain, "None", kDrill);
      sim::simulate_user_change(input<host::SelectionCommandInput>(command, "edge_selection"));
      auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
      ASSERT_TRUE(arrow->isVisible());
      arrow->isDirectionFlipped(flipped);
      EXPECT_TRUE(command->pressOK());
      EXPECT_EQ(messages().back(), kSuccess);
      const auto points = drill_points();
      ASSERT_GT(points.size(), 10u);
      for (const auto& p : points) {
        EXPECT_EQ(within(p, !flipped), !flipped) << p.x << ", " << p.y;
        for (const auto& edge : chain)
          EXPECT_GE(distance(p, {edge->startVertex()->geometry(), edge->endVertex()->geometry()}), 0.45 - 1e-6)
              << p.x << ", " << p.y;
      }
    }
  }
}

// The deep drill is added but its feeds cannot be read: the message says so, and does not call it missing.
TEST_F(RemoverRun, AnOperationAddedButLeftIncompleteIsNotCalledMissing) {
  auto deep = sim::SimTool::fromJson(tool_entry("drill", "8mm Drill", 8).dump());
  const json broken = {{"Drilling", {{"Vc", 30}, {"fn_tiers", json::array({json::array({1, 2, 3})})}}}};
  chain_drill::_create_remover_operations({front}, 0.5, 1.0, 1.0, nullptr, deep, std::nullopt, broken, std::nullopt,
                                          host::Application::get()->userInterface());
  EXPECT_EQ(messages(), std::vector<std::string>{"Drill points created, but these operations were created but could "
                                                 "not be completed: Remover - Deep Drill.\nThe material preset has "
                                                 "cutting values that cannot be used: Drilling fn_tiers ([[1,2,3]]). "
                                                 "No spindle speeds or feeds were taken from them."});
  EXPECT_EQ(operation_names(), std::vector<std::string>{"Remover - Deep Drill"});
}

// Presets of the user's file picked in the dialog: drilling values that cannot be used are named, with the
// preset, in the run's one message in place of the success text; the operations are made all the same.
TEST_F(RemoverRun, DrillingValuesOfThePresetThatCannotBeUsedAreNamed) {
  fs::create_directories(fs::path(host_->appData()) / "Kelvane");
  std::ofstream(fs::path(host_->appData()) / "Kelvane" / "User_Materials.json") << R"({
      "00 Usable": {"Drilling": {"Vc": 100, "fn_tiers": [[10, 0.05]]}},
      "01 Speed in words": {"Drilling": {"Vc": "fast", "fn_tiers": [[10, 0.05]]}},
      "02 Speed below zero": {"Drilling": {"Vc": -40}},
      "03 Drilling no record": {"Drilling": "none"}})";
  struct Case {
    const char* preset;
    std::string message;
    const char* speed;  // the deep drill's spindle speed; 3000 rpm is the host's own
  };
  const std::string tail = ". No spindle speeds or feeds were taken from them.";
  const Case cases[] = {
      {"00 Usable", kSuccess, "3979 rpm"},
      // The speed the preset lacks is the one the drilling falls back on, 30 m/min: 1194 rpm for 8 mm.
      {"01 Speed in words",
       "Chain Drill operations created.\nMaterial preset \"01 Speed in words\" has cutting values that cannot be "
       "used: Drilling Vc (\"fast\")" +
           tail,
       "1194 rpm"},
      {"02 Speed below zero",
       "Chain Drill operations created.\nMaterial preset \"02 Speed below zero\" has cutting values that cannot "
       "be used: Drilling Vc (-40)" +
           tail,
       "3000 rpm"},
      {"03 Drilling no record",
       "Drill points created, but these operations were created but could not be completed: Remover - Deep Drill."
       "\nMaterial preset \"03 Drilling no record\" has cutting values that cannot be used: Drilling (\"none\")" +
           tail,
       "3000 rpm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    const size_t ops_before = operations().size();
    auto command = dialog({front}, "None", kDrill);
    choose(command, "materialPreset", c.preset);
    EXPECT_TRUE(command->pressOK());
    EXPECT_EQ(messages().back(), c.message);
    ASSERT_EQ(operations().size(), ops_before + 1);
    EXPECT_EQ(expr(operations().back(), "tool_spindleSpeed"), c.speed);
  }
}

}  // namespace
}  // namespace chain_drill_test
