// The Hole Searcher's report text, character for character.
#include <gtest/gtest.h>

#include "commands/hole_census/hole_census_module.h"

using namespace kelvane;

namespace hole_census_test {
namespace {

using hole_census::HoleReportRecord;

// Sets only the three fields the cases vary; the rest of the record keeps its defaults.
HoleReportRecord record(const std::string& type, std::vector<double> report_cm, std::vector<double> actual_cm) {
  HoleReportRecord r;
  r.report_type_str = type;
  r.report_diameters = std::move(report_cm);
  r.actual_diameters_cm = std::move(actual_cm);
  return r;
}
// One list in centimetres serves as both the reported and the measured diameters.
HoleReportRecord record(const std::string& type, std::vector<double> cm) { return record(type, cm, cm); }

struct ReportCase {
  const char* name;
  std::vector<HoleReportRecord> holes;
  std::string setup_name;
  std::string text;
};

TEST(HoleReportText, Cases) {
  // Diameters go in as centimetres and are printed in millimetres with three decimals, so 0.66
  // reads 6.600. Summary lines are ordered as text: a space sorts before a colon, which puts the
  // thread suffix first, and "ø10" precedes "ø6". The closing list is ordered by value instead:
  // 5.035, 6.000, 10.000. In the precision case 6 and 6.00001 mm print alike and share a summary
  // line, yet stay two entries in the list. In the last case 0.00015 cm would be a tie at 0.0015
  // mm, but the binary value lies just below it and prints 0.001.
  const ReportCase cases[] = {
      {"two alike and a counterbore",
       {record("Simple Hole", {0.6}), record("Simple Hole", {0.6}), record("Counterbore", {1.1, 0.66})},
       "Setup1",
       "Hole Searcher Results (Setup: Setup1)\n"
       "Total Holes Found: 3\n\n"
       "Summary by Type and Size\n"
       "  - Counterbore: ø11.000 / ø6.600 mm : 1 hole(s)\n"
       "  - Simple Hole: ø6.000 mm : 2 hole(s)\n"
       "\n\nAll Unique Diameters Found (in mm)\n"
       "6.000, 6.600, 11.000"},
      {"no holes",
       {},
       "Setup1",
       "Hole Searcher Results (Setup: Setup1)\nTotal Holes Found: 0\n\nSummary by Type and Size\n(None found)\n"
       "\n\nAll Unique Diameters Found (in mm)\n(None found)\n"},
      {"ordered as text: the thread suffix, then 10 before 6",
       {record("Simple Hole", {1.0}), record("Simple Hole", {0.6}),
        record("Simple Hole (Thread Match: M6x1.0)", {0.5035})},
       "S",
       "Hole Searcher Results (Setup: S)\nTotal Holes Found: 3\n\nSummary by Type and Size\n"
       "  - Simple Hole (Thread Match: M6x1.0): ø5.035 mm : 1 hole(s)\n"
       "  - Simple Hole: ø10.000 mm : 1 hole(s)\n"
       "  - Simple Hole: ø6.000 mm : 1 hole(s)\n"
       "\n\nAll Unique Diameters Found (in mm)\n5.035, 6.000, 10.000"},
      {"one line below the printed precision, two diameters in the list",
       {record("Simple Hole", {0.6}), record("Simple Hole", {0.600001})},
       "S",
       "Hole Searcher Results (Setup: S)\nTotal Holes Found: 2\n\nSummary by Type and Size\n"
       "  - Simple Hole: ø6.000 mm : 2 hole(s)\n"
       "\n\nAll Unique Diameters Found (in mm)\n6.000, 6.000"},
      {"no diameters, empty setup name",
       {record("Counterbore", {}, {})},
       "",
       "Hole Searcher Results (Setup: )\nTotal Holes Found: 1\n\nSummary by Type and Size\n"
       "  - Counterbore:  mm : 1 hole(s)\n"
       "\n\nAll Unique Diameters Found (in mm)\n(None found)\n"},
      {"rounded from the exact product",
       {record("Simple Hole", {0.00015})},
       "S",
       "Hole Searcher Results (Setup: S)\nTotal Holes Found: 1\n\nSummary by Type and Size\n"
       "  - Simple Hole: ø0.001 mm : 1 hole(s)\n"
       "\n\nAll Unique Diameters Found (in mm)\n0.001"},
  };
  // The whole text is compared, including the newline that follows "(None found)" but not a filled
  // list of diameters. A failing case is named and the others still run.
  for (const auto& c : cases) EXPECT_EQ(hole_census::get_hole_report_string(c.holes, c.setup_name), c.text) << c.name;
}

}  // namespace
}  // namespace hole_census_test
