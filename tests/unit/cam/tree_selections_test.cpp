// What the CAM tree records of each selection: its kind, the tokens of what it was made from, the faces' places
// in the body's face order, and the flags a programmer checks.
#include <gtest/gtest.h>

#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tree.h"
#include "host/sim/sim_host.h"
#include "tests/support/part_builder.h"
#include "tests/support/setup_host.h"

namespace {

using nlohmann::ordered_json;

// 1-based place of the face in the body's faces.
int place(const host::Ptr<host::BRepBody>& body, const host::Ptr<host::BRepFace>& face) {
  // Counting from 1 leaves 0 free to mean that the face is not in the body.
  int i = 0;
  for (const auto& f : body->faces()) {
    ++i;
    if (f == face) return i;
  }
  return 0;
}

// Gives a pocket operation two kinds of curve selection and a drill its hole face, then compares
// the whole recorded entries, so an extra, missing or renamed field fails the test. No toolpath is
// generated, as the tree records selections from the added operations alone.
TEST(TreeSelections, EachSelectionWithItsKindEntitiesFacesAndFlags) {
  support::SetupHost rig(support::bare_host_options());
  rig.open(support::PartBuilder()
               .box(60, 40, 20)
               .pocket({.x = 20, .y = 20, .width = 20, .length = 20, .depth = 5})
               .hole({.x = 45, .y = 20, .diameter = 6})
               .build());
  const auto& part = rig.part();
  const auto& cam = rig.cam();
  const auto& setup = rig.setup();
  // The floor lies at 20 - 5 = 15 mm. The pocket is 20 mm wide around x = 20, so its wall stands
  // at x = 10, and z = 17 is between the floor and the top.
  const auto floor = part.faceAt(20, 20, 15);
  const auto wall = part.faceAt(10, 20, 17);
  const auto hole = part.facesOfType(host::SurfaceTypes::CylinderSurfaceType).at(0);
  ASSERT_TRUE(floor && wall && hole);

  auto pocket = setup->operations()->createInput("pocket2d");
  {
    auto value = host::cast<host::CadContours2dParameterValue>(pocket->parameters()->itemByName("pockets")->value());
    // The selections are filled in first and take effect on the parameter through
    // applyCurveSelections. Their order of creation, pocket and then face contour, is the order
    // expected in the tree.
    auto selections = value->getCurveSelections();
    selections->createNewPocketSelection()->setInputGeometry({floor});
    auto contour = selections->createNewFaceContourSelection();
    // The wall is given before the floor on purpose of the check below: entities and faces must
    // both keep this order, so that each token matches its place.
    contour->setInputGeometry({wall, floor});
    contour->setLoopType(host::LoopTypes::OnlyOutsideLoops);
    contour->setSideType(host::SideTypes::AlwaysOutsideSideType);
    value->applyCurveSelections(selections);
  }
  setup->operations()->add(pocket);
  auto drill = setup->operations()->createInput("drill");
  host::cast<host::CadObjectParameterValue>(drill->parameters()->itemByName("holeFaces")->value())->setValue({hole});
  setup->operations()->add(drill);

  const auto items = sim::camTree(*cam)["setups"][0]["items"];
  ASSERT_EQ(items.size(), 2u);
  const ordered_json floor_place = place(part.body, floor), wall_place = place(part.body, wall);
  // The loop and side types appear only on the face contour, while both kinds carry
  // samePlaneFaces.
  EXPECT_EQ(items[0]["selections"], (ordered_json{{"pockets",
                                                   {{{"kind", "pocket"},
                                                     {"entities", {floor->entityToken()}},
                                                     {"faces", {floor_place}},
                                                     {"samePlaneFaces", false}},
                                                    {{"kind", "face contour"},
                                                     {"entities", {wall->entityToken(), floor->entityToken()}},
                                                     {"faces", {wall_place, floor_place}},
                                                     {"loopType", "outside"},
                                                     {"sideType", "outside"},
                                                     {"samePlaneFaces", false}}}}}));
  // The parameter list gives just the count; the details stand under "selections".
  EXPECT_EQ(items[0]["parameters"]["pockets"], "2 curve selections");
  EXPECT_EQ(
      items[1]["selections"]["holeFaces"],
      (ordered_json{{{"kind", "faces"}, {"entities", {hole->entityToken()}}, {"faces", {place(part.body, hole)}}}}));
}

}  // namespace
