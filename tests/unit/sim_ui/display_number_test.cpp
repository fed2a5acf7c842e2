// Numbers as the host shows them: the noise past twelve significant digits never shows, and a text the add-in
// wrote that shows no noise stays as written.
#include <gtest/gtest.h>

#include <string>

#include "host/sim/ui/display_number.h"

namespace {

TEST(DisplayExpression, NoiseIsRoundedAwayAndEverythingElseStaysAsWritten) {
  const struct {
    std::string written, shown;
  } cases[] = {
      {"2864.7000000000003 mm/min", "2864.7 mm/min"},
      {"6.799999999999999", "6.8"},
      {"49.99999999999999 mm", "50.0 mm"},  // a real stays a real
      {"-0.30000000000000004 mm", "-0.3 mm"},
      {"1.0000000000000002e-05 mm", "1e-05 mm"},
      {"0.1 * 2864.7000000000003", "0.1 * 2864.7"},
      // What shows no noise keeps its own digits: the add-in's "%.2f" heights, integers, exponents.
      {"-36.30 mm", "-36.30 mm"},
      {"50.0 mm", "50.0 mm"},
      {"12000", "12000"},
      {"5000 mm/min", "5000 mm/min"},
      {"2.5e-3 mm", "2.5e-3 mm"},
      // Names with digits, formulas and quoted choices are no numbers to round.
      {"tool_diameter*0.08", "tool_diameter*0.08"},
      {"tool_diameter2 * 0.6666666666666666", "tool_diameter2 * 0.666666666667"},
      {"'from stock top 0.30000000000000004'", "'from stock top 0.30000000000000004'"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::displayExpression(c.written), c.shown) << c.written;
}

}  // namespace
