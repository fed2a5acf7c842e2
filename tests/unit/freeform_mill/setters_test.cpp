// The operation setters: one parameter, the machined surface group and the face-contour boundary, and what
// each does on an operation that lacks what it writes.
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using support::PartBuilder;
using Mill = freeform::FreeformMillModule;

TEST(Setters, WriteSelectionsAndParametersTheOperationOffers) {
  Rig rig(PartBuilder().box(60, 40, 20).cut(above_tilted_plane(20, 18, 10.0)).build());
  const auto tool = rig.tools(Rig::standard_library())[2];
  const auto top = rig.part().faceAt(30, 5, 20);
  const auto side = rig.part().faceAt(0, 10, 10);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(side, nullptr);
  auto op = rig.mill->add_operation(rig.setup(), "parallel", tool, "Parallel - test");
  ASSERT_NE(op, nullptr);
  auto params = op->parameters();

  EXPECT_TRUE(Mill::_set_param(params, "stepover", "tool_diameter*0.05"));
  EXPECT_EQ(Rig::expression(op, "stepover"), "tool_diameter*0.05");
  EXPECT_FALSE(Mill::_set_param(params, "noSuchParameter", "1 mm"));
  EXPECT_FALSE(Mill::_set_param(params, "stepover", "not an expression ("));

  EXPECT_TRUE(Mill::_apply_surface_group(op, {top}, "machine"));
  EXPECT_EQ(Rig::machined(op), (Tokens{top->entityToken()}));
  EXPECT_TRUE(Mill::_apply_surface_group(op, {side}, "Machine"));  // any other text avoids
  EXPECT_EQ(Rig::machined(op), (Tokens{top->entityToken()}));

  EXPECT_TRUE(Mill::_apply_boundary_selection(op, {side}));
  EXPECT_TRUE(Mill::_apply_boundary_selection(op, {top}));
  EXPECT_EQ(Rig::expression(op, "boundaryMode"), "'selection'");
  EXPECT_EQ(Rig::expression(op, "boundaryConfineTool"), "true");
  auto value = host::cast<host::CadContours2dParameterValue>(params->itemByName("machiningBoundarySel")->value());
  auto selections = value->getCurveSelections();
  ASSERT_EQ(selections->count(), 1u);  // the second boundary replaced the first
  EXPECT_EQ(selections->item(0)->inputGeometry().size(), 1u);
  EXPECT_TRUE(Mill::_apply_boundary_selection(op, {}));
  EXPECT_EQ(host::cast<host::CadContours2dParameterValue>(params->itemByName("machiningBoundarySel")->value())
                ->getCurveSelections()
                ->count(),
            0u);

  // A 2D contour has neither surface groups nor a machining boundary.
  auto flat =
      rig.mill->add_operation(rig.setup(), "contour2d", rig.tools(Rig::standard_library(), "flat end mill")[0], "2D");
  ASSERT_NE(flat, nullptr);
  EXPECT_FALSE(Mill::_apply_surface_group(flat, {top}));
  EXPECT_FALSE(Mill::_apply_boundary_selection(flat, {top}));
  EXPECT_FALSE(Mill::_apply_surface_group(nullptr, {top}));
}

}  // namespace
}  // namespace freeform_test
