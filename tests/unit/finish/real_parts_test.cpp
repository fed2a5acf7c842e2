// Both agents on parts nobody here modelled and on the sample plate, seen from above and from below, with the
// default library: nothing escapes, no failure is shown, and the host accepts every operation they create.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/finish/finish_fixture.h"

using namespace kelvane;

namespace {

using finish_test::Names;
using finish_test::Shop;
namespace fs = std::filesystem;

// The part as the host opens it from its file; its first body is the setup's model.
support::Part opened(const std::string& path) {
  support::Part p;
  p.document = sim::openStepDocument(path);
  p.design = sim::designOf(p.document);
  p.body = p.design->rootComponent()->bRepBodies().at(0);
  return p;
}

const std::string kSample = kelvane_test::sample_part("sample_plate.step");

std::vector<std::string> real_parts() {
  std::vector<std::string> paths{kSample, kelvane_test::ctc02()};
  for (const auto& f : kelvane_test::testdataFiles("mfcad", ".step")) paths.push_back(f);
  return paths;
}

struct Outcome {
  Names names, messages, invalid;
  Names unmachined;  // the operations noted for the run's closing list
};

Outcome run_on(const std::string& path, bool flipped) {
  sim::SetupOptions options;
  options.flipped = flipped;
  Shop shop(opened(path), options);
  shop.core().ACTIVE_SETTINGS = nlohmann::ordered_json{{"clearance_height_mm", 50.0}, {"retract_height_mm", 10.0}};
  core::finish::run_island_agent(shop.core());
  core::finish::run_finish_agent(shop.core(), std::nullopt, true);
  Names unmachined;
  for (const auto& u : shop.core().UNMACHINED) unmachined.push_back(u.operation);
  return {shop.op_names(), shop.messages(), shop.invalid_after_generation(), unmachined};
}

class FinishOnRealParts : public testing::TestWithParam<std::string> {};

TEST_P(FinishOnRealParts, NothingEscapesAndTheHostAcceptsEveryOperation) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(GetParam() + (flipped ? " from below" : " from above"));
    Outcome outcome;
    ASSERT_NO_THROW(outcome = run_on(GetParam(), flipped));
    EXPECT_EQ(outcome.messages, Names{});
    EXPECT_EQ(outcome.invalid, Names{});
    // Every part has an outline to finish, or the run's list says no mill of the library reaches its depth.
    EXPECT_EQ(std::count(outcome.names.begin(), outcome.names.end(), "Profile Finish") +
                  std::count(outcome.unmachined.begin(), outcome.unmachined.end(), "Profile Finish"),
              1);
  }
}

std::string part_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Parts, FinishOnRealParts, testing::ValuesIn(real_parts()), part_name);

TEST(FinishOnSamplePlate, TheIslandInTheClosedPocketAndItsFloorAreFinished) {
  const Outcome outcome = run_on(kSample, false);
  EXPECT_EQ(std::count(outcome.names.begin(), outcome.names.end(), "Island Finish"), 1)
      << testing::PrintToString(outcome.names);
  EXPECT_GE(std::count(outcome.names.begin(), outcome.names.end(), "Floor Finish"), 1);
  EXPECT_EQ(outcome.names.back(), "Profile Finish");
}

}  // namespace
