// Strict reading of decimal numbers typed by the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The outcome of reading a number: a value, or the reader's message naming the text it could not read.
struct DecimalReading {
  std::optional<double> value;
  std::string error;  // empty when value is present
};

// Reads text that is wholly one decimal number: an optional sign, digits with an optional point (digits on
// at least one side of it), an optional exponent (e or E, optional sign, digits). ASCII only; no blanks,
// no "inf"/"nan", no digit separators. A value that overflows to infinity is refused too.
DecimalReading parse_decimal(std::string_view text);

// The text without the ASCII white space (blank, tab, line feed, carriage return, form feed, vertical tab)
// at both ends.
std::string_view strip_ascii_space(std::string_view text);

}  // namespace kelvane
