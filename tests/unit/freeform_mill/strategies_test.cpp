// The strategies on built parts: blend radius limits, scallop group typing, the claims order blend → scallop →
// contour → parallel, tools by group index, and the failure paths of the full run.
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <gp_Circ.hxx>
#include "common/number_text.h"

#include "surface3d/surface_survey.h"
#include "tests/unit/freeform_mill/finish_oracle.h"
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

// A free-form cap on a drafted cone: no floor beside it, a steep wall below.
TEST(ScallopGroups, AFreeFormCapOnASteepWallIsADomeOnItsWall) {
  PartBuilder b = PartBuilder().box(60, 60, 10);
  b.fuse(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(3, 3, 0.9), gp_Dir(0, 0, 1)), 2.0, 0.5, 2.1).Shape());
  BRepOffsetAPI_ThruSections loft(true, false);
  for (const auto& [z, r] : {std::pair{3.0, 0.5}, std::pair{3.15, 0.38}, std::pair{3.25, 0.2}})
    loft.AddWire(
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(3, 3, z), gp_Dir(0, 0, 1)), r)).Edge())
            .Wire());
  loft.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(3, 3, 3.3)).Vertex());
  b.fuse(loft.Shape());
  Rig rig(b.build());
  auto& m = *rig.mill;
  const auto caps = rig.part().facesOfType(host::SurfaceTypes::NurbsSurfaceType);
  ASSERT_EQ(caps.size(), 1u);
  ASSERT_FALSE(m._is_connected_to_floor(caps[0], rig.z));
  ASSERT_TRUE(m._is_scallop_connected_to_steep(caps[0], rig.z));
  Faces group = caps;
  for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::ConeSurfaceType)) group.push_back(f);
  EXPECT_EQ(m._get_scallop_group_type(group, rig.z).value_or("none"), "dome_steep");
  EXPECT_EQ(token_set(m._filter_scallop_dome_group(group, rig.z)), token_set(caps));
  // In the run the cap is scallop's and the steep flank under it contour's.
  m.run(std::nullopt, run_options(Rig::standard_library()));
  std::map<std::string, std::vector<std::string>> families;
  for (const auto& op : rig.operations())
    for (const auto& token : Rig::machined(op)) families[token].push_back(op->name().substr(0, op->name().find(" - ")));
  EXPECT_EQ(families[caps[0]->entityToken()], std::vector<std::string>{"Scallop"});
  for (const auto& cone : rig.part().facesOfType(host::SurfaceTypes::ConeSurfaceType))
    EXPECT_EQ(families[cone->entityToken()], std::vector<std::string>{"3D Contour"});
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
  b.pocket({.x = 40, .y = 50, .width = 50, .length = 40, .depth = 12, .cornerRadius = 12})
      .fillet(6, edges::atHeight(28));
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
    Tokens after_blend;
    for (const auto& op : ops) {
      if (op->name() == "Rough 3D") continue;
      const std::string family = op->name().substr(0, op->name().find(" - "));
      if (families.empty() || families.back() != family) families.push_back(family);
      EXPECT_EQ(Rig::tool_type(op->tool()), "ball end mill") << op->name();
      for (const auto& token : Rig::machined(op)) {
        EXPECT_TRUE(owner.emplace(token, family).second) << token << " in " << owner[token] << " and " << family;
        if (family != "Blend") after_blend.insert(token);
      }
    }
    EXPECT_EQ(families, (std::vector<std::string>{"Blend", "Scallop", "3D Contour", "Parallel"}));
    // The roughing clears the 3D faces the finishing passes take after blend, and nothing they do not finish.
    Tokens boundary;
    auto selections =
        host::cast<host::CadContours2dParameterValue>(ops[0]->parameters()->itemByName("machiningBoundarySel")->value())
            ->getCurveSelections();
    for (size_t i = 0; i < selections->count(); ++i)
      for (const auto& e : selections->item(i)->inputGeometry())
        if (auto f = host::cast<host::BRepFace>(e)) boundary.insert(f->entityToken());
    for (const auto& token : after_blend) EXPECT_TRUE(boundary.count(token)) << token << " lies outside the roughing";
    for (const auto& token : boundary) EXPECT_TRUE(owner.count(token)) << token << " is roughed but never finished";
    EXPECT_EQ(Rig::expression(ops[0], "boundaryMode"), "'selection'");
    EXPECT_EQ(Rig::expression(ops[0], "boundaryOffset"), "tool_diameter*1");
  }
}

// What each 3D operation asks of the host: stock, steps, direction, rest machining and how far the ball may
// leave the outline of its faces (by its radius, to touch the steep ones along the edge), by strategy.
TEST(FullRun, EachStrategyWritesItsCuttingParameters) {
  Rig rig(mixed_part(false));
  rig.mill->run(std::nullopt, run_options(Rig::standard_library()));
  const std::map<std::string, std::vector<std::pair<const char*, const char*>>> expected = {
      {"Rough 3D",
       {{"optimalLoad", "0.1 * tool_diameter"},
        {"maximumStepdown", "1.2 * tool_diameter"},
        {"fineStepdown", "0.1 * maximumStepdown"},
        {"restMaterialSource", "'previousOperations'"},
        {"ignoreStockLessThan", "0.5 mm"},
        {"stockToLeave", "0.3 mm"},
        {"verticalStockToLeave", "0.3 mm"},
        {"restMaterialShadow", "true"}}},
      {"Blend", {{"geodesicDriveMode", "'auto_surf_boundary'"}, {"stockToLeave", "0.0 mm"}}},
      {"Scallop",
       {{"stockToLeave", "0.0 mm"},
        {"axialStockToLeave", "0.0 mm"},
        {"direction", "'both ways'"},
        {"stepover", "tool_diameter*0.05"},
        {"stepdown", "tool_diameter*0.08"},
        {"boundaryContainment", "'outside'"}}},
      {"3D Contour",
       {{"stockToLeave", "0.0 mm"},
        {"axialStockToLeave", "0.0 mm"},
        {"slopeConfinement", "true"},
        {"slopeAngleFrom", "0.1 deg"},
        {"slopeAngleTo", "89.9 deg"},
        {"direction", "'both ways'"},
        {"rampType", "'plunge'"},
        {"maximumStepdown", "tool_diameter*0.1"},
        {"boundaryContainment", "'outside'"}}},
      {"Parallel",
       {{"stockToLeave", "0.0 mm"}, {"stepover", "tool_diameter*0.05"}, {"boundaryContainment", "'outside'"}}},
  };
  std::set<std::string> seen;
  for (const auto& op : rig.operations()) {
    const std::string family = op->name().substr(0, op->name().find(" - "));
    ASSERT_TRUE(expected.count(family)) << op->name();
    seen.insert(family);
    for (const auto& [name, text] : expected.at(family)) EXPECT_EQ(Rig::expression(op, name), text) << op->name();
  }
  EXPECT_EQ(seen.size(), expected.size());
  // A contour group with a fillet at its base also machines its shallow areas, in finer steps there.
  const auto ball = rig.tools(Rig::standard_library()).front();
  const auto shallow = rig.mill->_create_contour_op(
      rig.setup(), rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType), ball, "Contour Group 9", true, 5.0);
  ASSERT_TRUE(shallow);
  for (const auto& [name, text] :
       std::vector<std::pair<const char*, const char*>>{{"machineShallowAreas", "true"},
                                                        {"maximumStepdown", "tool_diameter*0.1"},
                                                        {"shallowMinimumStepdown", "tool_diameter*0.08"},
                                                        {"shallowStepover", "tool_diameter*0.05"}})
    EXPECT_EQ(Rig::expression(shallow, name), text) << name;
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

namespace freeform_test {
namespace {

// The full run as the run orchestration calls it: the survey of the same setup hands over its blacklist.
void run_like_the_run(Rig& rig, const std::string& library) {
  auto survey = rig.host().loader().loadAs<SurfaceSurvey>("surfacing.surface_survey");
  auto ctx = rig.mill->_get_cam_context(rig.host().application());
  ASSERT_TRUE(ctx);
  ASSERT_TRUE(survey->survey(ctx->setup, ctx->vec_transform, ctx->pt_transform));
  rig.mill->run(std::nullopt, run_options(library, survey->get_survey_blacklist()));
}

// Each machined face's finishing operations, by name.
std::map<std::string, std::vector<std::string>> finishers_of(const Rig& rig) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& op : rig.operations())
    if (op->name() != "Rough 3D")
      for (const auto& token : Rig::machined(op)) out[token].push_back(op->name());
  return out;
}

std::string family(const std::string& op_name) { return op_name.substr(0, op_name.find(" - ")); }

FacePtr face_with_slope(Rig& rig, double slope, double y_mm) {
  for (const auto& f : Mill::all_faces_of(rig.models())) {
    if (std::abs(rig.mill->_calculate_slope(f, rig.z) - slope) > 1e-6) continue;
    const auto box = f->boundingBox();
    if (box->minPoint().y * 10 <= y_mm && box->maxPoint().y * 10 >= y_mm) return f;
  }
  return nullptr;
}

// A 5 degree ramp with two round grooves along it and a block standing on it, its foot rounded by 6 mm: the
// grooves widen over the ramp strips beside them, the strip between them beside both; the ramp's parallel pass
// borders the blend of the block's foot.
support::Part grooved_ramp() {
  PartBuilder b = PartBuilder().box(120, 80, 30).cut(above_tilted_plane(40, 28, 5.0));
  const double slope = std::tan(5.0 * M_PI / 180.0);
  for (double y : {20.0, 34.0}) {
    // Closed at both ends by spheres, inside the ramp.
    const double z = 28 + (40 - y) * slope + 1;
    PartBuilder groove = PartBuilder().cylinder(0, 0, 0, 8, 60).rotate('y', 90).translate(15, y, z);
    groove.sphere(15, y, z, 8).sphere(75, y, z, 8);
    b.cut(groove.shape());
  }
  b.block(95, 55, 16, 16, 5, 45);
  b.fillet(6, edges::within({85, 45, 20}, {105, 65, 30}));
  return b.build();
}

TEST(Widening, TakesNoFaceAnotherGroupOrStrategyFinishes) {
  Rig rig(grooved_ramp());
  run_like_the_run(rig, Rig::standard_library());
  EXPECT_TRUE(rig.messages().empty());
  const auto finishers = finishers_of(rig);
  for (const auto& [token, ops] : finishers)
    EXPECT_EQ(ops.size(), 1u) << token << " in " << testing::PrintToString(ops);
  // The strip between the grooves is the first groove's, and the grooves' widening takes it from parallel.
  const FacePtr between = face_with_slope(rig, 5.0, 27);
  ASSERT_NE(between, nullptr);
  ASSERT_TRUE(finishers.count(between->entityToken()));
  EXPECT_EQ(family(finishers.at(between->entityToken()).front()), "Scallop");
  // The block's foot is blend's alone, the ramp around it parallel's.
  bool foot = false;
  for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType)) {
    if (f->boundingBox()->minPoint().x * 10 < 80) continue;
    foot = true;
    ASSERT_TRUE(finishers.count(f->entityToken()));
    EXPECT_EQ(family(finishers.at(f->entityToken()).front()), "Blend");
  }
  EXPECT_TRUE(foot);
}

TEST(Blend, ARoundRoundARoundedCornerIsOneBlend) {
  // An 8 mm floor round in 10 mm pocket corners, as a STEP file holds it: the corners come back as splines.
  const auto shape = PartBuilder()
                         .box(100, 80, 40)
                         .pocket({.x = 50, .y = 40, .width = 40, .length = 36, .depth = 18, .cornerRadius = 10})
                         .fillet(8, edges::atHeight(22))
                         .shape();
  std::string dir = (std::filesystem::temp_directory_path() / "kelvane-corner-blend-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/pocket.step";
  sim::writeStep(shape, path);
  auto document = sim::openStepDocument(path);
  std::filesystem::remove_all(dir);
  Rig rig(document, support::root_bodies(document));
  size_t splines = 0;
  for (const auto& f : Mill::all_faces_of(rig.models()))
    splines += f->geometry()->surfaceType() == host::SurfaceTypes::NurbsSurfaceType;
  ASSERT_EQ(splines, 4u);
  const auto result =
      rig.mill->run_blend(rig.setup(), rig.models(), rig.z, rig.tools(Rig::standard_library()), rig.cam());
  EXPECT_EQ(result.ops_created, 1);
  const auto ops = rig.operations();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(Rig::machined(ops[0]).size(), 8u);
}

TEST(SmallFillets, AreFinishedWithTheFeatureTheyRound) {
  // A pocket's 2 mm floor round is on the survey's blacklist, and nothing but a small ball forms it.
  Rig rig(PartBuilder()
              .box(100, 80, 30)
              .pocket({.x = 50, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 6})
              .fillet(2, edges::atHeight(20))
              .cut(above_tilted_plane(70, 29, -10.0))
              .build());
  run_like_the_run(rig, Rig::standard_library());
  EXPECT_TRUE(rig.messages().empty());
  Tokens rounds = token_set(rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType));
  for (const auto& f : rig.part().facesOfType(host::SurfaceTypes::CylinderSurfaceType))
    if (!rig.mill->_is_vertical_cylinder(f, rig.z)) rounds.insert(f->entityToken());
  ASSERT_EQ(rounds.size(), 8u);
  std::set<std::string> ops;
  for (const auto& op : rig.operations()) {
    const auto machined = Rig::machined(op);
    if (std::none_of(machined.begin(), machined.end(), [&](const std::string& t) { return rounds.count(t); })) continue;
    ops.insert(op->name());
    EXPECT_LE(Mill::_get_tool_diameter(op->tool()), 4.0) << op->name();
    for (const auto& t : rounds) EXPECT_TRUE(machined.count(t)) << op->name() << " leaves a round of the floor";
  }
  EXPECT_EQ(ops.size(), 1u) << testing::PrintToString(ops);
}

TEST(Contour, TakesSteepCurvedWallsWithoutAFloorBeside) {
  // A free-form spire standing alone: its flank rises from the part's underside, no floor beside it.
  Rig rig(PartBuilder().splineDome(30, 30, 0, 30, 10, 10).build());
  auto& m = *rig.mill;
  const auto spire = rig.part().facesOfType(host::SurfaceTypes::NurbsSurfaceType);
  ASSERT_EQ(spire.size(), 1u);
  ASSERT_GE(m._calculate_slope(spire[0], rig.z), Mill::SLOPE_STEEP);
  ASSERT_FALSE(m._is_connected_to_floor(spire[0], rig.z));
  m._build_surface_blacklist(rig.models(), rig.z);
  EXPECT_TRUE(token_set(m._filter_contour_surfaces(rig.models(), rig.z)).count(spire[0]->entityToken()));
  const auto result = m.run_contour(rig.setup(), rig.models(), rig.z, rig.tools(Rig::standard_library()), rig.cam());
  EXPECT_EQ(result.ops_created, 1);
  ASSERT_EQ(rig.operations().size(), 1u);
  EXPECT_EQ(Rig::machined(rig.operations()[0]), token_set(spire));
}

TEST(Leftovers, AStepTooShallowForContourIsParallelsADeeperOneContours) {
  // Two bevels along the top edges: 2 mm deep, too shallow for a contour pass, and 5 mm deep.
  PartBuilder b = PartBuilder().box(80, 60, 20);
  b.chamfer(5, edges::within({-1, 59, 19}, {81, 61, 21})).chamfer(2, edges::within({-1, -1, 19}, {81, 1, 21}));
  Rig rig(b.build());
  run_like_the_run(rig, Rig::standard_library());
  EXPECT_TRUE(rig.messages().empty());
  const auto finishers = finishers_of(rig);
  struct Bevel {
    double y;
    const char* family;
  };
  for (const Bevel bevel : {Bevel{1, "Parallel"}, Bevel{58, "3D Contour"}}) {
    SCOPED_TRACE(bevel.family);
    const FacePtr face = face_with_slope(rig, 45.0, bevel.y);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(finishers.count(face->entityToken()));
    EXPECT_EQ(finishers.at(face->entityToken()).size(), 1u);
    EXPECT_EQ(family(finishers.at(face->entityToken()).front()), bevel.family);
  }
}

TEST(Leftovers, AShortBevelDeepUnderTheTopIsContourWork) {
  // A 2 mm bevel on the edge of a step 10 mm under the top (and a 5 mm one along the top): its depth under the
  // part's top, not its own height, makes it contour work.
  PartBuilder low = PartBuilder().box(80, 60, 20);
  low.cut(PartBuilder().boxAt(-1, 30, 10, 82, 31, 11).shape()).chamfer(2, edges::within({-1, 59, 9}, {81, 61, 11}));
  low.chamfer(5, edges::within({-1, -1, 19}, {81, 1, 21}));
  Rig rig(low.build());
  run_like_the_run(rig, Rig::standard_library());
  const FacePtr face = face_with_slope(rig, 45.0, 59);
  ASSERT_NE(face, nullptr);
  const auto finishers = finishers_of(rig);
  ASSERT_TRUE(finishers.count(face->entityToken()));
  ASSERT_EQ(finishers.at(face->entityToken()).size(), 1u);
  EXPECT_EQ(family(finishers.at(face->entityToken()).front()), "3D Contour");
}

TEST(TinyFillets, AGroupOfSmallRoundsOnlyIsFinishedByParallelWithABallThatFormsIt) {
  // A pocket's 1.5 mm floor rounds beside a ramp: too small a group for a scallop or contour pass of its own.
  Rig rig(rounded_pocket(1.5).cut(above_tilted_plane(70, 29, -10.0)).build());
  run_like_the_run(rig, Rig::standard_library());
  EXPECT_TRUE(rig.messages().empty());
  const auto finishers = finishers_of(rig);
  std::set<std::string> ops;
  const auto tori = rig.part().facesOfType(host::SurfaceTypes::TorusSurfaceType);
  ASSERT_EQ(tori.size(), 4u);
  for (const auto& round : tori) {
    ASSERT_TRUE(finishers.count(round->entityToken()));
    ASSERT_EQ(finishers.at(round->entityToken()).size(), 1u);
    ops.insert(finishers.at(round->entityToken()).front());
  }
  ASSERT_EQ(ops.size(), 1u) << testing::PrintToString(ops);
  EXPECT_EQ(family(*ops.begin()), "Parallel");
  for (const auto& op : rig.operations()) {
    if (op->name() == *ops.begin()) {
      EXPECT_LE(Mill::_get_tool_diameter(op->tool()), 3.0);
    }
  }
}

TEST(Leftovers, ASmallBumpIsFinishedOnce) {
  // A bump of 1.5 mm radius: a small round, but no fillet between other faces.
  Rig rig(PartBuilder().box(40, 40, 10).sphere(20, 20, 10, 3).build());
  const auto bump = rig.part().facesOfType(host::SurfaceTypes::SphereSurfaceType);
  ASSERT_EQ(bump.size(), 1u);
  EXPECT_FALSE(Mill::_is_scallop_tiny_fillet_group(bump, rig.z));
  EXPECT_FALSE(rig.mill->_is_contour_tiny_fillet_group(bump, rig.z));
  run_like_the_run(rig, Rig::standard_library());
  EXPECT_TRUE(rig.messages().empty());
  const auto finishers = finishers_of(rig);
  ASSERT_TRUE(finishers.count(bump[0]->entityToken()));
  EXPECT_EQ(finishers.at(bump[0]->entityToken()).size(), 1u);
}

// The same rounded pocket and shallow cap twice, on the open top and on the floor of a tunnel, and a hole with
// a chamfered mouth beside a drafted boss: every face a vertical tool reaches is finished once, and nothing under
// the roof or of the hole is finished at all.
support::Part tunnel_part(bool flipped) {
  PartBuilder b = PartBuilder().box(160, 60, 40);
  b.cut(PartBuilder().boxAt(80, -1, 15, 81, 62, 15).shape());
  b.pocket({.x = 25, .y = 30, .width = 30, .length = 30, .depth = 8, .cornerRadius = 8})
      .pocket({.x = 105, .y = 30, .width = 30, .length = 30, .depth = 5, .cornerRadius = 8, .from = 15.0})
      .fillet(4, edges::atHeight(32))
      .fillet(4, edges::atHeight(10));
  b.sphere(60, 20, 25, 36).sphere(140, 30, 10, 16);
  b.hole({.x = 65, .y = 48, .diameter = 8, .mouthChamfer = 2, .from = 40.0});
  b.fuse(BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(4.5, 5.0, 3.9), gp_Dir(0, 0, 1)), 0.6, 0.35, 0.6).Shape());
  if (flipped) b.flip();
  return b.build();
}

TEST(Reach, EveryReachableFaceIsFinishedOnceAndNothingARoofCoversOrAHoleOwns) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    Rig rig(tunnel_part(flipped), from_below(flipped));
    run_like_the_run(rig, Rig::standard_library());
    EXPECT_TRUE(rig.messages().empty()) << testing::PrintToString(rig.messages());
    auto ctx = rig.mill->_get_cam_context(rig.host().application());
    ASSERT_TRUE(ctx);
    const FinishOracle oracle(ctx->pt_transform, ctx->vec_transform);
    const auto finishers = finishers_of(rig);
    size_t covered = 0, open = 0;
    int index = 0;
    for (const auto& face : Mill::all_faces_of(rig.models())) {
      const FaceFacts f = oracle.facts(face, ++index);
      const auto it = finishers.find(f.token);
      const size_t count = it == finishers.end() ? 0 : it->second.size();
      const bool curved_or_tilted = f.slope_max >= 0.1 && f.slope_min <= 88.0;
      if (f.needs_finish()) {
        ++open;
        EXPECT_EQ(count, 1u) << "face " << index << " (" << type_name(f.type) << ") is finished " << count << " times";
      } else {
        covered += curved_or_tilted && !f.reachable && !f.hole_part;
        EXPECT_EQ(count, 0u) << "face " << index << " (" << type_name(f.type)
                             << (f.hole_part ? ", the hole's" : ", covered") << ") is finished by "
                             << testing::PrintToString(it->second);
      }
    }
    // The test sees both kinds: the open features' faces and those under the roof.
    EXPECT_GE(open, 10u);
    EXPECT_GE(covered, 8u);
  }
}

}  // namespace
}  // namespace freeform_test
