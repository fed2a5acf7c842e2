/*
 * Checks the JSON text layer from both sides: what dump_json writes, what parse_json_text accepts,
 * and how finite_number and number_text treat single values. Several tests feed written text back
 * into the reader, so the two must agree on escapes, number forms and key order. They report
 * trouble differently: the reader returns a status with an error text, while the writer throws.
 * Layout is compared character by character, so a change in format fails here even where the JSON
 * would mean the same.
 */
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/json_text.h"

namespace kelvane {
namespace {

TEST(DumpJson, WritesIndentedRecordsInTheirOrder) {
  // Reals keep their point and integers have none: 50.0 is written "50.0" and 12000 stays "12000",
  // so the kind survives a round trip.
  ordered_json settings = {
      {"clearance_height_mm", 50.0}, {"retract_height_mm", 10.0}, {"max_spindle_rpm", 12000}, {"max_feed_mmpm", 5000}};
  EXPECT_EQ(dump_json(settings, 2),
            "{\n"
            "  \"clearance_height_mm\": 50.0,\n"
            "  \"retract_height_mm\": 10.0,\n"
            "  \"max_spindle_rpm\": 12000,\n"
            "  \"max_feed_mmpm\": 5000\n"
            "}");

  // The innermost pairs begin with numbers, so nlohmann's initializer lists make arrays of them;
  // pairs that all begin with a string would become an object. The exponent form appears for 1e-05
  // but not for 100000.0.
  ordered_json nested = {{"b", {{"fn_tiers", {{2, 0.03}, {4, 1e-05}}}, {"fn_is_pitch", true}}},
                         {"a", ordered_json::array()},
                         {"c", ordered_json::object()},
                         {"d", nullptr},
                         {"e", false},
                         {"f", 100000.0}};
  EXPECT_EQ(dump_json(nested, 4),
            "{\n"
            "    \"b\": {\n"
            "        \"fn_tiers\": [\n"
            "            [\n"
            "                2,\n"
            "                0.03\n"
            "            ],\n"
            "            [\n"
            "                4,\n"
            "                1e-05\n"
            "            ]\n"
            "        ],\n"
            "        \"fn_is_pitch\": true\n"
            "    },\n"
            "    \"a\": [],\n"
            "    \"c\": {},\n"
            "    \"d\": null,\n"
            "    \"e\": false,\n"
            "    \"f\": 100000.0\n"
            "}");
  EXPECT_EQ(dump_json(ordered_json::object(), 4), "{}");
  EXPECT_EQ(dump_json(ordered_json(-3), 4), "-3");
}

struct EscapeCase {
  const char* text;
  const char* json;
};

TEST(DumpJson, EscapesToAscii) {
  // The output is pure ASCII, with 0x7f escaped as well. A character above U+FFFF becomes a
  // surrogate pair: U+1F527 minus 0x10000 is 0xF527, whose top ten bits give d83d and low ten bits
  // dd27. The literal before "10" is split, because the hex escape would otherwise take in those
  // digits.
  const EscapeCase cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"Stahl \xC3\xBC\xC3\x9F", "\"Stahl \\u00fc\\u00df\""},
      {"\xE0\xB9\x80\xE0\xB8\xAB\xE0\xB8\xA5\xE0\xB9\x87\xE0\xB8\x81", "\"\\u0e40\\u0e2b\\u0e25\\u0e47\\u0e01\""},
      {"\xE2\x8C\x80"
       "10",
       "\"\\u230010\""},
      {"\xF0\x9F\x94\xA7", "\"\\ud83d\\udd27\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump_json(ordered_json(c.text), 4), c.json);
    // The escaped text reads back to the same characters.
    EXPECT_EQ(parse_json_text(c.json).value.get<std::string>(), c.text);
  }
}

// JSON has no infinity or NaN, and a lone 0xFF byte is not UTF-8. These are refused instead of
// replaced, with one exception type for bad numbers and another for bad text.
TEST(DumpJson, RefusesWhatCouldNotBeReadBack) {
  EXPECT_THROW(dump_json(ordered_json(std::numeric_limits<double>::infinity()), 2), std::domain_error);
  EXPECT_THROW(dump_json(ordered_json(std::numeric_limits<double>::quiet_NaN()), 2), std::domain_error);
  EXPECT_THROW(dump_json(ordered_json({{"k", std::string("\xFF")}}), 2), std::invalid_argument);
}

TEST(ParseJsonText, ReadsWhatDumpWrites) {
  // 0.1 + 0.2 is 0.30000000000000004, so equality after the round trip needs all 17 digits to be
  // written.
  ordered_json record = {{"z", 1}, {"a", {{"x", 0.1 + 0.2}, {"y", {1, 2.5, "t"}}}}, {"m", -0.0}};
  const JsonReading r = parse_json_text(dump_json(record, 4));
  ASSERT_EQ(r.status, JsonReadStatus::Ok) << r.error;
  EXPECT_EQ(r.value, record);
  EXPECT_EQ(r.value.begin().key(), "z");  // order kept
  EXPECT_TRUE(r.value["z"].is_number_integer());
  EXPECT_TRUE(r.value["a"]["y"][1].is_number_float());
}

struct BadText {
  const char* name;
  std::string bytes;
  JsonReadStatus status;
  const char* error_start;
};

TEST(ParseJsonText, SortsBadTextIntoUndecodableAndUnparsable) {
  // Decoding errors get their own status, with positions counted in bytes from 0. In "latin1" the
  // 0xFC follows the brace, the quote and the six characters of "Stahl ", hence position 8. A
  // range such as 2-3 covers the bytes that had begun a valid sequence before it broke off.
  const BadText cases[] = {
      {"empty", "", JsonReadStatus::Syntax, "[json.exception.parse_error"},
      {"blank", "  \n", JsonReadStatus::Syntax, "[json.exception.parse_error"},
      {"broken", "{\"a\": 1,", JsonReadStatus::Syntax, "[json.exception.parse_error"},
      {"bom", "\xEF\xBB\xBF{}", JsonReadStatus::Syntax, "Unexpected UTF-8 BOM"},
      {"nan", "{\"a\": NaN}", JsonReadStatus::Syntax, "[json.exception.parse_error"},
      {"overflow", "{\"a\": 1e999}", JsonReadStatus::Syntax, "[json.exception.out_of_range"},
      {"latin1", "{\"Stahl \xFC\": 1}", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode byte 0xfc in position 8: invalid start byte"},
      {"start", "\xFF\xFE{}", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"},
      {"continuation", "{\"\xE2\x82\x41\": 1}", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode bytes in position 2-3: invalid continuation byte"},
      {"truncated", "\"\xE2\x82", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode bytes in position 1-2: unexpected end of data"},
      {"surrogate", "\"\xED\xA0\x80\"", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode byte 0xed in position 1: invalid continuation byte"},
      {"overlong", "\"\xC0\xAF\"", JsonReadStatus::NotUtf8,
       "'utf-8' codec can't decode byte 0xc0 in position 1: invalid start byte"},
  };
  for (const auto& c : cases) {
    const JsonReading r = parse_json_text(c.bytes);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.error.rfind(c.error_start, 0), 0u) << c.name << ": " << r.error;
  }
}

TEST(JsonText, RefusesNestingDeeperThanTheLimit) {
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const JsonReading shallow = parse_json_text(ok);
  ASSERT_EQ(shallow.status, JsonReadStatus::Ok);
  EXPECT_EQ(parse_json_text(dump_json(shallow.value, 0)).value, shallow.value);

  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const JsonReading r = parse_json_text(deep);
  EXPECT_EQ(r.status, JsonReadStatus::Syntax);
  EXPECT_EQ(r.error, "nesting deeper than 1000 levels");
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(parse_json_text("[\"" + std::string(5000, '[') + "\\\"\"]").status, JsonReadStatus::Ok);

  ordered_json built = ordered_json::array();
  // One empty array wrapped kMaxJsonDepth + 1 times lies two levels past the limit. The writer
  // throws std::length_error, where the reader above gave a Syntax status.
  for (int i = 0; i < kMaxJsonDepth + 1; ++i) built = ordered_json::array({std::move(built)});
  EXPECT_THROW(dump_json(built, 2), std::length_error);
}

TEST(ParseJsonText, KeepsTheFirstPositionAndLastValueOfADuplicateKey) {
  const JsonReading r = parse_json_text(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_EQ(r.status, JsonReadStatus::Ok);
  EXPECT_EQ(r.value.dump(), R"({"a":3,"b":2})");
}

TEST(FiniteNumber, TakesOnlyFiniteJsonNumbers) {
  EXPECT_EQ(finite_number(ordered_json(50.0)), 50.0);
  EXPECT_EQ(finite_number(ordered_json(8000)), 8000.0);
  EXPECT_EQ(finite_number(ordered_json(std::uint64_t{7})), 7.0);
  // Booleans and numeric strings are not converted, and a real must also be finite; each of these
  // gives an empty optional, not an exception.
  for (const ordered_json& v :
       {ordered_json(true), ordered_json("50"), ordered_json(nullptr), ordered_json::array({1}), ordered_json::object(),
        ordered_json(std::numeric_limits<double>::infinity()), ordered_json(std::numeric_limits<double>::quiet_NaN())})
    EXPECT_FALSE(finite_number(v).has_value()) << v.dump();
}

TEST(NumberText, KeepsIntegersAndRealsDistinct) {
  EXPECT_EQ(number_text(ordered_json(5000)), "5000");
  EXPECT_EQ(number_text(ordered_json(50.0)), "50.0");
  // Dividing by 3.0 makes a real, written with as many digits as it takes to read back the same
  // value.
  EXPECT_EQ(number_text(ordered_json(5000 / 3.0)), "1666.6666666666667");
  EXPECT_EQ(number_text(parse_json_text("[100000.0]").value[0]), "100000.0");
  EXPECT_THROW(number_text(ordered_json(true)), std::invalid_argument);
  EXPECT_THROW(number_text(ordered_json("5")), std::invalid_argument);
}

}  // namespace
}  // namespace kelvane
