// The host's expression language for CAM parameters: numbers with units, arithmetic, references to other
// parameters (tool_diameter, maximumStepdown), quoted choices and true/false.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// What a number measures. Values are kept in host units: cm, rad, mm/min, rpm, s.
enum class Dimension { None, Length, Angle, Feed, Spindle, Time };

const char* dimensionName(Dimension d);

struct Quantity {
  double value = 0;
  Dimension dim = Dimension::None;
  // False when the value depends on something not known yet (tool_diameter before a tool is chosen).
  bool known = true;
};

// Looks up an identifier; nullopt when the name is not a numeric parameter of the operation.
using IdentifierLookup = std::function<std::optional<Quantity>(const std::string& name)>;

// Evaluates a numeric expression. A bare number takes the default unit of `expected` (mm, deg, mm/min, rpm, s).
// Throws host::HostError when the text is malformed, names an unknown identifier, mixes units, or its result
// does not measure `expected`.
Quantity evaluateNumber(const std::string& text, Dimension expected, const IdentifierLookup& lookup);

// "true" or "false"; throws host::HostError otherwise.
bool parseBoolean(const std::string& text);

// A single-quoted text ('from stock top'), returned without the quotes; throws host::HostError otherwise.
std::string parseQuoted(const std::string& text);

// The host's text for a value in host units with the display unit of its dimension ("12.5 mm", "4 deg").
std::string formatQuantity(double value, Dimension d);

// Shortest text that reads back to the same double ("0.1", "12.5", "3183").
std::string shortestNumber(double v);

}  // namespace sim
