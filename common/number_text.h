// The system's number text: how numbers are written into parameter expressions, files and messages.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

namespace kelvane {

// ---- Reals and integers as text

// The shortest text that reads back as the same double. Fixed notation when the first significant digit's
// power of ten E satisfies -4 <= E < 16, always with a digit after the point ("50.0", "0.0001",
// "1666.6666666666667"); scientific otherwise, with a sign and at least two exponent digits ("1e-05",
// "1.5e+16"). Zero is "0.0" or "-0.0"; the non-finite values are "inf", "-inf" and "nan".
std::string real_text(double value);

// Decimal digits with a leading minus sign when negative ("5000", "-2"), for any integer type.
std::string signed_int_text(std::int64_t value);
std::string unsigned_int_text(std::uint64_t value);
template <class Int>
requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool>) std::string int_text(Int value) {
  if constexpr (std::is_signed_v<Int>)
    return signed_int_text(value);
  else
    return unsigned_int_text(value);
}

// ---- Display

// "%.Nf" style: `decimals` digits after the point, rounded on the exact binary value with ties to even
// (6.25 with one decimal is "6.2"). Non-finite values are "inf", "-inf" and "nan".
std::string fixed_text(double value, int decimals);

}  // namespace kelvane
