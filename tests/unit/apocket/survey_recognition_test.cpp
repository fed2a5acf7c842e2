// The survey on built parts: which pockets are special, how their faces are sorted, the heights recorded,
// floors at one height merged, and what the registry holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "special_pockets/apocket_survey/survey_module.h"
#include "tests/unit/apocket/apocket_fixture.h"

using namespace kelvane;

namespace apocket_test {
namespace {

using apocket::ApocketSurveyModule;
using support::edges::atHeight;
using support::edges::both;
using support::edges::within;

// The survey built in this process, loaded as the host loads it from the package folder.
std::unique_ptr<ApocketSurveyModule> survey_of(Bench& bench) {
  const std::string dir = bench.pocketing();
  return std::make_unique<ApocketSurveyModule>(
      host::ModuleInfo{"pocketing.apocket_survey", dir + "/apocket_survey.so", dir});
}

std::vector<ApocketRecordPtr> survey(Bench& bench, ApocketSurveyModule& module) {
  return module.survey_apockets(bench.setup(), bench.floors(), bench.vec(), bench.pt());
}

int count_type(const Faces& faces, host::SurfaceTypes type) {
  return static_cast<int>(std::count_if(faces.begin(), faces.end(),
                                        [&](const FacePtr& f) { return f->geometry()->surfaceType() == type; }));
}

struct Shape {
  const char* name;
  support::PartBuilder part;
  bool special;
};

TEST(ApocketSurvey, OnlyPocketsWithCornerFacesA25dStrategyCannotCutAreRecorded) {
  const std::vector<Shape> shapes = {
      {"rounded floor edges", pocket_part(10, 2), true},
      {"rounded floor edges, sharp corners", pocket_part(10, 2, 0, 0), true},
      {"chamfered floor edges, sharp corners", pocket_part(10, 0, 2, 0), false},
      {"vertical corner radii only", pocket_part(10), false},
      {"sharp pocket", pocket_part(10, 0, 0, 0), false},
      {"an island's top with rounded edges",
       pocket_part(10)
           .block(50, 40, 10, 10, 20, 25, 2)
           .fillet(1, both(atHeight(25), within({44, 34, 24}, {56, 46, 26}))),
       false},
      {"a ledge whose edge is rounded down to the floor below",
       support::PartBuilder()
           .box(100, 80, 20)
           .boxAt(0, 0, 20, 60, 80, 5)
           .boxAt(0, 0, 25, 30, 80, 5)
           .fillet(2, both(atHeight(25), within({59, -1, 24}, {61, 81, 26}))),
       false},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    Bench bench(s.part.build());
    auto module = survey_of(bench);
    auto records = survey(bench, *module);
    EXPECT_EQ(records.size(), s.special ? 1u : 0u);
    EXPECT_EQ(bench.claims()->get_apocket_data().size(), records.size());
  }
}

TEST(ApocketSurvey, RoundedFloorEdgesSortIntoCornerFacesAndTheWallsAboveThem) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "part upside down, machined from below" : "from above");
    auto builder = pocket_part(10, 2);
    if (flipped) builder.flip();
    sim::SetupOptions options;
    options.flipped = flipped;
    Bench bench(builder.build(), options);
    auto module = survey_of(bench);
    auto records = survey(bench, *module);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = *records[0];
    // Four rounds along the straight edges, four at the corners; the walls and corner radii stand above them.
    EXPECT_EQ(count_type(r.cr_faces, host::SurfaceTypes::CylinderSurfaceType), 4);
    EXPECT_EQ(count_type(r.cr_faces, host::SurfaceTypes::TorusSurfaceType), 4);
    EXPECT_EQ(r.walls.size(), 8u);
    EXPECT_EQ(count_type(r.walls, host::SurfaceTypes::PlaneSurfaceType), 4);
    EXPECT_EQ(count_type(r.walls, host::SurfaceTypes::CylinderSurfaceType), 4);
    EXPECT_FALSE(r.is_open);
    // Setup heights: the setup's origin lies on the stock top.
    EXPECT_NEAR(*r.floor_z, -1.0, 1e-6);
    EXPECT_NEAR(*r.cr_top_z, -0.8, 1e-6);
    EXPECT_NEAR(*r.pocket_top_z, 0.0, 1e-6);
    EXPECT_EQ(r.all_faces.size(), 1 + r.walls.size() + r.cr_faces.size());
    EXPECT_EQ(r.all_faces.front(), r.floor_face);
    EXPECT_FALSE(r.floor_faces.has_value());
  }
}

TEST(ApocketSurvey, AWallMeetingTheFloorDirectlyMakesThePocketOpen) {
  // The pocket runs out through the box's XMin side; the floor's other edges are rounded.
  auto part =
      support::PartBuilder()
          .box(100, 80, 30)
          .pocket({.x = 30, .y = 40, .width = 40, .length = 30, .depth = 10, .openSide = support::Side::XMin})
          .fillet(2, both(atHeight(20), [](const support::EdgeInfo& e) { return !(e.start.x < 0.5 && e.end.x < 0.5); }))
          .build();
  Bench bench(part);
  auto module = survey_of(bench);
  auto records = survey(bench, *module);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0]->is_open);
  // The side face below the open end is the wall that meets the floor; it comes first.
  ASSERT_FALSE(records[0]->walls.empty());
  EXPECT_EQ(records[0]->walls.front()->entityToken(), bench.face(0, 40, 10)->entityToken());
}

TEST(ApocketSurvey, FloorsCloserThanHalfAMillimetreMergeIntoOnePocket) {
  struct Case {
    double depth_a, depth_b;
    size_t records;
  };
  const std::vector<Case> cases = {{10, 10, 1}, {10, 10.4, 1}, {10, 10.6, 2}, {10, 12, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth_a << " and " << c.depth_b << " mm deep");
    auto part = support::PartBuilder()
                    .box(140, 80, 30)
                    .pocket({.x = 35, .y = 40, .width = 40, .length = 30, .depth = c.depth_a, .cornerRadius = 5})
                    .pocket({.x = 105, .y = 40, .width = 40, .length = 30, .depth = c.depth_b, .cornerRadius = 5})
                    .fillet(2, both(atHeight(30 - c.depth_a), within({0, 0, 0}, {70, 80, 30})))
                    .fillet(2, both(atHeight(30 - c.depth_b), within({70, 0, 0}, {140, 80, 30})))
                    .build();
    Bench bench(part);
    auto module = survey_of(bench);
    auto records = survey(bench, *module);
    ASSERT_EQ(records.size(), c.records);
    if (c.records == 1) {
      const auto& r = *records[0];
      ASSERT_TRUE(r.floor_faces.has_value());
      EXPECT_EQ(r.floor_faces->size(), 2u);
      EXPECT_NEAR(*r.floor_z, -std::max(c.depth_a, c.depth_b) / 10.0, 1e-6);
      EXPECT_EQ(r.cr_faces.size(), 16u);
      EXPECT_EQ(r.walls.size(), 16u);  // per pocket four planes and four corner radii
    }
    // Every face of every record is registered, and only those.
    std::set<std::string> expected;
    for (const auto& r : records)
      for (const auto& t : tokens_of(r->all_faces)) expected.insert(t);
    EXPECT_EQ(module->get_apocket_registry(), expected);
    EXPECT_EQ(bench.claims()->get_apocket_data(), records);
  }
}

TEST(ApocketSurvey, GroupsFollowTheFloorsOrderAndJoinTheFirstFloorOfAGroup) {
  // Pockets 10, 20 and 10.3 mm deep, handed over in this order: the first and third merge, the merged record
  // leads with the first floor's face at the lower floor's height, the deep pocket comes second.
  const double depths[] = {10, 20, 10.3};
  support::PartBuilder b;
  b.box(210, 80, 30);
  for (int i = 0; i < 3; ++i)
    b.pocket({.x = 35.0 + 70 * i, .y = 40, .width = 40, .length = 30, .depth = depths[i], .cornerRadius = 5});
  for (int i = 0; i < 3; ++i)
    b.fillet(2, both(atHeight(30 - depths[i]), within({70.0 * i, 0, 0}, {70.0 * i + 70, 80, 30})));
  Bench bench(b.build());
  auto module = survey_of(bench);
  Faces floors;
  for (int i = 0; i < 3; ++i) floors.push_back(bench.face(35.0 + 70 * i, 40, 30 - depths[i]));
  for (const auto& f : floors) ASSERT_TRUE(f);
  auto records = module->survey_apockets(bench.setup(), floors, bench.vec(), bench.pt());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->floor_face, floors[0]);
  EXPECT_EQ(*records[0]->floor_faces, (Faces{floors[0], floors[2]}));
  EXPECT_NEAR(*records[0]->floor_z, -1.03, 1e-6);
  EXPECT_EQ(records[1]->floor_face, floors[1]);
  EXPECT_FALSE(records[1]->floor_faces.has_value());
  EXPECT_EQ(bench.claims()->get_apocket_data(), records);
}

TEST(ApocketSurvey, EachSurveyReplacesTheRegistry) {
  Bench bench(pocket_part(10, 2).build());
  auto module = survey_of(bench);
  auto records = survey(bench, *module);
  ASSERT_EQ(records.size(), 1u);
  const auto before = module->get_apocket_registry();
  EXPECT_TRUE(module->is_registered(records[0]->floor_face->entityToken()));

  EXPECT_TRUE(module->survey_apockets(bench.setup(), {}, bench.vec(), bench.pt()).empty());
  EXPECT_TRUE(bench.claims()->get_apocket_data().empty());
  EXPECT_TRUE(module->get_apocket_registry().empty());
  EXPECT_FALSE(module->is_registered(records[0]->floor_face->entityToken()));
  EXPECT_EQ(before.size(), records[0]->all_faces.size());  // the copy handed out earlier keeps its tokens
}

TEST(ApocketSurvey, BlacklistedFacesAreNeitherSortedNorWalked) {
  Bench bench(pocket_part(10, 2).build());
  auto module = survey_of(bench);
  auto floors = bench.floors();
  auto record = survey(bench, *module).at(0);
  // Without the tori the straight rounds still make the pocket special; without every round nothing does.
  std::set<std::string> tori, rounds;
  for (const auto& f : record->cr_faces) {
    rounds.insert(f->entityToken());
    if (f->geometry()->surfaceType() == host::SurfaceTypes::TorusSurfaceType) tori.insert(f->entityToken());
  }
  auto without_tori = module->survey_apockets(bench.setup(), floors, bench.vec(), bench.pt(), tori);
  ASSERT_EQ(without_tori.size(), 1u);
  EXPECT_EQ(without_tori[0]->cr_faces.size(), 4u);
  EXPECT_EQ(without_tori[0]->walls.size(), 4u);
  EXPECT_TRUE(module->survey_apockets(bench.setup(), floors, bench.vec(), bench.pt(), rounds).empty());
  // An empty blacklist is no blacklist.
  EXPECT_EQ(module->survey_apockets(bench.setup(), floors, bench.vec(), bench.pt(), std::set<std::string>{}).size(),
            1u);
}

TEST(ApocketSurvey, AFloorTheHostCannotDescribeIsSkippedAndTheOthersStillCount) {
  Bench bench(pocket_part(10, 2).build());
  auto module = survey_of(bench);
  auto floors = bench.floors();
  floors.insert(floors.begin(), nullptr);
  floors.push_back(nullptr);
  EXPECT_EQ(module->survey_apockets(bench.setup(), floors, bench.vec(), bench.pt()).size(), 1u);
  EXPECT_TRUE(bench.host().ui()->messages().empty());
}

TEST(ApocketSurvey, FaceHeightsSpanTheBoxInSetupCoordinatesWhicheverWayTheSetupPoints) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "from below" : "from above");
    auto builder = pocket_part(10, 2);
    if (flipped) builder.flip();
    sim::SetupOptions options;
    options.flipped = flipped;
    Bench bench(builder.build(), options);
    auto module = survey_of(bench);
    module->PT_TRANSFORM = bench.pt();
    // A wall of the pocket, 22 to 30 mm up from the part's bottom (the round below it takes 2 mm).
    auto wall = flipped ? bench.face(30, -40, -25) : bench.face(30, 40, 25);
    ASSERT_TRUE(wall);
    const double bottom = module->_get_face_z(wall, "min"), top = module->_get_face_z(wall, "max");
    EXPECT_LT(bottom, top);
    EXPECT_NEAR(top - bottom, 0.8, 1e-6);
    EXPECT_NEAR(top, 0.0, 1e-6);
    EXPECT_NEAR(module->_get_face_z(wall, "avg"), (top + bottom) / 2, 1e-9);
    EXPECT_NEAR(module->_get_face_z(wall, "anything"), (top + bottom) / 2, 1e-9);
    EXPECT_EQ(module->_get_face_z(nullptr, "max"), 0.0);
  }
}

}  // namespace
}  // namespace apocket_test
