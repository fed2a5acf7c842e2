// Both modules as the host loads them from the add-in folder's `pocketing` package, and on real parts.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/toolpaths/tool_reach.h"
#include "tests/support/testdata.h"
#include "tests/unit/apocket/builder_fixture.h"

using namespace kelvane;

namespace apocket_test {
namespace {

namespace fs = std::filesystem;

// Loads the survey and builder modules through the host's loader and runs them as a pair: the
// survey stores its records in a registry both modules share, and the builder turns them into
// operations without being handed them. The survey therefore has to run before the builder on the
// same bench. Small parts check the sharing and the loading, then STEP parts check that the counts
// add up and that the host accepts every toolpath.
TEST(Loaded, BothModulesShareTheRegistryTheSurveyFills) {
  Bench bench(pocket_part(10, 2).build());
  auto& loader = bench.host().loader();
  auto survey_module = loader.loadAs<ApocketSurvey>("pocketing.apocket_survey");
  auto builder = loader.loadAs<ApocketBuilder>("pocketing.apocket_builder");
  ASSERT_TRUE(survey_module);
  ASSERT_TRUE(builder);
  // Each put the package folder on the search path once.
  const auto path = loader.searchPath();
  EXPECT_EQ(std::count(path.begin(), path.end(), bench.pocketing()), 1);
  EXPECT_EQ(path.front(), bench.pocketing());

  // The returned records are only counted here. The builder call below takes no records, so its
  // three operations (rough, wall and floor for the one pocket) prove that it reads what the
  // survey registered.
  ASSERT_EQ(survey_module->survey_apockets(bench.setup(), bench.floors(), bench.vec(), bench.pt()).size(), 1u);
  ApocketBuildOptions options;
  options.tool_library_path = Bench::library({{4, 3}, {6, 3}});
  EXPECT_EQ(builder->run_apocket_operations(bench.setup(), bench.cam(), bench.vec(), bench.pt(), options), 3);
  EXPECT_EQ(invalid_after_generation(bench), Names{});
}

TEST(Loaded, WithoutTheRegistryNeitherModuleLoads) {
  sim::SimHost host;
  // A package folder holding the two modules but not apocket_claims.
  const fs::path dir = fs::path(host.appData()) / "addin" / "pocketing";
  fs::create_directories(dir);
  for (const char* name : {"apocket_survey.so", "apocket_builder.so"})
    fs::copy_file(fs::path(host.addinDir()) / "pocketing" / name, dir / name);
  // Index 0 puts the copied folder's parent ahead of the other search entries, so the name
  // `pocketing` resolves to the copy that lacks the registry.
  host.loader().insertPath(0, (fs::path(host.appData()) / "addin").string());
  EXPECT_THROW(host.loader().load("pocketing.apocket_survey"), host::ModuleLoadError);
  EXPECT_THROW(host.loader().load("pocketing.apocket_builder"), host::ModuleLoadError);
}

struct RealPart {
  std::string path;
  bool flipped;
};

std::vector<std::string> real_parts() {
  std::vector<std::string> paths{kelvane_test::sample_part("sample_plate.step")};
  paths.push_back(kelvane_test::ctc02());
  return paths;
}

TEST(Loaded, OnRealPartsNothingEscapesAndTheHostAcceptsEveryOperation) {
  for (const auto& path : real_parts()) {
    for (bool flipped : {false, true}) {
      SCOPED_TRACE(path + (flipped ? " from below" : " from above"));
      auto document = sim::openStepDocument(path);
      sim::SetupOptions options;
      options.flipped = flipped;
      // A new document and bench for each direction keep the counts below to this pass alone.
      Bench bench(document, support::root_bodies(document), options);
      bench.settings(R"({"clearance_height_mm": 40.0})");
      auto& loader = bench.host().loader();
      auto survey_module = loader.loadAs<ApocketSurvey>("pocketing.apocket_survey");
      auto builder = loader.loadAs<ApocketBuilder>("pocketing.apocket_builder");
      std::vector<ApocketRecordPtr> records;
      ASSERT_NO_THROW(records = survey_module->survey_apockets(bench.setup(), bench.floors(), bench.vec(), bench.pt()));
      ApocketBuildOptions build;
      build.material_data = steel();
      // As a run builds: with the host's own length rule, and what it cannot make counted.
      const double stock_top = std::dynamic_pointer_cast<sim::SimSetup>(bench.setup())->stockTopZ();
      // Heights arrive in cm and the reach rule takes mm, hence the factors of 10. The top is
      // capped at the stock's top: with stock top 0, top 0.2 and lowest -1.0, both depths come to
      // 10 mm, not 12 for the second.
      build.tool_check.reaches = [&](const ToolPtr& tool, double top, double lowest, double stock) {
        const sim::ToolLengths lengths = sim::toolLengths(tool);
        return sim::toolReaches(lengths, {(stock_top - lowest) * 10, sim::cutOpeningMm(lengths, stock * 10),
                                          (std::min(top, stock_top) - lowest) * 10});
      };
      int left_out = 0;
      build.tool_check.left_unmachined = [&](const std::string&, const std::string&, const std::string&) {
        ++left_out;
      };
      int created = 0;
      ASSERT_NO_THROW(created =
                          builder->run_apocket_operations(bench.setup(), bench.cam(), bench.vec(), bench.pt(), build));
      EXPECT_EQ(created, static_cast<int>(ops_of(bench.setup()).size()));
      // Each record accounts for three operations, made or reported: two records with five made
      // need one report. An operation dropped without a report breaks the sum.
      EXPECT_EQ(created + left_out, 3 * static_cast<int>(records.size()));
      EXPECT_EQ(invalid_after_generation(bench), Names{});
      EXPECT_TRUE(bench.host().ui()->messages().empty());
      std::cout << "[ note ] " << fs::path(path).filename().string() << (flipped ? " below" : " above") << ": "
                << records.size() << " special pockets, " << created << " operations\n";
      // Zero records would satisfy the sums above as 0 = 0, so the sample plate seen from above
      // must yield at least one.
      if (!flipped && path.find("sample_plate") != std::string::npos) {
        EXPECT_FALSE(records.empty());
      }
    }
  }
}

}  // namespace
}  // namespace apocket_test
