// The strategies on built parts: blend radius limits, scallop group typing, the claims order blend → scallop →
// contour → parallel, tools by group index, and the failure paths of the full run.
#include <functional>

#include "common/number_text.h"
#include "tests/unit/freeform_mill/mill_fixture.h"

using namespace kelvane;

namespace freeform_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;
using Mill = freeform::FreeformMillModule;

PartBuilder rounded_pocket(double fillet) {
  return PartBuilder()
      .box(100, 80, 30)
      .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 15})
      .fillet(fillet, edges::atHeight(20));
}

TEST(Blend, TakesFloorFilletsFromThreeMillimetres) {
  struct Case {
    double radius;
    int groups;
  };
  for (const Case c : {Case{2.9, 0}, Case{3.0, 1}, Case{6.0, 1}}) {
    SCOPED_TRACE(c.radius);
    Rig rig(rounded_pocket(c.radius).build());
    const auto tools = rig.tools(Rig::standard_library());
    const auto result = rig.mill->run_blend(rig.setup(), rig.models(), rig.z, tools, rig.cam());
    EXPECT_EQ(result.ops_created, c.groups);
    if (c.groups == 0) continue;
    const auto ops = rig.operations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->name(), "Blend - Blend Edge 1");
    // Four straight fillets and four corner blends; the pocket's round corners are no holes, so their small
    // corner blends are the pocket's too.
    EXPECT_EQ(Rig::machined(ops[0]).size(), 8u);
    // The bottom is measured from the blend's own top, the pocket's mouth lying 10 mm above the floor.
    EXPECT_EQ(Rig::expression(ops[0], "bottomHeight_offset"), "-" + kelvane::fixed_text(c.radius + 0.3, 2) + " mm");
    EXPECT_EQ(Rig::expression(ops[0], "stockToLeave"), "0.0 mm");
    // The fillet bounds the ball to twice its radius.
    EXPECT_LE(Mill::_get_tool_diameter(ops[0]->tool()), 2 * c.radius + 1e-9);
    for (const auto& token : Rig::machined(ops[0])) EXPECT_TRUE(rig.mill->claims->is_used(token));
  }
}

TEST(Blend, CustomToolsGoByGroupIndexAndFallBackWhenUnknown) {
  Rig rig(rounded_pocket(6).build());
  const auto tools = rig.tools(Rig::standard_library());
  freeform::ToolChoices choices;
  choices.custom_tools = freeform::CustomTools{{0, "D2.0mm"}};
  choices.tool_finder = [&](const std::string& name) -> freeform::ToolPtr {
    for (const auto& t : tools)
      if (Mill::tool_display_name(t) == name) return t;
    return nullptr;
  };
  auto result = rig.mill->run_blend(rig.setup(), rig.models(), rig.z, tools, rig.cam(), choices);
  EXPECT_EQ(result.tools_used, std::vector<double>{2.0});
  choices.custom_tools = freeform::CustomTools{{0, "Auto"}};
  result = rig.mill->run_blend(rig.setup(), rig.models(), rig.z, tools, rig.cam(), choices);
  EXPECT_EQ(result.tools_used, std::vector<double>{10.0});
}

// A shallow spherical cap on a plate is a floor dome; a groove cut with a ball nose is a groove.
TEST(ScallopGroups, AreTypedByTheirShape) {
  {
    Rig rig(PartBuilder().box(80, 80, 10).sphere(40, 40, -20, 80).build());
    auto& m = *rig.mill;
    const auto spheres = rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType);
    ASSERT_FALSE(spheres.empty());
    EXPECT_EQ(m._get_scallop_group_type(spheres, rig.z).value_or("none"), "dome_floor");
    EXPECT_FALSE(Mill::_is_scallop_tiny_fillet_group(spheres, rig.z));
  }
  {
    // A groove of round section along the top, open at both ends: it touches the top (a floor) and the end
    // walls, so the dome pass takes it first; the contour test sees a concave face.
    PartBuilder b = PartBuilder().box(80, 40, 20);
    b.cut(PartBuilder().cylinder(0, 0, 0, 16, 100).rotate('y', 90).translate(-10, 20, 24).shape());
    Rig rig(b.build());
    auto& m = *rig.mill;
    const auto cylinders = rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType);
    ASSERT_FALSE(cylinders.empty());
    EXPECT_EQ(m._get_scallop_group_type(cylinders, rig.z).value_or("none"), "dome_floor");
    EXPECT_TRUE(m._is_contour_groove_group(cylinders, rig.z));
  }
  {
    Rig rig(PartBuilder().box(40, 30, 20).build());
    auto& m = *rig.mill;
    const auto planes = rig.part().facesOfType(host::SurfaceTypes::PlaneSurfaceType);
    EXPECT_FALSE(m._get_scallop_group_type(planes, rig.z).has_value());
    EXPECT_FALSE(m._get_scallop_group_type({}, rig.z).has_value());
  }
}

TEST(TinyFillets, GroupsOfSmallFilletsOnlyAreSkipped) {
  Rig rig(rounded_pocket(1.5).build());
  auto& m = *rig.mill;
  const auto tori = rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType);
  const auto floor = rig.part().faceAt(50, 40, 20);
  ASSERT_FALSE(tori.empty());
  EXPECT_TRUE(Mill::_is_scallop_tiny_fillet_group(tori, rig.z));
  Faces with_floor = tori;
  with_floor.push_back(floor);
  EXPECT_TRUE(Mill::_is_scallop_tiny_fillet_group(with_floor, rig.z));
  EXPECT_TRUE(m._is_contour_tiny_fillet_group(with_floor, rig.z));
  Faces with_wall = tori;
  with_wall.push_back(rig.part().faceAt(50, 20, 25));
  ASSERT_NE(with_wall.back(), nullptr);
  EXPECT_FALSE(m._is_contour_tiny_fillet_group(with_wall, rig.z));
  EXPECT_TRUE(Mill::_has_fillet_at_base(tori, rig.z));
}

// A part with one area for each strategy: a rounded pocket (blend), a shallow cap (scallop), a 50 degree bevel
// (contour) and a 10 degree ramp (parallel).
support::Part mixed_part(bool flipped) {
  PartBuilder b = PartBuilder().box(200, 100, 40);
  b.pocket({.x = 40, .y = 50, .width = 50, .length = 40, .depth = 12, .cornerRadius = 12}).fillet(6, edges::atHeight(28));
  b.sphere(110, 50, 0, 90);
  b.cut(above_tilted_plane(80, 35, 50.0));
  b.cut(above_tilted_plane(10, 38, -10.0));
  if (flipped) b.flip();
  return b.build();
}

TEST(FullRun, EachFaceGoesToOneFinishingStrategyInPriorityOrder) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    Rig rig(mixed_part(flipped), from_below(flipped));
    rig.mill->run(std::nullopt,
                  run_options(Rig::standard_library(), std::nullopt, json{{"Milling", {{"Vc", 150}, {"fz", 0.08}}}}));
    EXPECT_TRUE(rig.messages().empty());
    const auto ops = rig.operations();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0]->name(), "Rough 3D");
    EXPECT_EQ(Rig::expression(ops[0], "restMaterialSource"), "'previousOperations'");
    EXPECT_EQ(Rig::expression(ops[0], "useRestMachining"), "true");
    std::map<std::string, std::string> owner;
    std::vector<std::string> families;
    for (const auto& op : ops) {
      if (op->name() == "Rough 3D") continue;
      const std::string family = op->name().substr(0, op->name().find(" - "));
      if (families.empty() || families.back() != family) families.push_back(family);
      EXPECT_EQ(Rig::tool_type(op->tool()), "ball end mill") << op->name();
      for (const auto& token : Rig::machined(op)) {
        auto face = host::cast<host::BRepFace>(rig.part().design->findEntityByToken(token).at(0));
        const bool widened = family == "Parallel" && face->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType;
        if (widened) continue;
        EXPECT_TRUE(owner.emplace(token, family).second) << token << " in " << owner[token] << " and " << family;
      }
    }
    EXPECT_EQ(families, (std::vector<std::string>{"Blend", "Scallop", "3D Contour", "Parallel"}));
  }
}

TEST(FullRun, ReportsWhatStopsIt) {
  {
    Rig rig(rounded_pocket(6).build());
    rig.mill->run(std::nullopt, run_options(Rig::library({{"flat end mill", 10}}, "flat.json")));
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"No Ball End Mill found in Tool Library"});
    EXPECT_TRUE(rig.operations().empty());
  }
  {
    Rig rig(rounded_pocket(6).build(), inactive());
    const auto lib = Rig::standard_library();
    rig.mill->run(std::nullopt, run_options(lib));
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"No active Setup found"});
    EXPECT_EQ(rig.mill->ACTIVE_LIB_PATH, "toollibraryroot://Local/" + lib);
  }
}

struct NotAnException {};

TEST(FullRun, AnyFailureInsideIsShownWithItsTraceAndNeverReachesTheCaller) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* trace_line;  // the line naming what was thrown
  };
  const Case cases[] = {
      {"host error", [] { throw host::HostError("registry is gone"); }, "host::HostError: registry is gone"},
      {"not a std::exception", [] { throw NotAnException(); }, "NotAnException: unknown error"},
      {"an int", [] { throw 7; }, "int: unknown error"},
      {"interrupt", [] { throw host::Interrupt(); }, "host::Interrupt: KeyboardInterrupt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(rounded_pocket(6).build());
    rig.mill->claims = std::make_shared<FailingClaims>(rig.mill->claims, c.fail);
    EXPECT_NO_THROW(rig.mill->run(std::nullopt, run_options(Rig::standard_library())));
    const auto messages = rig.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error:\nTraceback (most recent call last):\n", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(c.trace_line), std::string::npos) << messages[0];
    EXPECT_TRUE(rig.operations().empty()) << "the strategies after the failing step do not run";
  }
}

}  // namespace
}  // namespace freeform_test
