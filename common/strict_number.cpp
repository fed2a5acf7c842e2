/*
 * Reads user text as a double in two stages: a hand-written grammar check over the whole text,
 * then std::from_chars for the value. The grammar comes first because from_chars alone accepts
 * "inf" and "nan" and stops quietly at trailing text. When from_chars reports a result out of
 * range, the decimal magnitude is worked out from the text to tell underflow from overflow. Blanks
 * fail the grammar, so text that may carry them has to be stripped before it is parsed.
 */
#include "common/strict_number.h"

#include <charconv>
#include <cmath>

namespace kelvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the whole text matches the decimal grammar.
bool matches_decimal_grammar(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while ".", "+" and the
  // empty text stop here.
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Leftover characters, as in "12mm" or "1.2.3", leave the index short of the end and fail the
  // text.
  return i == s.size();
}

// The power of ten of the first significant digit of a grammatical decimal text (0 for zero).
long decimal_magnitude(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  const size_t e = s.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = s.substr(e + 1);
    const bool negative = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) exp_text.remove_prefix(1);
    // Saturate: an exponent with hundreds of digits is simply huge.
    for (char c : exp_text) exponent = exponent > 100000000 ? exponent : exponent * 10 + (c - '0');
    // The saturating loop tops out at 1000000009, which fits even a 32-bit long, so the negation
    // cannot overflow.
    if (negative) exponent = -exponent;
    s = s.substr(0, e);
  }
  const size_t point = s.find('.');
  const std::string_view int_part = s.substr(0, point);
  const std::string_view frac_part = point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  const size_t int_nonzero = int_part.find_first_not_of('0');
  // Leading zeros do not count: "0123.4e2" has four integer characters with the first nonzero at
  // index 1, so 4 - 1 - 1 + 2 = 4, matching 1.234e4.
  if (int_nonzero != std::string_view::npos) return static_cast<long>(int_part.size() - int_nonzero) - 1 + exponent;
  const size_t frac_nonzero = frac_part.find_first_not_of('0');
  if (frac_nonzero == std::string_view::npos) return 0;
  // For "0.0012" the first nonzero decimal is at index 2, giving -2 - 1 = -3.
  return -static_cast<long>(frac_nonzero) - 1 + exponent;
}

std::string unreadable(std::string_view text) {
  return "could not convert string to float: '" + std::string(text) + "'";
}

}  // namespace

DecimalReading parse_decimal(std::string_view text) {
  if (!matches_decimal_grammar(text)) return {std::nullopt, unreadable(text)};
  std::string_view digits = text;
  // from_chars takes no leading plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars leaves the value untouched in this case and gives one code for both too large and
  // too small, so the text itself has to decide.
  if (res.ec == std::errc::result_out_of_range) {
    // Too small a value reads as zero, as any decimal reader gives it; too large a value is refused.
    if (decimal_magnitude(digits) < 0) return {digits.front() == '-' ? -0.0 : 0.0, {}};
    return {std::nullopt, "number out of range: '" + std::string(text) + "'"};
  }
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return {std::nullopt, unreadable(text)};
  if (!std::isfinite(value)) return {std::nullopt, "number out of range: '" + std::string(text) + "'"};
  return {value, {}};
}

std::string_view strip_ascii_space(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(space);
  // Text of nothing but white space gives an empty view, which parse_decimal then refuses as
  // unreadable.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(space);
  // The result points into the caller's characters and must not outlive them.
  return text.substr(first, last - first + 1);
}

}  // namespace kelvane
