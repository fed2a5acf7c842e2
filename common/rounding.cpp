#include "common/rounding.h"

#include <charconv>
#include <cmath>
#include <string>

#include "common/number_text.h"

namespace kelvane {

double round_half_even(double value, int ndigits) {
  if (!std::isfinite(value)) return value;
  if (ndigits < 0) ndigits = 0;
  // Beyond this every double is already exact at that many decimals.
  if (ndigits > 340) return value;
  // Writing the exact binary value rounded to the decimals (ties to even) and reading the decimal back
  // correctly rounded is exact, unlike scaling by a power of ten.
  const std::string text = fixed_text(value, ndigits);
  double result = value;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

}  // namespace kelvane
