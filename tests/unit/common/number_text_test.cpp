/*
 * Checks the number formatting and rounding helpers against tables of known texts and values, then
 * against each other. The tables cover the shortest text that reads back to the same double, plain
 * integers, fixed decimals and rounding to a number of decimals. The last test joins the two
 * halves: it rounds a value directly, formats the same value with the same decimals, reads that
 * text back and compares the two doubles by their bits.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/number_text.h"
#include "common/rounding.h"

namespace kelvane {
namespace {

struct RealCase {
  double value;
  const char* text;
};

// The layout turns on the decimal exponent: 0.0001 (exponent -4) is written out but 1e-05 is not,
// and 1e15 is written out with ".0" while 1e16 becomes "1e+16". Exponents carry a sign and at
// least two digits.
TEST(RealText, WritesTheShortestRoundTripTextInTheSystemsLayout) {
  const RealCase cases[] = {
      {50.0, "50.0"},
      {100000.0, "100000.0"},
      {1e-05, "1e-05"},
      {5000 / 3.0, "1666.6666666666667"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.03, "0.03"},
      {2.0, "2.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e22, "1e+22"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // Comparing texts rather than doubles lets the NaN row pass and tells -0.0 from 0.0.
  for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.text;
}

TEST(RealText, ReadsBackToTheSameDouble) {
  // A spread of magnitudes and awkward fractions; every text must read back exactly.
  for (double v = 1e-7; v < 1e18; v *= 3.7) {
    // Thirds, tenths and sevenths have no finite binary form, so the products tend to need 16 or
    // 17 digits to read back exactly.
    for (double f : {1.0, 1.0 / 3.0, 0.1, 2.0 / 7.0}) {
      const double x = v * f;
      EXPECT_EQ(std::stod(real_text(x)), x) << real_text(x);
    }
  }
}

TEST(IntText, KeepsIntegersWithoutAPoint) {
  EXPECT_EQ(int_text(5000), "5000");
  EXPECT_EQ(int_text(-2), "-2");
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal.
  EXPECT_EQ(int_text(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(int_text(12000u), "12000");
  EXPECT_EQ(int_text(std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

// 6.25 is stored exactly, so its tie goes to the even 6.2. 6.35 is stored slightly below the tie
// and gives 6.3, while 0.05 is stored slightly above and gives 0.1.
TEST(FixedText, RoundsTheExactValueTiesToEven) {
  const FixedCase cases[] = {
      {6.25, 1, "6.2"},
      {6.35, 1, "6.3"},
      {6.75, 1, "6.8"},
      {50.0, 1, "50.0"},
      {0.05, 1, "0.1"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.04, 1, "-0.0"},
      {12000.0, 0, "12000"},
      {1e20, 1, "100000000000000000000.0"},
      {0.125, 2, "0.12"},
      {-1.5, 0, "-2"},
      {std::numeric_limits<double>::infinity(), 1, "inf"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.text;
}

struct RoundCase {
  double value;
  int ndigits;
  double expected;
};

TEST(RoundHalfEven, DecidesTiesOnTheExactBinaryValue) {
  const RoundCase cases[] = {
      {2.675, 2, 2.67},  // stored just below the tie
      {0.125, 2, 0.12},  // an exact tie goes to even
      {0.375, 2, 0.38}, {2.5, 0, 2.0},     {3.5, 0, 4.0},       {-2.5, 0, -2.0},
      {1.005, 2, 1.0},  {0.285, 2, 0.28},  {123.456, 1, 123.5}, {6.25, 1, 6.2},
      {0.35, 1, 0.3},   {1e300, 2, 1e300}, {0.1 + 0.2, 6, 0.3}, {1.23456789, 400, 1.23456789},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value, c.ndigits), c.expected) << c.value;
}

TEST(RoundHalfEven, KeepsSignsOfZeroAndNonFiniteValues) {
  // -0.0 == 0.0 holds, so the sign needs a check of its own beside the comparison below.
  EXPECT_TRUE(std::signbit(round_half_even(-0.001, 2)));
  EXPECT_EQ(round_half_even(-0.001, 2), 0.0);
  EXPECT_TRUE(std::isinf(round_half_even(std::numeric_limits<double>::infinity(), 2)));
  EXPECT_TRUE(std::isnan(round_half_even(std::numeric_limits<double>::quiet_NaN(), 2)));
}

// The rounding is defined by the decimal text: the exact binary value written with `ndigits` decimals (ties to
// even) and read back. Whatever shortcut the rounding takes must give the same double, bit for bit, on ties,
// near-ties a few units in the last place either side, and values of every size.
TEST(RoundHalfEven, AgreesBitForBitWithTheDecimalText) {
  auto by_text = [](double value, int ndigits) {
    const std::string text = fixed_text(value, ndigits);
    // std::from_chars leaves its output alone when it fails, so r starts as a defined value.
    double r = value;
    std::from_chars(text.data(), text.data() + text.size(), r);
    return r;
  };
  // Equality on doubles would let 0.0 pass for -0.0; the copied bits tell them apart.
  auto bits = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  std::mt19937_64 gen(20261226);
  std::uniform_int_distribution<int> digits(0, 24);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-12, 18);
  std::uniform_int_distribution<long long> integer(-2000000000LL, 2000000000LL);
  std::uniform_int_distribution<int> step(-3, 3);
  for (int i = 0; i < 200000; ++i) {
    const int n = digits(gen);
    double v;
    if (i % 2 == 0) {
      v = unit(gen) * std::pow(10.0, scale(gen));
    } else {
      // A tie or a decimal of `n` digits, moved a few units in the last place.
      const double p = std::pow(10.0, std::min(n, 22));
      // With n = 2 and the integer 267, i % 4 == 1 gives 267.5 / 100 = 2.675, a near-tie; i % 4 ==
      // 3 gives 2.67.
      v = (static_cast<double>(integer(gen)) + (i % 4 == 1 ? 0.5 : 0.0)) / p;
      // k counts down to zero from either side, one neighbouring double per pass: k = -2 moves v
      // two steps down.
      for (int k = step(gen); k != 0; k += k > 0 ? -1 : 1) v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
    }
    const double got = round_half_even(v, n), want = by_text(v, n);
    ASSERT_EQ(bits(got), bits(want)) << real_text(v) << " to " << n << " decimals";
  }
  // 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a half.
  for (double v : {0.5, 1.5, 2.5, -0.5, -1.5, 0.05, 0.15, 0.25, 1e-300, -1e-300, 4503599627370495.5, 1e15 + 0.5})
    for (int n = 0; n < 25; ++n) EXPECT_EQ(bits(round_half_even(v, n)), bits(by_text(v, n))) << v << " " << n;
}

}  // namespace
}  // namespace kelvane
