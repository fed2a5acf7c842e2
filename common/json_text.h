// JSON text as the system's files hold it, and numbers taken from open records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvane {

using ordered_json = nlohmann::ordered_json;

// Arrays and objects nest at most this deep in text the add-in reads or writes.
inline constexpr int kMaxJsonDepth = 1000;

// ---- Writing

// The record as indented JSON text: `indent` blanks per level, one entry per line (array elements too),
// ", " never, "," at line ends and ": " after keys, keys in the record's order, integers as integers, reals in
// the shortest round-trip text (real_text), empty containers as [] and {}, non-ASCII characters as \uXXXX
// escapes (lower-case hex, surrogate pairs beyond the BMP), LF line ends, no line end after the last line.
// Throws std::domain_error for a non-finite real (it would not read back), std::invalid_argument for
// text that is not UTF-8 and std::length_error for nesting deeper than kMaxJsonDepth.
std::string dump_json(const ordered_json& value, int indent);

// ---- Reading

enum class JsonReadStatus {
  Ok,
  NotUtf8,  // the bytes are not UTF-8: the file cannot be decoded
  Syntax,   // decoded, but not one JSON value (empty text, broken JSON, a leading byte-order mark)
};

struct JsonReading {
  JsonReadStatus status = JsonReadStatus::Ok;
  ordered_json value;  // the parsed value when status is Ok
  std::string error;   // what went wrong otherwise
};

// Decodes the bytes as UTF-8 and parses one JSON value. A UTF-8 byte-order mark is not accepted: the text
// must start with the JSON value or white space; nesting deeper than kMaxJsonDepth is refused as a syntax
// error. Duplicate keys keep the first position and the last value.
JsonReading parse_json_text(std::string_view bytes);

// Where the bytes stop being UTF-8, in the words the add-in uses for a file that cannot be decoded:
// "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte". Empty when they are UTF-8.
std::string utf8_error(std::string_view bytes);

// ---- Numbers of open records

// The value as a double when it is a JSON number (not a boolean, not text) and finite.
std::optional<double> finite_number(const ordered_json& value);

// A JSON number in the system's number text: integers as integers ("5000"), reals by real_text ("50.0").
// Throws std::invalid_argument when the value is not a number.
std::string number_text(const ordered_json& value);

}  // namespace kelvane
