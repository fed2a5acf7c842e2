// The preview scan of a setup: what each section lists, the operation families offered, and the failures.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/preview/preview.h"
#include "tests/unit/preview/preview_dump.h"
#include "tests/unit/run/run_fixture.h"

using namespace kelvane;

namespace {

using run_test::RunHost;
using Names = std::vector<std::string>;

constexpr const char* kLibrary = "Orrimax Tools Library.json";

std::set<std::string> tokens_of(const std::vector<core::PocketGroup>& groups) {
  std::set<std::string> out;
  for (const auto& g : groups) out.insert(g.entity_tokens.begin(), g.entity_tokens.end());
  return out;
}

TEST(PreviewScan, ListsTheWorkshopPartsFeatures) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_FALSE(p.error) << all;

  EXPECT_EQ(p.available_ops, (Names{"roughing", "finishing", "pocket", "bore", "drilling", "predrill", "tapping",
                                    "threadmill", "chamfer_hole"}))
      << all;
  // One name per diameter, in numeric order.
  EXPECT_EQ(p.available_tools.front(), "D1.0mm");
  EXPECT_EQ(p.available_tools.back(), "D20.0mm");
  EXPECT_TRUE(std::is_sorted(p.available_tools.begin(), p.available_tools.end(), [](const auto& a, const auto& b) {
    return core::preview::display_name_number(a) < core::preview::display_name_number(b);
  }));

  // The pocket agent's depth groups, highest first; the large pocket's floor carries the island, so it is a
  // pocket only while no island roughing claims it.
  ASSERT_EQ(p.pocket_groups.size(), 2u) << all;
  EXPECT_EQ(p.pocket_groups[0].z_mm, -6.0);
  EXPECT_FALSE(p.pocket_groups[0].island_floor);
  EXPECT_EQ(p.pocket_groups[1].z_mm, -10.0);
  EXPECT_TRUE(p.pocket_groups[1].island_floor);
  ASSERT_EQ(p.open_pocket_groups.size(), 1u);
  EXPECT_EQ(p.open_pocket_groups[0].rough_tool, std::nullopt);
  EXPECT_EQ(p.open_pocket_groups[0].is_closed, false);
  EXPECT_TRUE(p.through_groups.empty());
  EXPECT_TRUE(p.has_pockets);

  // Bore groups: the walls bore milling takes with the range left open, 15 mm and up; diameters, threads.
  ASSERT_EQ(p.bore_groups.size(), 1u) << all;
  EXPECT_EQ(p.bore_groups[0].dia_mm, 20.0);
  EXPECT_EQ(p.bore_groups[0].rough_tool, "D14.0mm");   // at most 0.7 x 20
  EXPECT_EQ(p.bore_groups[0].finish_tool, "D10.0mm");  // at most 0.8 x 14
  EXPECT_EQ(p.hole_diameters_mm, (std::vector<double>{5.0, 8.5, 12.0, 20.0}));
  EXPECT_EQ(p.thread_designations, (Names{"M6x1.0", "M14x2.0"}));

  // Roughing: the island floor is the large pocket's floor; material above the island at its top.
  ASSERT_TRUE(p.rough) << all;
  ASSERT_EQ(p.rough->island_floors.size(), 1u);
  EXPECT_EQ(p.rough->island_floors[0].entity_token, p.pocket_groups[1].entity_tokens[0]);
  ASSERT_EQ(p.rough->open_pockets.size(), 1u);
  ASSERT_TRUE(p.over_island_groups);
  ASSERT_EQ(p.over_island_groups->size(), 1u);
  EXPECT_EQ((*p.over_island_groups)[0].z_mm, -5.0);

  ASSERT_TRUE(p.finish) << all;
  EXPECT_EQ(p.finish->floor.z_groups.size(), 1u);
  ASSERT_EQ(p.finish->island_groups.size(), 1u);
  EXPECT_EQ(p.finish->island_groups[0].gap_mm, 17.0);
  EXPECT_EQ(p.finish->island_groups[0].entity_tokens, Names{p.finish->island_groups[0].all_face_tokens.front()});

  // Without the special-pocket modules that section fails alone; without the 3D modules there is no 3D section.
  EXPECT_TRUE(p.apocket_error) << all;
  EXPECT_FALSE(p.surface_3d);
  EXPECT_FALSE(p.pocket_error || p.through_error || p.bore_error || p.rough_error || p.finish_error) << all;
}

// The tools of every operation named `prefix` that selects the face of `token`, as display names.
std::set<std::string> tools_on(const RunHost& h, const std::string& prefix, const std::string& token) {
  std::set<std::string> out;
  for (const auto& op : h.operations()) {
    if (op->name().rfind(prefix, 0) != 0 || !op->tool()) continue;
    bool selects = false;
    for (const char* name : {"pockets", "contours"}) {
      auto param = op->parameters()->itemByName(name);
      auto value = param ? host::cast<host::CadContours2dParameterValue>(param->value()) : nullptr;
      if (!value) continue;
      auto selections = value->getCurveSelections();
      for (size_t i = 0; i < selections->count(); ++i)
        for (const auto& e : selections->item(i)->inputGeometry())
          if (auto face = host::cast<host::BRepFace>(e); face && face->entityToken() == token) selects = true;
    }
    if (!selects) continue;
    auto d = host::cast<host::FloatParameterValue>(op->tool()->parameters()->itemByName("tool_diameter")->value());
    out.insert(core::preview::display_name_mm(d->value() * 10.0));
  }
  return out;
}

// Each group shows the tool its agent takes for it, read from the agents' own rules: the automatic run on the
// same part uses exactly those tools, group by group.
TEST(PreviewScan, EveryGroupShowsTheToolTheAutomaticRunTakesForIt) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.rough && p.finish && p.over_island_groups) << all;
  h.run();
  using Tools = std::set<std::string>;
  const auto one = [](const std::optional<std::string>& name) { return name ? Tools{*name} : Tools{}; };
  size_t checked = 0;
  for (const auto* list : {&p.pocket_groups, &p.open_pocket_groups})
    for (const auto& group : *list) {
      // The automatic run roughs its islands: an island floor is no pocket there.
      if (group.island_floor) continue;
      const std::string kind = group.is_closed.value_or(true) ? "Closed" : "Open";
      for (const auto& token : group.entity_tokens) {
        if (group.is_closed.value_or(true)) {
          EXPECT_EQ(tools_on(h, "Closed Pocket Rough", token), one(group.rough_tool)) << token << all;
        }
        EXPECT_EQ(tools_on(h, kind + " Pocket Floor Finish", token), one(group.finish_floor)) << token << all;
        EXPECT_EQ(tools_on(h, kind + " Pocket Wall Finish", token), one(group.finish_wall)) << token << all;
        ++checked;
      }
    }
  for (const auto& floor : p.rough->island_floors)
    EXPECT_EQ(tools_on(h, "Island Rough", floor.entity_token), one(floor.default_tool)) << all;
  for (const auto& pocket : p.rough->open_pockets)
    EXPECT_EQ(tools_on(h, "Open Pocket Rough", pocket.entity_token), one(pocket.default_tool)) << all;
  for (const auto& group : *p.over_island_groups)
    for (const auto& token : group.entity_tokens) {
      EXPECT_EQ(tools_on(h, "Over Island Rough", token), one(group.default_tool)) << all;
      EXPECT_EQ(tools_on(h, "Over Island Floor", token), one(group.default_tool)) << all;
    }
  for (const auto& floor : p.finish->floor.z_groups)
    EXPECT_EQ(tools_on(h, "Floor Finish", floor.entity_token), one(floor.default_tool)) << all;
  for (const auto& group : p.finish->island_groups)
    EXPECT_EQ(tools_on(h, "Island Finish", group.entity_tokens.front()), one(group.default_tool)) << all;
  EXPECT_GT(checked, 0u);

  const auto tool_of = [&](const std::string& name) {
    Tools out;
    for (const auto& op : h.operations())
      if (op->name() == name && op->tool()) {
        auto d = host::cast<host::FloatParameterValue>(op->tool()->parameters()->itemByName("tool_diameter")->value());
        out.insert(core::preview::display_name_mm(d->value() * 10.0));
      }
    return out;
  };
  EXPECT_EQ(tool_of("Profile Rough"), one(p.rough->default_profile_tool));
  EXPECT_EQ(tool_of("Profile Finish"), one(p.finish->profile.default_tool));

  // The bore groups are the walls bore milling bores, each with its roughing and finishing mill.
  using Bores = std::set<std::tuple<std::set<std::string>, std::string, std::string>>;
  std::map<std::set<std::string>, std::pair<std::string, std::string>> bored;
  for (const auto& op : h.operations()) {
    const std::string name = op->name();
    const bool rough = name.rfind("Bore Rough", 0) == 0;
    if ((!rough && name.rfind("Bore Finish", 0) != 0) || !op->tool()) continue;
    std::set<std::string> faces;
    auto value = host::cast<host::CadObjectParameterValue>(op->parameters()->itemByName("circularFaces")->value());
    for (const auto& e : value->value())
      if (auto face = host::cast<host::BRepFace>(e)) faces.insert(face->entityToken());
    auto d = host::cast<host::FloatParameterValue>(op->tool()->parameters()->itemByName("tool_diameter")->value());
    (rough ? bored[faces].first : bored[faces].second) = core::preview::display_name_mm(d->value() * 10.0);
  }
  Bores run_bores, listed;
  for (const auto& [faces, tools] : bored) run_bores.insert({faces, tools.first, tools.second});
  for (const auto& group : p.bore_groups)
    listed.insert({{group.entity_tokens.begin(), group.entity_tokens.end()}, group.rough_tool, group.finish_tool});
  EXPECT_FALSE(run_bores.empty());
  EXPECT_EQ(listed, run_bores) << all;
}

// Bore milling is offered wherever a wall can be bored, also when no wall is wide enough for the range left open:
// the user can still ask for a narrower range.
TEST(PreviewScan, OffersBoreMillingForWallsBelowTheOpenRange) {
  RunHost h;
  h.set_up(support::PartBuilder().box(60, 40, 20).hole({.x = 20, .y = 20, .diameter = 10}).build());
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  EXPECT_TRUE(p.bore_groups.empty()) << all;
  EXPECT_NE(std::find(p.available_ops.begin(), p.available_ops.end(), "bore"), p.available_ops.end()) << all;
}

TEST(PreviewScan, CreatesNothingAndKeepsANonEmptyLibraryPath) {
  RunHost h;
  h.set_up(run_test::workshop_part());
  h.core().scan_for_preview(kLibrary);
  EXPECT_TRUE(h.operations().empty());
  EXPECT_TRUE(h.ui().messages().empty());
  EXPECT_EQ(h.core().ACTIVE_TOOL_LIB_PATH, kLibrary);
  const auto again = h.core().scan_for_preview("");
  EXPECT_EQ(h.core().ACTIVE_TOOL_LIB_PATH, kLibrary);
  EXPECT_EQ(again.available_tools.back(), "D20.0mm");
}

TEST(PreviewScan, FatalConditionsGiveOnlyAnError) {
  {
    RunHost h;
    EXPECT_EQ(h.core().scan_for_preview(kLibrary).error, "No active document");
  }
  {
    RunHost h;
    const auto part = run_test::workshop_part();
    part.activate(h.host().app());
    EXPECT_EQ(h.core().scan_for_preview(kLibrary).error, "No CAM product - switch to CAM workspace");
    sim::camOf(part.document);
    EXPECT_EQ(h.core().scan_for_preview(kLibrary).error, "No setup found");
  }
  {
    RunHost h;
    h.set_up(run_test::workshop_part());
    const auto p = h.core().scan_for_preview("Nowhere/Missing.json");
    EXPECT_EQ(p.error, "No flat endmills found in library");
    EXPECT_TRUE(p.available_ops.empty());
  }
}

TEST(PreviewScan, AnOpenPocketFloorThatCarriesAnIslandIsAPocketOnlyAsAnIslandFloor) {
  RunHost h;
  h.set_up(support::PartBuilder()
               .box(100, 60, 30)
               .pocket({.x = 85, .y = 30, .width = 30, .length = 40, .depth = 8, .openSide = support::Side::XMax})
               .block(80, 30, 8, 8, 22, 27)
               .build());
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.rough) << all;
  ASSERT_FALSE(p.rough->island_floors.empty()) << all;
  const std::string floor = p.rough->island_floors[0].entity_token;
  // A pocket only in a group of island floors, which the dialog shows while Roughing is not ticked.
  for (const auto& group : p.open_pocket_groups)
    if (std::count(group.entity_tokens.begin(), group.entity_tokens.end(), floor)) {
      EXPECT_TRUE(group.island_floor) << all;
    }
  for (const auto& e : p.rough->open_pockets) EXPECT_NE(e.entity_token, floor) << all;
  EXPECT_TRUE(p.has_pockets);
}

// The picture of the preview shows each hole family on the walls its operations would select.
TEST(PreviewScan, ListsTheWallsEachHoleFamilyTakes) {
  RunHost h;
  const auto part = support::PartBuilder()
                        .box(110, 60, 30)
                        .hole({.x = 20, .y = 30, .diameter = 5.035})  // the tap drill of M6x1.0
                        .hole({.x = 50, .y = 30, .diameter = 20})
                        .counterbore({.x = 85, .y = 30, .diameter = 6.6, .boreDiameter = 16, .boreDepth = 6})
                        .build();
  h.set_up(part);
  auto wall = [&](double x, double r, double z) {
    const auto face = part.faceAt(x + r, 30, z);
    if (!face) throw std::runtime_error("no face on that wall");
    return face->entityToken();
  };
  const std::string tapped = wall(20, 2.5175, 15), wide = wall(50, 10, 15);
  const std::string bore = wall(85, 8, 27), below_bore = wall(85, 3.3, 10);

  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.hole_faces) << all;
  std::map<std::string, std::set<std::string>> by_family;
  for (const auto& f : *p.hole_faces) by_family[f.family].insert(f.entity_tokens.begin(), f.entity_tokens.end());
  using Set = std::set<std::string>;
  EXPECT_EQ(by_family["drilling"], (Set{wide, bore, below_bore})) << all;
  // A pilot only where the bottom segment is wide: not under the counterbore.
  EXPECT_EQ(by_family["predrill"], Set{wide}) << all;
  EXPECT_EQ(by_family["tapping"], Set{tapped}) << all;
  EXPECT_EQ(by_family["threadmill"], Set{tapped}) << all;
  EXPECT_EQ(by_family["chamfer_hole"], (Set{tapped, wide, bore})) << all;
  EXPECT_EQ(by_family.size(), 5u) << all;
}

// A wall written as two faces stacked at mid-depth is shown whole: every family that takes the wall takes both
// faces, and the bore is one bore.
TEST(PreviewScan, AWallWrittenAsStackedFacesIsShownWhole) {
  RunHost h;
  const auto part = support::PartBuilder()
                        .box(80, 60, 30)
                        .hole({.x = 20, .y = 30, .diameter = 5.035, .splitAt = {15}})  // the tap drill of M6x1.0
                        .hole({.x = 55, .y = 30, .diameter = 20, .splitAt = {15}})
                        .build();
  h.set_up(part);
  auto wall = [&](double x, double r) {
    std::set<std::string> tokens;
    for (double z : {7.5, 22.5}) {
      const auto face = part.faceAt(x + r, 30, z);
      if (!face) throw std::runtime_error("no face on that wall");
      tokens.insert(face->entityToken());
    }
    return tokens;
  };
  const auto tapped = wall(20, 2.5175), wide = wall(55, 10);
  ASSERT_EQ(tapped.size(), 2u);
  ASSERT_EQ(wide.size(), 2u);

  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.hole_faces) << all;
  std::map<std::string, std::set<std::string>> by_family;
  for (const auto& f : *p.hole_faces) by_family[f.family].insert(f.entity_tokens.begin(), f.entity_tokens.end());
  EXPECT_EQ(by_family["drilling"], wide) << all;
  EXPECT_EQ(by_family["predrill"], wide) << all;
  EXPECT_EQ(by_family["tapping"], tapped) << all;
  EXPECT_EQ(by_family["threadmill"], tapped) << all;
  // The 20 mm bore, one wall of two faces; the tapping hole's wall is below what bore milling takes.
  ASSERT_EQ(p.bore_groups.size(), 1u) << all;
  EXPECT_EQ(p.bore_groups[0].count, 1) << all;
  EXPECT_EQ(std::set<std::string>(p.bore_groups[0].entity_tokens.begin(), p.bore_groups[0].entity_tokens.end()), wide)
      << all;
}

TEST(PreviewScan, SpecialPocketsTakeTheirFloorsOutOfThePocketLists) {
  RunHost h({.special_pockets = true});
  h.set_up(run_test::workshop_part());
  h.probe("pocketing.apocket_survey").knobs["pockets"] = 99;
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.apocket_groups) << all;
  EXPECT_EQ(p.has_apockets, true);
  EXPECT_FALSE(p.apocket_error) << all;
  std::set<std::string> special;
  for (const auto& g : *p.apocket_groups) {
    ASSERT_EQ(g.entity_tokens.size(), 1u);
    special.insert(g.entity_tokens[0]);
    EXPECT_NE(g.wall_tool, "N/A");
  }
  // The island floor is not surveyed; every other pocket floor became a special pocket.
  EXPECT_FALSE(special.count(p.rough->island_floors[0].entity_token));
  for (const auto& t : tokens_of(p.pocket_groups)) EXPECT_FALSE(special.count(t)) << t;
  EXPECT_TRUE(p.open_pocket_groups.empty()) << all;
  // Nor is a special pocket's floor roughed as an open pocket.
  for (const auto& e : p.rough->open_pockets) EXPECT_FALSE(special.count(e.entity_token)) << e.entity_token;
  EXPECT_EQ(p.available_ops.back(), "A.Pocket");
  EXPECT_EQ(std::count(p.available_ops.begin(), p.available_ops.end(), "A.Pocket"), 1);
}

// A special pocket merged from floors at one height names them all, and none of them is a pocket row.
TEST(PreviewScan, ASpecialPocketOfSeveralFloorsTakesThemAll) {
  RunHost h({.special_pockets = true});
  h.set_up(run_test::workshop_part());
  h.probe("pocketing.apocket_survey").knobs["pockets"] = 99;
  h.probe("pocketing.apocket_survey").knobs["merged"] = true;
  const auto p = h.core().scan_for_preview(kLibrary);
  const std::string all = preview_test::dump(p);
  ASSERT_TRUE(p.apocket_groups) << all;
  ASSERT_EQ(p.apocket_groups->size(), 1u) << all;
  const auto& tokens = (*p.apocket_groups)[0].entity_tokens;
  EXPECT_GT(tokens.size(), 1u) << all;
  const std::set<std::string> special(tokens.begin(), tokens.end());
  for (const auto& t : tokens_of(p.pocket_groups)) EXPECT_FALSE(special.count(t)) << t << all;
  for (const auto& t : tokens_of(p.open_pocket_groups)) EXPECT_FALSE(special.count(t)) << t << all;
  for (const auto& e : p.rough->open_pockets) EXPECT_FALSE(special.count(e.entity_token)) << e.entity_token << all;
}

TEST(PreviewScan, WithoutSpecialPocketsFoundNothingChanges) {
  RunHost h({.special_pockets = true});
  h.set_up(run_test::workshop_part());
  h.probe("pocketing.apocket_survey").knobs["pockets"] = 0;
  const auto p = h.core().scan_for_preview(kLibrary);
  EXPECT_FALSE(p.has_apockets);
  EXPECT_FALSE(p.apocket_groups);
  EXPECT_FALSE(p.apocket_error);
  EXPECT_EQ(p.pocket_groups.size(), 2u);
  EXPECT_EQ(std::count(p.available_ops.begin(), p.available_ops.end(), "A.Pocket"), 0);
}

TEST(PreviewHelpers, ThreadDesignationsSortByNominalSizeWhateverTheirSpelling) {
  EXPECT_EQ(core::preview::sort_thread_designations({"M10x1.5", "M6x1.0", "M8x1.25", "M12x2.0", "M12x1.75", "M6x1.0"}),
            (Names{"M6x1.0", "M8x1.25", "M10x1.5", "M12x1.75", "M12x2.0"}));
  // Names the table never holds still sort (as size 0) instead of failing the scan.
  EXPECT_EQ(core::preview::sort_thread_designations({"M5X0.8", "Mx", "G1/4", "M3"}),
            (Names{"G1/4", "Mx", "M3", "M5X0.8"}));
}

TEST(PreviewHelpers, DisplayNamesOnePerDiameterInNumericOrder) {
  Names names{"D10.0mm", "D6.0mm", "D6.0mm", "D2.5mm"};
  core::preview::sort_display_names(names);
  EXPECT_EQ(names, (Names{"D2.5mm", "D6.0mm", "D10.0mm"}));
  EXPECT_EQ(core::preview::display_name_mm(6.25), "D6.2mm");
  EXPECT_EQ(core::preview::mm_1(1.234), 12.3);
  EXPECT_EQ(core::preview::mm_1(0.125), 1.2);  // an exact half to the even digit
}

}  // namespace

namespace {

const run_test::json kPreview3d = run_test::json::parse(R"({
  "rough_tools": [{"name": "D10.0", "diameter": 10.0}],
  "finish_tools": [{"name": "BM6", "diameter": 6.0}],
  "blend_groups": [{"entity_tokens": ["x1", "x2"], "suggested_tool": "D6.0", "face_count": 2}],
  "scallop_groups": [{"entity_tokens": ["x3"], "suggested_tool": "D6.0", "face_count": 1, "type": "groove"}],
  "contour_groups": [], "parallel_groups": [],
  "all_3d_tokens": ["x1", "x2", "x3"]})");

struct Case3d {
  const char* name;
  std::function<void(FakeProbe&)> knobs;
  bool section;
  bool families;
};
void PrintTo(const Case3d& c, std::ostream* os) { *os << c.name; }

class Preview3dSection : public testing::TestWithParam<Case3d> {};

TEST_P(Preview3dSection, EmbedsTheThreeDPreviewAndOffersItsFamiliesWhenItFoundFaces) {
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  auto& mill = h.probe("surfacing.freeform_mill");
  GetParam().knobs(mill);
  const auto p = h.core().scan_for_preview(kLibrary);
  EXPECT_EQ(p.surface_3d.has_value(), GetParam().section) << preview_test::dump(p);
  const bool offered = std::count(p.available_ops.begin(), p.available_ops.end(), "3D Rough") == 1 &&
                       p.available_ops.back() == "3D Finish";
  EXPECT_EQ(offered, GetParam().families) << preview_test::dump(p);
  // The dialog's library reaches the 3D preview, with the blacklist of this setup's survey as the run filters.
  EXPECT_EQ(mill.calls, (Names{std::string("scan_for_preview_3d lib=") + kLibrary + " blacklist=chamfer-b,fillet-a"}));
  EXPECT_FALSE(p.error);
}

INSTANTIATE_TEST_SUITE_P(
    Results, Preview3dSection,
    testing::Values(Case3d{"Found", [](FakeProbe& m) { m.knobs["preview_3d"] = kPreview3d; }, true, true},
                    Case3d{"NoFaces",
                           [](FakeProbe& m) {
                             auto none = kPreview3d;
                             none["all_3d_tokens"] = run_test::json::array();
                             m.knobs["preview_3d"] = none;
                           },
                           true, false},
                    // A record of empty lists (no active setup, say) is still the section: the dialog shows no row.
                    Case3d{"Empty", [](FakeProbe&) {}, true, false},
                    Case3d{"Fails", [](FakeProbe& m) { m.knobs["preview_3d_throws"] = true; }, false, false}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(Preview3dSection, KeepsTheGroupsAsListed) {
  RunHost h({.surfacing = true});
  h.set_up(run_test::workshop_part());
  h.probe("surfacing.freeform_mill").knobs["preview_3d"] = kPreview3d;
  const auto p = h.core().scan_for_preview(kLibrary);
  ASSERT_TRUE(p.surface_3d);
  EXPECT_EQ(p.surface_3d->finish_tools[0].name, "BM6");
  EXPECT_EQ(p.surface_3d->blend_groups[0].entity_tokens, (Names{"x1", "x2"}));
  EXPECT_EQ(p.surface_3d->scallop_groups[0].type, "groove");
  EXPECT_FALSE(p.surface_3d->blend_groups[0].type);
}

}  // namespace
