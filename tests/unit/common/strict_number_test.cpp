/*
 * Pins down a strict reader of decimal numbers and the trimming of ASCII blanks. A reading holds
 * either a value with an empty error or no value with an error that quotes the text. The reader
 * refuses blanks at the ends, so text that may carry them has to be stripped first.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "common/strict_number.h"

namespace kelvane {
namespace {

struct Accepted {
  const char* text;
  double value;
};

// Underflow is no error: 1e-400 lies below the smallest double and reads as 0.0.
TEST(ParseDecimal, AcceptsTheDecimalGrammar) {
  const Accepted cases[] = {
      {"2", 2.0},     {"0.03", 0.03},  {".5", 0.5},         {"5.", 5.0},  {"+4", 4.0},     {"-2", -2.0},
      {"1e-2", 0.01}, {"1E+2", 100.0}, {"-1.5e3", -1500.0}, {"007", 7.0}, {"1e-400", 0.0}, {"0", 0.0},
  };
  for (const auto& c : cases) {
    const DecimalReading r = parse_decimal(c.text);
    ASSERT_TRUE(r.value.has_value()) << c.text << ": " << r.error;
    EXPECT_EQ(*r.value, c.value) << c.text;
    EXPECT_TRUE(r.error.empty());
  }
  // The sign outlives the underflow; a comparison with 0.0 could not show it.
  EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400").value));
}

// Forms that C's strtod would take, such as leading blanks, "nan", "inf" and "0x10", are refused
// here, and so are digits outside ASCII.
TEST(ParseDecimal, RefusesEverythingElseWithAMessageNamingTheText) {
  const char* cases[] = {"",    " 2",  "2 ",    "2mm", "abc", ".",     "+",    "-",        "e5",
                         "1e",  "1e+", "1.2.3", "1_0", "nan", "inf",   "-inf", "infinity", "0x10",
                         "1,5", "١٢",  "２",    "--1", "+-1", "1e5.5", "1ee5"};
  for (const char* text : cases) {
    const DecimalReading r = parse_decimal(text);
    EXPECT_FALSE(r.value.has_value()) << text;
    EXPECT_EQ(r.error, std::string("could not convert string to float: '") + text + "'") << text;
  }
}

// The long text overflows by its hundreds of digits, which the small negative exponent does not
// make up for.
TEST(ParseDecimal, RefusesValuesThatOverflow) {
  for (const char* text : {"1e999", "-1e400",
                           "1"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "000000000000000000000000000000000000000000000000000000000000"
                           "0000000000e-5"}) {
    const DecimalReading r = parse_decimal(text);
    EXPECT_FALSE(r.value.has_value()) << text;
    EXPECT_EQ(r.error.rfind("number out of range: '", 0), 0u) << r.error;
  }
}

TEST(StripAsciiSpace, RemovesOnlyAsciiWhiteSpaceAtBothEnds) {
  EXPECT_EQ(strip_ascii_space("  2:0.03 \t\r\n"), "2:0.03");
  EXPECT_EQ(strip_ascii_space(" \t "), "");
  EXPECT_EQ(strip_ascii_space("a b"), "a b");
  // The literal is split because a hex escape runs on over following hex digits, so "\xA01" would
  // be read as one escape.
  EXPECT_EQ(strip_ascii_space("\xC2\xA0"
                              "1"),
            "\xC2\xA0"
            "1");  // no-break space is not ASCII
}

}  // namespace
}  // namespace kelvane
