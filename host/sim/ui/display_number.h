// How the host shows a number to the user: at most twelve significant digits, so that the last-bit noise of a
// computation or a unit conversion (2864.7000000000003, 6.799999999999999) never shows.
#pragma once

#include <string>

namespace sim {

// Significant digits the host shows.
inline constexpr int kDisplaySignificantDigits = 12;

// The number as the host shows it: "%.12g" ("2864.7", "6.8", "12000", "1e-05").
std::string displayNumber(double value);

// An expression text (a parameter's, a tool's diameter) as the host shows it: every number in it that holds
// more digits than the host shows is shown rounded to them, a real staying a real ("49.99999999999999 mm" reads
// "50.0 mm"); every other character, and every number the host shows whole ("-36.30 mm", "tool_diameter*0.08"),
// stays as written, quoted choices included.
std::string displayExpression(const std::string& expression);

}  // namespace sim
