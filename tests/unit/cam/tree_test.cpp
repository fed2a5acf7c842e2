// The CAM tree as the driver prints it: browser order, folders, tools, toolpath states and changed parameters.
#include "cam_fixture.h"
#include "host/sim/cam/cam_tree.h"

namespace camtest {
namespace {

using Tree = CamFixture;

// Adds drills, a folder and a pocket to a setup and checks how the CAM tree reports them: nesting,
// order, toolpath states, changed parameters and tool sizes. The tree is a snapshot, so a test has
// to build it again after pumping more events to see new states.
TEST_F(Tree, ShowsFoldersOperationsAndWhatWasChanged) {
  auto folderIn = input("folder");
  folderIn->setDisplayName("Drilling - Normal Holes");
  auto folder = host::cast<host::CAMFolder>(setup_->operations()->add(folderIn));
  auto drill = input("drill", tool("drill", 5));
  drill->setDisplayName("Drill 5.00mm");
  set(drill->parameters(), "cycleType", "'deep-drilling'");
  host::cast<host::CadObjectParameterValue>(drill->parameters()->itemByName("holeFaces")->value())
      ->setValue({face(), face()});
  // Added to the folder's operations and not the setup's, so the drill shows up inside the
  // folder's items.
  folder->operations()->add(drill);
  auto bare = input("pocket2d");
  bare->setDisplayName("No Tool");
  setup_->operations()->add(bare);
  // Asks for both operations at once; each then waits for its own event, which lets the test see
  // one finished and one pending.
  cam_->generateToolpath(setup_);
  pump(1);

  auto tree = sim::camTree(*cam_);
  ASSERT_EQ(tree["setups"].size(), 1u);
  const auto& s = tree["setups"][0];
  EXPECT_EQ(s["name"], "Setup1");
  EXPECT_EQ(s["active"], true);
  ASSERT_EQ(s["items"].size(), 2u);
  const auto& f = s["items"][0];
  EXPECT_EQ(f["folder"], "Drilling - Normal Holes");
  ASSERT_EQ(f["items"].size(), 1u);
  const auto& d = f["items"][0];
  EXPECT_EQ(d["operation"], "Drill 5.00mm");
  EXPECT_EQ(d["strategy"], "drill");
  EXPECT_EQ(d["tool"]["type"], "drill");
  EXPECT_DOUBLE_EQ(d["tool"]["diameterMm"].get<double>(), 5.0);
  EXPECT_EQ(d["toolpath"], "valid");
  EXPECT_EQ(d["parameters"], (nlohmann::ordered_json{{"cycleType", "'deep-drilling'"}, {"holeFaces", "2 entities"}}));
  const auto& p = s["items"][1];
  EXPECT_TRUE(p["tool"].is_null());
  EXPECT_EQ(p["toolpath"], "generating");  // one event generated the first operation only
  pump(1);
  auto after = sim::camTree(*cam_)["setups"][0]["items"][1];
  // The missing tool is reported only when the operation's turn comes; until then it counts as
  // generating.
  EXPECT_EQ(after["toolpath"], "invalid");
  EXPECT_EQ(after["message"], "No tool selected.");
}

TEST_F(Tree, GivesToolDiametersInMillimetresAsTheLibraryStatesThem) {
  for (double mm : {6.8, 3.4, 2.05}) {
    auto drill = input("drill", tool("drill", mm));
    setup_->operations()->add(drill);
  }
  auto items = sim::camTree(*cam_)["setups"][0]["items"];
  ASSERT_EQ(items.size(), 3u);
  // dump() writes the shortest text that gives back the same double, so a rounding error such as
  // 6.800000000000001 fails here, though EXPECT_DOUBLE_EQ would accept it.
  EXPECT_EQ(items[0]["tool"]["diameterMm"].dump(), "6.8");
  EXPECT_EQ(items[1]["tool"]["diameterMm"].dump(), "3.4");
  EXPECT_EQ(items[2]["tool"]["diameterMm"].dump(), "2.05");
}

}  // namespace
}  // namespace camtest
