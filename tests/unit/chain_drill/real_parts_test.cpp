// The Remover on real parts nobody here modelled: the outline of each part's top face, drilled inward with the
// sample library's centre drill and 8 mm drill. The host accepts both operations and generates valid toolpaths.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/chain_drill/remover_fixture.h"

namespace chain_drill_test {
namespace {

// The highest up-facing planar face of the bodies, the largest at that height.
host::Ptr<host::BRepFace> top_face(const std::vector<host::Ptr<host::BRepBody>>& bodies) {
  host::Ptr<host::BRepFace> best;
  double best_z = -1e300, best_area = 0;
  for (const auto& body : bodies)
    for (const auto& face : body->faces()) {
      if (!host::cast<host::Plane>(face->geometry())) continue;
      host::Vector3D normal;
      face->evaluator()->getNormalAtPoint(face->pointOnFace(), normal);
      if (normal.z < 0.999) continue;
      const double z = face->pointOnFace().z;
      if (z > best_z + 1e-6 || (std::fabs(z - best_z) <= 1e-6 && face->area() > best_area)) {
        best = face;
        best_z = z;
        best_area = face->area();
      }
    }
  return best;
}

struct RealPart {
  const char* file;
  bool convex;       // the top face's outline holds its own centre
  double scale = 1;  // the MFCAD cubes are 10 mm: an 8 mm drill has room only when they are scaled
};
void PrintTo(const RealPart& p, std::ostream* os) { *os << p.file; }

class RemoverOnRealParts : public RemoverHost, public ::testing::WithParamInterface<RealPart> {};

TEST_P(RemoverOnRealParts, OutlineOfTheTopFaceDrilledInward) {
  const std::string path = kelvane_test::testdata(GetParam().file);
  ASSERT_TRUE(fs::exists(path)) << path << " is missing";
  sim::installSampleLibraries(host_->appData());
  auto document = sim::openStepDocument(path, {.scale = GetParam().scale});
  auto design = sim::designOf(document);
  const auto& bodies = design->rootComponent()->bRepBodies();
  ASSERT_FALSE(bodies.empty());
  SetupHost::open(document, host::Entities(bodies.begin(), bodies.end()));
  auto face = top_face(bodies);
  ASSERT_TRUE(face);
  host::Ptr<host::BRepLoop> outer;
  for (const auto& loop : face->loops())
    if (loop->isOuter()) outer = loop;
  ASSERT_TRUE(outer);

  auto command = open();
  // The first library in name order holds no drills; the user picks the one that does.
  auto libraries = input<host::DropDownCommandInput>(command, "toolLibrary");
  ASSERT_EQ(items(libraries), (std::vector<std::string>{"Milling Tools (Metric).json", "Orrimax Tools Library.json"}));
  EXPECT_EQ(items(input<host::DropDownCommandInput>(command, "deep_drill")), std::vector<std::string>{"None"});
  sim::simulate_list_choice(libraries, 1);
  auto center = input<host::DropDownCommandInput>(command, "center_drill");
  auto deep = input<host::DropDownCommandInput>(command, "deep_drill");
  EXPECT_EQ(items(center).size(), 1u + 7u + 5u);  // spot drills and centre drills
  EXPECT_EQ(items(deep).size(), 1u + 40u);
  EXPECT_EQ(items(center)[1], "Ø1.0 - Center Drill A1/3.15");

  auto selection = input<host::SelectionCommandInput>(command, "edge_selection");
  for (const auto& edge : outer->edges()) selection->addSelection(edge);
  sim::simulate_user_change(selection);
  // The user turns the arrow onto the face when it shows off it: the holes are to go inside.
  auto arrow = input<host::DirectionCommandInput>(command, "offset_direction");
  ASSERT_TRUE(arrow->isVisible());
  auto tip = *arrow->manipulatorOrigin();
  tip.translateBy(host::Vector3D::create(arrow->manipulatorDirection()->x * 0.01,
                                         arrow->manipulatorDirection()->y * 0.01,
                                         arrow->manipulatorDirection()->z * 0.01));
  arrow->isDirectionFlipped(!face->isPointOnFace(tip));
  for (size_t i = 0; i < center->listItems()->count(); ++i)
    if (center->listItems()->item(i)->name() == "Ø2.0 - Center Drill A2/5")
      center->listItems()->item(i)->isSelected(true);
  for (size_t i = 0; i < deep->listItems()->count(); ++i)
    if (deep->listItems()->item(i)->name() == "Ø8.0 - 8mm Drill 5xD") deep->listItems()->item(i)->isSelected(true);
  EXPECT_TRUE(command->pressOK());
  EXPECT_EQ(messages(), std::vector<std::string>{"Chain Drill operations created successfully!"});

  auto sketch = design->rootComponent()->sketches()->itemByName("Remover_DrillPoints");
  ASSERT_TRUE(sketch);
  const double top_z = face->pointOnFace().z;
  size_t on_face = 0;
  for (size_t i = 0; i < sketch->sketchPoints()->count(); ++i) {
    auto p = sketch->sketchPoints()->item(i)->worldGeometry();
    EXPECT_NEAR(p.z, top_z, 1e-6);
    on_face += face->isPointOnFace(p) ? 1 : 0;
  }
  ASSERT_GT(sketch->sketchPoints()->count(), 8u);
  // Inward: the holes fall on the top face itself, except where a feature comes close to the outline. The
  // side is the one toward the centre of the selected edges, so an outline whose centre lies outside the face
  // (CTC-02's top face is E-shaped, its centre in the notch) drills the notch's edges on the far side.
  if (GetParam().convex) {
    EXPECT_GT(on_face * 2, sketch->sketchPoints()->count());
  }

  auto ops = operations();
  ASSERT_EQ(ops.size(), 2u);
  for (int i = 0; i < 10000 && (ops[0]->isGenerating() || ops[1]->isGenerating()); ++i) host::doEvents();
  for (const auto& op : ops) EXPECT_TRUE(op->isToolpathValid()) << op->name() << ": " << op->generationMessage();
}

INSTANTIATE_TEST_SUITE_P(Files, RemoverOnRealParts,
                         ::testing::Values(RealPart{"nist/nist_ctc_02_asme1_ap242.stp", false},
                                           RealPart{"mfcad/0-1-3-6-19.step", true, 10},
                                           RealPart{"mfcad/2-7-10-10-11-23.step", true, 10}));

}  // namespace
}  // namespace chain_drill_test
