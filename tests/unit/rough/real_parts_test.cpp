// The whole rough agent on parts nobody here modelled and on the sample plate, seen from above and from below:
// nothing escapes, and the host accepts every operation it creates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/rough/rough_fixture.h"

using namespace kelvane;

namespace {

using core::rough::_run_rough_agent_logic;
using rough_test::Shop;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

support::Part from_step(const std::string& path) {
  support::Part p;
  p.design = sim::readStepDesign(path);
  p.body = p.design->rootComponent()->bRepBodies().at(0);
  p.document = sim::makeDocument(p.design, fs::path(path).stem().string());
  return p;
}

const std::string kSample = kelvane_test::sample_part("sample_plate.step");

std::vector<std::string> real_parts() {
  std::vector<std::string> paths{kSample, kelvane_test::ctc02()};
  for (const auto& f : kelvane_test::testdataFiles("mfcad", ".step")) paths.push_back(f);
  return paths;
}

struct Outcome {
  Names names;
  std::vector<std::string> invalid;
};

Outcome run_on(const std::string& path, bool flipped, bool automatic) {
  sim::SetupOptions options;
  options.flipped = flipped;
  Shop shop(from_step(path), options);
  if (automatic)
    _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, true);
  else
    _run_rough_agent_logic(shop.core(), std::nullopt, nullptr, false,
                           core::OperationFamilies{core::OperationFamily::Roughing, core::OperationFamily::Pocket});
  EXPECT_TRUE(shop.messages().empty());
  return {shop.op_names(), shop.invalid_after_generation()};
}

class RoughOnRealParts : public testing::TestWithParam<std::string> {};

TEST_P(RoughOnRealParts, NothingEscapesAndTheHostAcceptsEveryOperation) {
  const std::string& path = GetParam();
  {
    for (bool flipped : {false, true}) {
      for (bool automatic : {true, false}) {
        SCOPED_TRACE(path + (flipped ? " from below" : " from above") + (automatic ? ", automatic" : ", custom"));
        Outcome outcome;
        ASSERT_NO_THROW(outcome = run_on(path, flipped, automatic));
        EXPECT_TRUE(outcome.invalid.empty()) << outcome.invalid.front();
        // Custom roughing always tries the profile, and every sample library holds a mill of 10 mm.
        if (!automatic) {
          EXPECT_FALSE(outcome.names.empty());
        }
      }
    }
  }
}

std::string part_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = fs::path(info.param).stem().string();
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Parts, RoughOnRealParts, testing::ValuesIn(real_parts()), part_name);

TEST(RoughOnSamplePlate, FromAbove) {
  const Outcome outcome = run_on(kSample, false, true);
  // The island in the closed pocket stands to the top: no material over it.
  EXPECT_EQ(outcome.names, (Names{"Profile Rough", "Island Rough", "Open Pocket Rough"}));
  EXPECT_TRUE(outcome.invalid.empty());
}

}  // namespace
