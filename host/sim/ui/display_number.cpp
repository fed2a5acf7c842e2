/*
 * Rounds numbers to the display precision, either a single value or the literals inside an
 * expression text. The expression scan runs left to right and copies quoted text and names
 * untouched. Where a number starts, the literal is measured, then converted and printed again to
 * decide whether its spelling must change.
 */
#include "host/sim/ui/display_number.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sim {

std::string displayNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", kDisplaySignificantDigits, value);
  return text;
}

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

// The length of the number literal at `at` (digits, a point, digits, an exponent), 0 when none starts there.
size_t literalLength(const std::string& text, size_t at) {
  size_t i = at;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  // A lone "." is no number, while "5." and ".5" both count, each with length 2.
  if (i == at || (i == at + 1 && text[at] == '.')) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // The exponent joins the literal only if a digit follows: "2e-3" has length 4, but "2em" stops
    // after the "2".
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  return i - at;
}

std::string displayLiteral(const std::string& literal) {
  const double value = std::strtod(literal.c_str(), nullptr);
  std::string shown = displayNumber(value);
  // Comparing values rather than text keeps "36.30", which prints as "36.3" but reads back equal.
  // 49.99999999999999 prints as "50", reads back different and becomes "50.0".
  if (std::strtod(shown.c_str(), nullptr) == value) return literal;
  const bool real = literal.find_first_of(".eE") != std::string::npos;
  if (real && shown.find_first_of(".e") == std::string::npos) shown += ".0";
  return shown;
}

}  // namespace

std::string displayExpression(const std::string& expression) {
  std::string shown;
  shown.reserve(expression.size());
  for (size_t i = 0; i < expression.size();) {
    const char c = expression[i];
    if (c == '\'') {
      const size_t close = expression.find('\'', i + 1);
      // An unclosed quote runs to the end of the text.
      const size_t end = close == std::string::npos ? expression.size() : close + 1;
      shown.append(expression, i, end - i);
      i = end;
      continue;
    }
    // Names must be consumed before literals are tried, or the 2 in "maximumStepdown2" would be
    // taken for a number.
    if (isNamePart(c) && !(isDigit(c) || c == '.')) {
      // A name (tool_diameter, maximumStepdown2) with the digits in it.
      while (i < expression.size() && isNamePart(expression[i])) shown += expression[i++];
      continue;
    }
    if (const size_t length = literalLength(expression, i)) {
      shown += displayLiteral(expression.substr(i, length));
      i += length;
      continue;
    }
    shown += c;
    ++i;
  }
  return shown;
}

}  // namespace sim
