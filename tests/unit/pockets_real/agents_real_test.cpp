// The pocket agents on real parts, the way a run calls them: no failure escapes, and the host accepts every
// operation they create (its parameters exist, its expressions parse, its selections are not empty, its
// toolpath generates).
#include <gtest/gtest.h>

#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/pockets/shop_fixture.h"
#include "tests/unit/pockets_real/real_parts.h"

using namespace kelvane;

namespace {

using pockets_real::RealPart;

bool is_failure_message(const std::string& text) {
  for (const char* prefix : {"Run Failed:", "Build Error: ", "Builder Error: ", "No Flat End Mills"})
    if (text.rfind(prefix, 0) == 0) return true;
  return false;
}

size_t selected_count(const pockets_test::OpView& op) {
  size_t n = 0;
  for (const char* param : {"pockets", "contours", "machiningBoundarySel"})
    for (const auto& sel : op.selections(param)) n += sel.size();
  return n;
}

// Runs the agents as the run does on the part seen from one side, and checks what they made.
void run_and_check(const RealPart& p, bool flipped) {
  SCOPED_TRACE(flipped ? "flipped setup" : "upright setup");
  auto document = sim::openStepDocument(p.path, {.scale = p.scale});
  auto design = host::cast<sim::SimDesign>(document->products()->itemByProductType("DesignProductType"));
  ASSERT_TRUE(design);
  host::Entities models;
  for (const auto& b : design->allBodiesInRoot()) models.push_back(b);
  sim::SetupOptions options;
  options.flipped = flipped;
  pockets_test::Shop shop(document, models, options);

  ASSERT_NO_THROW(core::pockets::run_pocket_agent(shop.core(), "rough"));
  ASSERT_NO_THROW(core::pockets::run_through_pocket_agent(shop.core()));
  ASSERT_NO_THROW(core::pockets::run_pocket_agent(shop.core(), "finish"));

  for (const auto& m : shop.messages()) EXPECT_FALSE(is_failure_message(m)) << m;
  for (const auto& op : shop.ops()) {
    EXPECT_FALSE(op.tool.empty() || op.tool == "?") << op.name;
    EXPECT_GT(selected_count(op), 0u) << op.name;
  }
  for (const auto& bad : shop.invalid_after_generation()) ADD_FAILURE() << bad;
  testing::Test::RecordProperty(flipped ? "operations_flipped" : "operations", static_cast<int>(shop.ops().size()));
}

class RealPartAgents : public testing::TestWithParam<RealPart> {};

TEST_P(RealPartAgents, CreateOnlyOperationsTheHostAccepts) {
  const auto& p = GetParam();
  ASSERT_TRUE(std::filesystem::exists(p.path)) << p.path << " is missing";
  run_and_check(p, false);
  run_and_check(p, true);
}

INSTANTIATE_TEST_SUITE_P(Files, RealPartAgents, testing::ValuesIn(pockets_real::real_parts()), pockets_real::test_name);

}  // namespace
