#include "common/rounding.h"

#include <charconv>
#include <cmath>
#include <string>

#include "common/number_text.h"

namespace kelvane {

namespace {

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same rounding without text, where it can be decided exactly in doubles: value * 10^n is y + e exactly
// (e from a fused multiply-add), so the nearest integer with ties to even is decided on y - n + e, each part
// exact; the quotient of two exact doubles is then correctly rounded, as reading the decimal text back is.
// Gives false where that does not hold (large, tiny or many decimals).
bool round_exactly(double value, int ndigits, double& result) {
  if (ndigits >= static_cast<int>(std::size(kPowersOfTen))) return false;
  const double a = std::fabs(value);
  if (a < 0x1p-900) return false;  // the product's error could fall below the smallest double
  const double p = kPowersOfTen[ndigits];
  const double y = value * p;
  if (!(std::fabs(y) < 0x1p51)) return false;
  const double e = std::fma(value, p, -y);
  double n = std::nearbyint(y);  // ties to even in the default rounding mode
  const double d = y - n;        // exact: |d| <= 0.5 and y, n share their last bit's place
  // The exact fraction is d + e; compare it with the half-way points without rounding.
  // Near a half-way point d - 0.5 (or d + 0.5) is exact, and a rounded sum keeps the exact sum's sign.
  const double above = (d - 0.5) + e, below = (d + 0.5) + e;
  if (above > 0 || (above == 0 && std::fmod(n + 1, 2) == 0))
    n += 1;
  else if (below < 0 || (below == 0 && std::fmod(n - 1, 2) == 0))
    n -= 1;
  result = n / p;
  if (result == 0) result = std::copysign(0.0, value);
  return true;
}

}  // namespace

double round_half_even(double value, int ndigits) {
  if (!std::isfinite(value)) return value;
  if (ndigits < 0) ndigits = 0;
  // Beyond this every double is already exact at that many decimals.
  if (ndigits > 340) return value;
  double result = value;
  if (round_exactly(value, ndigits, result)) return result;
  // Writing the exact binary value rounded to the decimals (ties to even) and reading the decimal back
  // correctly rounded is exact, unlike scaling by a power of ten.
  const std::string text = fixed_text(value, ndigits);
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

}  // namespace kelvane
