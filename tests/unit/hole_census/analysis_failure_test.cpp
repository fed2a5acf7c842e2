// A host that fails while the holes are analysed: the user is told, and the report says no holes were found.
#include <gtest/gtest.h>

#include "tests/unit/chain_drill/command_handlers.h"
#include "tests/unit/hole_census/census_fixture.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

// A body whose faces the host cannot give.
class UnreadableBody : public host::BRepBody {
 public:
  std::string name() const override { return "Unreadable"; }
  bool isSolid() const override { return true; }
  // Reading the faces is the one accessor that throws; the others return empty or null results, so
  // a failure in these tests comes from this call and carries the text "faces are gone".
  const std::vector<host::Ptr<host::BRepFace>>& faces() const override { throw host::HostError("faces are gone"); }
  const std::vector<host::Ptr<host::BRepEdge>>& edges() const override { return edges_; }
  const std::vector<host::Ptr<host::BRepVertex>>& vertices() const override { return vertices_; }
  host::Ptr<host::BoundingBox3D> boundingBox() const override { return nullptr; }
  double area() const override { return 0; }
  double volume() const override { return 0; }
  std::string entityToken() const override { return "unreadable"; }
  host::Ptr<host::Component> parentComponent() const override { return nullptr; }
  host::Ptr<host::BRepBody> nativeObject() const override { return nullptr; }
  host::Ptr<host::Occurrence> assemblyContext() const override { return nullptr; }
  host::Ptr<host::ObjectCollection> findBRepUsingRay(const host::Point3D&, const host::Vector3D&, host::BRepEntityTypes,
                                                     double, bool, std::vector<host::Point3D>*) const override {
    return nullptr;
  }

 private:
  // Stay empty. They are members because edges() and vertices() return references, which must
  // outlive the call.
  std::vector<host::Ptr<host::BRepEdge>> edges_;
  std::vector<host::Ptr<host::BRepVertex>> vertices_;
};

TEST_F(CensusHost, AFailingAnalysisIsShownAndGivesNothing) {
  auto models = host::ObjectCollection::create();
  models->add(std::make_shared<UnreadableBody>());
  const auto table = hole_census::thread_ranges();
  const host::Vector3D z{0, 0, 1};
  // With no user interface to tell, the error must still not escape: the caller gets an empty
  // optional. The message check after it also ensures that the single message counted below comes
  // from the second call.
  EXPECT_FALSE(hole_census::analyze_all_holes(nullptr, models, z, host::Matrix3D(), nullptr, table));
  EXPECT_TRUE(ui->messages().empty());

  EXPECT_FALSE(hole_census::analyze_all_holes(nullptr, models, z, host::Matrix3D(), ui, table));
  ASSERT_EQ(ui->messages().size(), 1u);
  // rfind from position 0 can match only at the start, so this tests for a prefix; the host's own
  // error text follows it.
  EXPECT_EQ(ui->messages()[0].text.rfind("Hole Analysis Failed:\n", 0), 0u) << ui->messages()[0].text;
  EXPECT_NE(ui->messages()[0].text.find("faces are gone"), std::string::npos) << ui->messages()[0].text;
  EXPECT_EQ(ui->messages()[0].title, "");
}

// The readable body has a 6 mm through hole, yet the report leaves it out: one failing body voids
// the result for the whole setup, not just its own share.
TEST_F(CensusHost, AfterAFailedAnalysisTheDialogSaysNoHolesWereFound) {
  make_active(support::PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 6}).build());
  sim::addSetup(sim::camOf(part().document), {part().body, std::make_shared<UnreadableBody>()}, named("Mixed"));
  std::string report;
  // create_ui needs the inputs of a live command, so it runs inside the created handler. The
  // handler has to be registered before the press that fires it, and report is filled by reference
  // during that press.
  auto created = std::make_shared<chain_drill_test::CreatedHandler>([&](const host::Ptr<host::Command>& command) {
    hole_census::HoleCensusModule module(host::ModuleInfo{"hole_census", "", host_->addinDir()});
    report = module.create_ui(command->commandInputs(), host_->application());
  });
  ui->commandDefinitions()->addButtonDefinition("kelvaneHoles", "Hole Searcher", "")->commandCreated()->add(created);
  ui->press("kelvaneHoles");
  EXPECT_EQ(report, "Hole Searcher Results (Setup: Mixed)\nNo accessible holes found...");
  ASSERT_EQ(ui->messages().size(), 1u);
  EXPECT_EQ(ui->messages()[0].text.rfind("Hole Analysis Failed:\n", 0), 0u);
}

}  // namespace
}  // namespace hole_census_test
