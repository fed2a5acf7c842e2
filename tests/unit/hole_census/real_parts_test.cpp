// The Hole Searcher on parts nobody here modelled, from above and from below: no failure is shown, every
// record keeps its invariants, and the sample plate's holes are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/hole_census/census_fixture.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

namespace fs = std::filesystem;

// The test picks out the sample plate by comparing paths with this string, so the list of parts
// has to carry this same value.
const std::string kSample = kelvane_test::sample_part("sample_plate.step");

std::vector<std::string> real_parts() {
  std::vector<std::string> paths{kSample, kelvane_test::ctc02()};
  for (const auto& f : kelvane_test::testdataFiles("mfcad", ".step")) paths.push_back(f);
  return paths;
}

// Each part is set up twice, as modelled and flipped, and only the sample from above is required
// to have holes.
TEST_F(CensusHost, RealPartsGiveSoundRecordsWithoutFailures) {
  for (const auto& path : real_parts()) {
    for (bool from_below : {false, true}) {
      support::Part part;
      part.document = sim::openStepDocument(path);
      part.design = sim::designOf(part.document);
      part.body = part.design->rootComponent()->bRepBodies().at(0);
      SetupHost::open(part, from_below ? flipped() : sim::SetupOptions{});
      // Clearing after the setup is opened leaves only what the analysis itself shows to be judged
      // below.
      ui->clearMessages();
      const auto records = analyze();
      const std::string label = fs::path(path).filename().string() + (from_below ? " from below" : " from above");
      // The streamed text is evaluated only when the check fails, so front() is not reached on an
      // empty list.
      EXPECT_TRUE(ui->messages().empty()) << label << ": " << ui->messages().front().text;
      if (path == kSample && !from_below) {
        EXPECT_TRUE(records && !records->empty()) << label;
      }
      if (!records) continue;
      for (const auto& r : *records) {
        ASSERT_FALSE(r.all_faces.empty()) << label;
        EXPECT_EQ(r.all_faces.size(), r.actual_diameters_cm.size()) << label;
        // Diameters must fall by at least 0.00001 cm from one to the next, so equal neighbours
        // fail; a record with one diameter has nothing to compare.
        for (size_t i = 1; i < r.actual_diameters_cm.size(); ++i)
          EXPECT_GE(r.actual_diameters_cm[i - 1] - r.actual_diameters_cm[i], 0.00001) << label;
        EXPECT_EQ(r.report_diameters, r.actual_diameters_cm) << label;
        // With the next line this ties the flag, the thread data and the designation together: all
        // three are present or none is.
        EXPECT_EQ(r.is_tapped, r.thread_data.has_value()) << label;
        EXPECT_EQ(r.is_tapped, !r.thread_designation.empty()) << label;
      }
      const auto text = hole_census::get_hole_report_string(*records, setup()->name());
      EXPECT_EQ(text.rfind("Hole Searcher Results (Setup: ", 0), 0u) << label;
    }
  }
}

}  // namespace
}  // namespace hole_census_test
