// Which bodies of a setup's models the recognisers scan: the blind-pocket scan descends into child
// occurrences, the through-pocket scan takes an occurrence's own bodies only.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include "core/pockets/pockets.h"
#include "host/sim/brep/brep_document.h"

using namespace kelvane;

namespace {

// Order and duplicates are kept, so the comparisons below also check scan order, and a body
// collected twice would show up twice.
std::vector<std::string> names(const std::vector<host::Ptr<host::BRepBody>>& bodies) {
  std::vector<std::string> out;
  for (const auto& b : bodies) out.push_back(b->name());
  return out;
}

TEST(SetupBodies, OccurrencesAreSearchedAsEachScanNeeds) {
  auto design = sim::SimDesign::create();
  // Unit cubes at x = 0, 2, 4 and 6 leave gaps of 1 between them, so no two bodies touch.
  auto box = [](double x) { return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), 1, 1, 1).Shape(); };
  auto body = design->addBody(box(0), "B");
  auto a = design->addComponent("A");
  design->addBody(box(2), "A1", a);
  auto c = design->addComponent("C");
  design->addBody(box(4), "C1", c);
  design->addBody(box(6), "C2", c);
  auto empty = design->addComponent("E");
  auto occ_a = design->addOccurrence(a, gp_Trsf());
  // C is placed under A's occurrence and is never added to the models itself. C1 and C2 can
  // therefore be reached only by descending from occ_a, which is what tells the two scans apart.
  design->addOccurrence(c, gp_Trsf(), occ_a);
  auto occ_e = design->addOccurrence(empty, gp_Trsf());

  auto models = host::ObjectCollection::create();
  models->add(body);
  models->add(occ_a);
  // E has no bodies, so its occurrence must add nothing to either list.
  models->add(occ_e);
  EXPECT_EQ(names(core::pockets::_pocket_get_all_bodies(models)), (std::vector<std::string>{"B", "A1", "C1", "C2"}));
  EXPECT_EQ(names(core::pockets::_through_get_all_bodies(models)), (std::vector<std::string>{"B", "A1"}));
}

}  // namespace
