// The Remover dialog in the simulated host: its inputs as it opens, and its reactions to a new tool library and
// to the edge selection.
#include <gtest/gtest.h>

#include <cmath>

#include "host/api/cam.h"
#include "tests/unit/chain_drill/fake_edge.h"
#include "tests/unit/chain_drill/remover_fixture.h"

using namespace kelvane;

namespace chain_drill_test {
namespace {

using host::Point3D;
using host::Vector3D;

class RemoverDialog : public RemoverHost {
 protected:
  void SetUp() override {
    RemoverHost::SetUp();
    write_library("Shop/Drills B.json",
                  {tool_entry("drill", "8mm Drill", 8), tool_entry("drill", "4mm Drill", 4),
                   tool_entry("spot drill", "6mm Spot", 6), tool_entry("flat end mill", "6mm End Mill", 6)});
    write_library("Drills A.json", {tool_entry("spot drill", "3mm Spot", 3), tool_entry("drill", "5mm Drill", 5),
                                    tool_entry("center drill", "Center A2", 2)});
  }
};

TEST_F(RemoverDialog, OpensWithItsInputsInOrder) {
  make_part(support::PartBuilder().box(40, 30, 10));
  auto command = open();
  auto inputs = command->commandInputs();
  struct Row {
    const char* id;
    const char* label;
  };
  const Row rows[] = {
      {"materialPreset", "Material Preset"},    {"toolLibrary", "Tool Library"},   {"edge_selection", "Select Edges"},
      {"offset_direction", "Offset Direction"}, {"center_drill", "Center Drill"},  {"deep_drill", "Deep Drill"},
      {"offset_margin", "Offset Margin"},       {"pitch", "Pitch (Hole Spacing)"}, {"drill_depth", "Drill Depth"}};
  ASSERT_EQ(inputs->count(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(inputs->item(i)->id(), rows[i].id);
    EXPECT_EQ(inputs->item(i)->name(), rows[i].label);
  }

  auto materials = input<host::DropDownCommandInput>(command, "materialPreset");
  auto names = items(materials);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 28u);
  EXPECT_EQ(selected(materials), "AL6061 (Al-Mg-Si)");
  EXPECT_EQ(materials->dropDownStyle(), host::DropDownStyles::TextListDropDownStyle);

  auto libraries = input<host::DropDownCommandInput>(command, "toolLibrary");
  EXPECT_EQ(items(libraries), (std::vector<std::string>{"Drills A.json", "Shop/Drills B.json"}));
  EXPECT_EQ(selected(libraries), "Drills A.json");
  auto center = input<host::DropDownCommandInput>(command, "center_drill");
  auto deep = input<host::DropDownCommandInput>(command, "deep_drill");
  EXPECT_EQ(items(center), (std::vector<std::string>{"None", "Ø2.0 - Center A2", "Ø3.0 - 3mm Spot"}));
  EXPECT_EQ(items(deep), (std::vector<std::string>{"None", "Ø5.0 - 5mm Drill"}));
  EXPECT_EQ(selected(center), "None");
  EXPECT_EQ(selected(deep), "None");

  auto edges = host::cast<sim::SimSelectionInput>(input<host::SelectionCommandInput>(command, "edge_selection"));
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->commandPrompt(), "Select edges to drill along");
  EXPECT_EQ(edges->selectionFilters(), (std::vector<std::string>{"Edges", "SketchCurves"}));
  EXPECT_EQ(edges->minimumSelections(), 1);
  EXPECT_EQ(edges->maximumSelections(), 0);
  EXPECT_EQ(edges->selectionCount(), 0u);

  auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
  EXPECT_FALSE(arrow->isVisible());
  ASSERT_TRUE(arrow->manipulatorDirection());
  EXPECT_TRUE(arrow->manipulatorDirection()->isEqualTo(Vector3D::create(1, 0, 0)));

  struct Value {
    const char* id;
    double cm;
    const char* shown;
  };
  for (const Value& v :
       {Value{"offset_margin", 0.05, "0.5 mm"}, Value{"pitch", 0.5, "5 mm"}, Value{"drill_depth", 2.0, "20 mm"}}) {
    auto value = input<host::ValueCommandInput>(command, v.id);
    EXPECT_EQ(value->unitType(), "mm");
    EXPECT_DOUBLE_EQ(value->value(), v.cm);
    EXPECT_EQ(value->expression(), v.shown);
  }
  EXPECT_EQ(command->okButtonText(), "OK");
}

// Without the material store or any tool library the dialog still opens: no material list, no library list,
// and drill lists that offer "None" alone.
TEST_F(RemoverDialog, OpensWithoutNeighboursOrLibraries) {
  fs::remove_all(library_folder());
  const fs::path lonely = fs::path(host_->appData()) / "lonely";
  fs::create_directories(lonely);
  module = std::make_shared<chain_drill::ChainDrillModule>(
      host::ModuleInfo{"chain_drill", (lonely / "chain_drill.so").string(), lonely.string()});
  EXPECT_FALSE(module->MATERIALS_AVAILABLE);
  EXPECT_FALSE(module->SETTINGS_AVAILABLE);
  EXPECT_EQ(host_->loader().searchPath().front(), lonely.string());

  auto definition = ui->commandDefinitions()->addButtonDefinition("bare", "Bare", "");
  auto created = std::make_shared<CreatedHandler>(
      [this](const host::Ptr<host::Command>& command) { module->create_ui(command->commandInputs(), nullptr); });
  definition->commandCreated()->add(created);
  auto command = ui->press("bare");
  auto inputs = command->commandInputs();
  ASSERT_EQ(inputs->count(), 7u);
  EXPECT_EQ(inputs->item(0)->id(), "edge_selection");
  EXPECT_EQ(items(input<host::DropDownCommandInput>(command, "center_drill")), std::vector<std::string>{"None"});
  EXPECT_EQ(items(input<host::DropDownCommandInput>(command, "deep_drill")), std::vector<std::string>{"None"});
  EXPECT_TRUE(ui->messages().empty());

  // Loading the module again does not put its folder on the path twice.
  const size_t path_length = host_->loader().searchPath().size();
  chain_drill::ChainDrillModule again(
      host::ModuleInfo{"chain_drill", (lonely / "chain_drill.so").string(), lonely.string()});
  EXPECT_EQ(host_->loader().searchPath().size(), path_length);
}

// Another library refills both drill lists from that library, "None" selected again; a reopened dialog starts
// from the first library; a change of any other input changes nothing.
TEST_F(RemoverDialog, ChoosingALibraryRefillsBothDrillLists) {
  make_part(support::PartBuilder().box(40, 30, 10));
  auto command = open();
  auto center = input<host::DropDownCommandInput>(command, "center_drill");
  auto deep = input<host::DropDownCommandInput>(command, "deep_drill");
  deep->listItems()->item(1)->isSelected(true);

  sim::simulate_list_choice(input<host::DropDownCommandInput>(command, "toolLibrary"), 1);
  EXPECT_EQ(items(center), (std::vector<std::string>{"None", "Ø6.0 - 6mm Spot"}));
  EXPECT_EQ(items(deep), (std::vector<std::string>{"None", "Ø4.0 - 4mm Drill", "Ø8.0 - 8mm Drill"}));
  EXPECT_EQ(selected(deep), "None");
  ASSERT_EQ(module->_drill_tools.size(), 3u);

  for (const char* id : {"pitch", "offset_margin", "drill_depth", "center_drill", "materialPreset"}) {
    sim::simulate_user_change(command->commandInputs()->itemById(id));
    EXPECT_EQ(items(deep).size(), 3u) << id;
  }

  // A library name the dialog does not know leaves everything as it was.
  module->_tool_lib_paths.clear();
  sim::simulate_list_choice(input<host::DropDownCommandInput>(command, "toolLibrary"), 0);
  EXPECT_EQ(items(deep).size(), 3u);
  EXPECT_EQ(module->_drill_tools.size(), 3u);

  command->pressCancel();
  auto reopened = open();
  EXPECT_EQ(selected(input<host::DropDownCommandInput>(reopened, "toolLibrary")), "Drills A.json");
  EXPECT_EQ(items(input<host::DropDownCommandInput>(reopened, "deep_drill")),
            (std::vector<std::string>{"None", "Ø5.0 - 5mm Drill"}));
}

// The arrow sits on the first selected edge at its middle parameter, square to the edge and to the drill axis:
// the right-hand side of the edge's direction seen from the axis tip, so a setup machined from below turns it
// around. Emptying the selection hides it.
TEST_F(RemoverDialog, EdgeSelectionPlacesTheArrow) {
  struct Case {
    const char* name;
    bool cam;
    bool active;
    bool flipped;
    double sign;  // of the arrow relative to tangent x (0, 0, 1)
  };
  const Case cases[] = {{"no CAM product", false, false, false, 1},
                        {"no active setup", true, false, false, 1},
                        {"setup Z up", true, true, false, 1},
                        {"setup machined from below", true, true, true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const support::Part part = support::PartBuilder().box(40, 30, 10).build();
    part.activate(host_->app());
    std::shared_ptr<sim::SimCAM> cam;
    host::Ptr<host::Setup> setup;
    if (c.cam) {
      cam = sim::camOf(part.document);
      sim::SetupOptions options;
      options.activate = c.active;
      options.flipped = c.flipped;
      setup = sim::addSetup(cam, {part.body}, options);
    }
    auto first =
        edges_where(part, [](const Point3D& p) { return std::fabs(p.y) < 1e-6 && std::fabs(p.z - 10) < 1e-6; });
    auto second =
        edges_where(part, [](const Point3D& p) { return std::fabs(p.x - 40) < 1e-6 && std::fabs(p.z - 10) < 1e-6; });
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);

    auto command = open();
    auto selection = input<host::SelectionCommandInput>(command, "edge_selection");
    auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
    selection->addSelection(first[0]);
    sim::simulate_user_change(selection);
    selection->addSelection(second[0]);
    sim::simulate_user_change(selection);  // still on the first edge

    auto evaluator = first[0]->evaluator();
    double s = 0, e = 0;
    ASSERT_TRUE(evaluator->getParameterExtents(s, e));
    Point3D mid;
    Vector3D tangent;
    ASSERT_TRUE(evaluator->getPointAtParameter((s + e) / 2, mid));
    ASSERT_TRUE(evaluator->getTangent((s + e) / 2, tangent));
    // Into the material: toward the top face the first edge bounds when that face looks up the drill axis; from
    // below no face of the edge does, and the arrow stays square to the edge and the axis.
    Vector3D expected = c.flipped ? tangent.crossProduct(Vector3D::create(0, 0, c.sign)) : Vector3D::create(0, 1, 0);
    expected.normalize();
    EXPECT_TRUE(arrow->isVisible());
    ASSERT_TRUE(arrow->manipulatorOrigin() && arrow->manipulatorDirection());
    EXPECT_TRUE(arrow->manipulatorOrigin()->isEqualTo(mid, 1e-9));
    EXPECT_TRUE(arrow->manipulatorDirection()->isEqualTo(expected, 1e-9));
    EXPECT_NEAR(arrow->manipulatorDirection()->length(), 1.0, 1e-12);

    selection->clearSelection();
    sim::simulate_user_change(selection);
    EXPECT_FALSE(arrow->isVisible());
    command->pressCancel();
  }
}

// An edge whose parameter range runs from 0 to 4 is placed at parameter 2; a tangent of any length gives a
// unit arrow; an edge along the drill axis or one whose evaluation fails leaves the arrow as it was.
TEST_F(RemoverDialog, ArrowFromTheEdgesEvaluator) {
  make_part(support::PartBuilder().box(40, 30, 10));
  auto command = open();
  auto selection = host::cast<sim::SimSelectionInput>(input<host::SelectionCommandInput>(command, "edge_selection"));
  auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");

  FakeLine skewed{Point3D::create(0, 0, 0), Point3D::create(3, 0, 0), 0, 4, Vector3D::create(5, 5, 5)};
  selection->addSelection(FakeEdge::of(skewed));
  sim::simulate_user_change(selection);
  EXPECT_TRUE(arrow->isVisible());
  EXPECT_TRUE(arrow->manipulatorOrigin()->isEqualTo(Point3D::create(1.5, 0, 0), 1e-12));
  EXPECT_TRUE(arrow->manipulatorDirection()->isEqualTo(Vector3D::create(0, -1, 0), 1e-12));

  FakeLine refused{Point3D::create(5, 5, 0), Point3D::create(9, 5, 0)};
  refused.refuse_tangent = [](double) { return true; };
  for (const auto& edge : {FakeEdge::of(refused), FakeEdge::line(Point3D::create(1, 1, 0), Point3D::create(1, 1, 2))}) {
    selection->clearSelection();
    selection->addSelection(edge);
    sim::simulate_user_change(selection);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_TRUE(arrow->manipulatorOrigin()->isEqualTo(Point3D::create(1.5, 0, 0), 1e-12));
  }

  // With no document open an emptied selection still hides the arrow; a selection leaves it alone.
  host_->app().setActiveDocument(nullptr);
  sim::simulate_user_change(selection);
  EXPECT_TRUE(arrow->isVisible());
  selection->clearSelection();
  sim::simulate_user_change(selection);
  EXPECT_FALSE(arrow->isVisible());
  EXPECT_TRUE(ui->messages().empty());
}

}  // namespace
}  // namespace chain_drill_test
