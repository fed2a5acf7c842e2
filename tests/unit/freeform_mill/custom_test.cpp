// The custom mode's 3D preview and its rough-only and finish-only runs.
#include "tests/unit/freeform_mill/mill_fixture.h"

#include <functional>
#include <set>

using namespace kelvane;

namespace freeform_test {
namespace {

using support::PartBuilder;
namespace edges = support::edges;
using Mill = freeform::FreeformMillModule;

support::Part pocket_and_ramp() {
  return PartBuilder()
      .box(160, 80, 30)
      .pocket({.x = 40, .y = 40, .width = 50, .length = 40, .depth = 10, .cornerRadius = 12})
      .fillet(6, edges::atHeight(20))
      .cut(above_tilted_plane(10, 28, -10.0))
      .build();
}

TEST(Preview3d, ListsToolsAndGroupsWithoutCreatingAnything) {
  Rig rig(pocket_and_ramp());
  const auto lib = Rig::standard_library();
  const Preview3d record = rig.mill->scan_for_preview_3d(lib);
  EXPECT_TRUE(rig.operations().empty());
  EXPECT_EQ(record.finish_tools.size(), 5u);
  ASSERT_FALSE(record.rough_tools.empty());
  EXPECT_EQ(record.rough_tools[0], (Tool3d{"T6", 6.0}));
  ASSERT_EQ(record.blend_groups.size(), 1u);
  EXPECT_EQ(record.blend_groups[0].face_count, 8);
  EXPECT_EQ(record.blend_groups[0].entity_tokens.size(), 8u);
  EXPECT_EQ(record.blend_groups[0].suggested_tool, "D10.0");
  EXPECT_FALSE(record.blend_groups[0].type);
  ASSERT_EQ(record.parallel_groups.size(), 1u);
  EXPECT_TRUE(record.contour_groups.empty());  // the fillets went to blend first
  EXPECT_EQ(record.all_3d_tokens.size(), 9u);
  // The listed blend faces stay claimed; the library given was for this scan only.
  for (const auto& token : record.blend_groups[0].entity_tokens) EXPECT_TRUE(rig.mill->claims->is_used(token));
  EXPECT_FALSE(rig.mill->ACTIVE_LIB_PATH.has_value());
  EXPECT_TRUE(rig.mill->scan_for_preview_3d("none.json").finish_tools.empty());
}

// The preview lists exactly the groups the finish-only run machines, each with the tool that run takes: a 2 mm
// chamfer round the top is steep enough for contour but too shallow for it, and a fillet group partly hidden
// under an overhang is machined only where a tool reaches.
TEST(Preview3d, ListsExactlyWhatTheFinishOnlyRunMachinesWithItsTools) {
  using Groups = std::multiset<std::pair<Tokens, double>>;
  struct Case {
    const char* name;
    std::function<support::Part()> part;
  };
  const Case cases[] = {
      {"pocket and ramp", pocket_and_ramp},
      {"shallow top chamfer", [] { return PartBuilder().box(60, 40, 20).chamfer(2, edges::atHeight(20)).build(); }},
      {"pocket under a bridge", [] {
         return PartBuilder()
             .box(100, 60, 20)
             .pocket({.x = 50, .y = 30, .width = 50, .length = 30, .depth = 12, .cornerRadius = 8})
             .fillet(4, edges::atHeight(8))
             .boxAt(20, 25, 20, 60, 10, 5)
             .build();
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.part());
    const auto lib = Rig::standard_library();
    const Preview3d record = rig.mill->scan_for_preview_3d(lib);
    Groups listed;
    for (const auto* groups :
         {&record.blend_groups, &record.scallop_groups, &record.contour_groups, &record.parallel_groups})
      for (const auto& group : *groups)
        listed.insert({Tokens(group.entity_tokens.begin(), group.entity_tokens.end()),
                       std::stod(group.suggested_tool.substr(1))});
    rig.mill->run_finish_only({}, {}, {}, {}, std::nullopt, lib);
    Groups machined;
    for (const auto& op : rig.operations()) machined.insert({Rig::machined(op), Mill::_get_tool_diameter(op->tool())});
    EXPECT_EQ(listed, machined);
  }
}

// The preview and the finish-only run filter with this setup's blacklist, built as the full run builds it with
// the survey's small fillets added: what an earlier full run on another part left in the module changes nothing.
TEST(Preview3d, ThePreviewAndTheFinishOnlyRunFilterWithThisSetupsBlacklist) {
  const auto blend_faces = [](Rig& rig, const std::optional<std::set<std::string>>& survey, bool preview) {
    const auto lib = Rig::standard_library();
    Tokens faces;
    if (preview) {
      const Preview3d record = rig.mill->scan_for_preview_3d(lib, survey);
      for (const auto& group : record.blend_groups)
        faces.insert(group.entity_tokens.begin(), group.entity_tokens.end());
      return faces;
    }
    rig.mill->run_finish_only({}, {}, {}, {}, std::nullopt, lib, survey);
    for (const auto& op : rig.operations())
      if (op->name().rfind("Blend", 0) == 0) faces.merge(Rig::machined(op));
    return faces;
  };
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "finish only");
    Tokens fresh, stale, surveyed;
    {
      Rig rig(pocket_and_ramp());
      fresh = blend_faces(rig, std::nullopt, preview);
    }
    ASSERT_FALSE(fresh.empty());
    {
      Rig rig(pocket_and_ramp());
      // As a full run on another part leaves it: tokens that happen to name every face here.
      for (const auto& face : Mill::all_faces_of(rig.models())) rig.mill->SURFACE_BLACKLIST.insert(face->entityToken());
      stale = blend_faces(rig, std::nullopt, preview);
    }
    EXPECT_EQ(stale, fresh);
    {
      Rig rig(pocket_and_ramp());
      surveyed = blend_faces(rig, std::set<std::string>(fresh.begin(), fresh.end()), preview);
    }
    // The survey's small fillets stay candidates, as in the full run: nothing else finishes them.
    EXPECT_EQ(surveyed, fresh);
  }
}

TEST(Preview3d, WithoutAnActiveSetupListsNothing) {
  Rig rig(pocket_and_ramp(), inactive());
  rig.mill->claims->register_blend_faces({std::string("kept")});
  EXPECT_EQ(rig.mill->scan_for_preview_3d(std::nullopt), Preview3d{});
  EXPECT_TRUE(rig.mill->claims->is_used(std::string("kept")));
}

TEST(RoughOnly, TakesTheNamedFlatMillOrSizesItFromTheFinishers) {
  struct Case {
    std::optional<std::string> name;
    double expected;
  };
  for (const Case& c : {Case{"D10.0mm", 10}, Case{"D4.0mm", 16}, Case{std::nullopt, 16}}) {
    SCOPED_TRACE(c.name.value_or("auto"));
    Rig rig(pocket_and_ramp());
    const json steel = {{"Milling", {{"Vc", 150}, {"fz", 0.08}}}};
    EXPECT_EQ(rig.mill->run_rough_only(c.name, steel, Rig::standard_library()), 1);
    const auto ops = rig.operations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->name(), "Rough 3D");
    EXPECT_EQ(Mill::_get_tool_diameter(ops[0]->tool()), c.expected);
    EXPECT_EQ(rig.mill->ACTIVE_MATERIAL_DATA, steel);
    EXPECT_EQ(Rig::expression(ops[0], "boundaryMode"), "'selection'");
  }
}

TEST(RoughOnly, StoresTheMaterialItIsGivenAndNeedsFlatMills) {
  Rig rig(pocket_and_ramp());
  rig.mill->ACTIVE_MATERIAL_DATA = json{{"Milling", {{"Vc", 150}, {"fz", 0.08}}}};
  EXPECT_EQ(rig.mill->run_rough_only("D10.0mm", std::nullopt, Rig::library({{"ball end mill", 10}}, "b.json")), 0);
  EXPECT_FALSE(rig.mill->ACTIVE_MATERIAL_DATA.has_value());
  EXPECT_TRUE(rig.operations().empty());
}

TEST(FinishOnly, RunsTheFourStrategiesWithTheUsersToolsByRowIndex) {
  Rig rig(pocket_and_ramp());
  rig.mill->claims->register_blend_faces({std::string("stale")});
  const std::vector<core::IndexedToolChoice> blend{{0, "D4.0mm"}, {0, "D2.0mm"}};
  const std::vector<core::IndexedToolChoice> parallel{{0, "Auto"}, {5, "D2.0mm"}};
  const int created = rig.mill->run_finish_only(blend, {}, {}, parallel, std::nullopt, Rig::standard_library());
  EXPECT_FALSE(rig.mill->claims->is_used(std::string("stale")));
  const auto ops = rig.operations();
  ASSERT_EQ(created, static_cast<int>(ops.size()));
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->name(), "Blend - Blend Edge 1");
  EXPECT_EQ(Mill::_get_tool_diameter(ops[0]->tool()), 2.0);  // the later row of index 0
  EXPECT_EQ(ops[1]->name(), "Parallel - Parallel Group 1");
  EXPECT_NE(Mill::_get_tool_diameter(ops[1]->tool()), 2.0);  // "Auto" keeps the automatic choice
}

TEST(FinishOnly, WithoutAnActiveSetupCreatesNothing) {
  Rig rig(pocket_and_ramp(), inactive());
  EXPECT_EQ(rig.mill->run_finish_only({}, {}, {}, {}, std::nullopt, Rig::standard_library()), 0);
  EXPECT_EQ(rig.mill->run_rough_only(std::nullopt, std::nullopt, Rig::standard_library()), 0);
  EXPECT_TRUE(rig.operations().empty());
}

struct NotAStdException {};

TEST(FinishOnly, AnyFailureAroundTheStrategiesReturnsZeroAndReachesNoCaller) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"host error", [] { throw host::HostError("registry is gone"); }},
      {"not a std::exception", [] { throw NotAStdException(); }},
      {"an int", [] { throw 7; }},
  };
  for (const auto& [name, fail] : cases) {
    SCOPED_TRACE(name);
    Rig rig(pocket_and_ramp());
    rig.mill->claims = std::make_shared<FailingClaims>(rig.mill->claims, fail);
    int created = -1;
    EXPECT_NO_THROW(created = rig.mill->run_finish_only({}, {}, {}, {}, std::nullopt, Rig::standard_library()));
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(rig.operations().empty());
    EXPECT_TRUE(rig.messages().empty()) << "the custom runs show no message of their own";
  }
}

}  // namespace
}  // namespace freeform_test
