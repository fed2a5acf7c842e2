/*
 * Evaluates expression text such as "2 * 3 mm" to a value in host units (centimetres, radians,
 * mm/min), and formats such values back to text. Parser descends from expr through term and unary
 * to primary, each leaving pos_ just after what it consumed. Every operand carries its dimension
 * and whether its value is known, and each operation checks and combines both. evaluateNumber then
 * fits the result to the dimension the caller expects. Bad input leaves through refuse as
 * HostError.
 */
#include "host/sim/cam/cam_expression.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "host/api/core.h"

namespace sim {

namespace {

struct UnitInfo {
  const char* text;
  Dimension dim;
  double toHost;   // factor to host units...
  double divisor;  // ...applied as value * toHost / divisor: millimetres divide by 10, so "6 mm" is the
                   // double nearest 0.6 and reads back as 6.0 mm, where multiplying by 0.1 gives 0.6000000000000001
};

// Longest texts first so "mm/min" wins over "mm" and "min".
const UnitInfo kUnits[] = {
    {"mm/min", Dimension::Feed, 1.0, 1.0},
    {"cm/min", Dimension::Feed, 10.0, 1.0},
    {"in/min", Dimension::Feed, 25.4, 1.0},
    {"m/min", Dimension::Feed, 1000.0, 1.0},
    {"ipm", Dimension::Feed, 25.4, 1.0},
    {"rpm", Dimension::Spindle, 1.0, 1.0},
    {"deg", Dimension::Angle, std::numbers::pi, 180.0},
    {"rad", Dimension::Angle, 1.0, 1.0},
    {"mm", Dimension::Length, 1.0, 10.0},
    {"cm", Dimension::Length, 1.0, 1.0},
    {"in", Dimension::Length, 2.54, 1.0},
    {"m", Dimension::Length, 100.0, 1.0},
    {"s", Dimension::Time, 1.0, 1.0},
};

// A bare number in the default unit of its dimension (millimetres, degrees), in host units.
double fromBareUnit(Dimension d, double v) {
  switch (d) {
    case Dimension::Length:
      // Same arithmetic as the "mm" entry of kUnits, so "6" and "6 mm" give the same double.
      return v / 10.0;
    case Dimension::Angle:
      return v * std::numbers::pi / 180.0;
    // Feeds, spindle speeds and times are already in host units when given bare.
    default:
      return v;
  }
}

// Being noreturn, it can end a function that returns a value, as in primary and parseBoolean.
[[noreturn]] void refuse(const std::string& text, const std::string& why) {
  throw host::HostError("Invalid expression \"" + text + "\": " + why);
}

// Keeps references to the text and the lookup, so both must outlive it. An instance serves one
// parse, as pos_ and depth_ are not reset.
class Parser {
 public:
  Parser(const std::string& text, const IdentifierLookup& lookup) : s_(text), lookup_(lookup) {}

  Quantity parseAll() {
    skipSpace();
    if (pos_ >= s_.size()) refuse(s_, "empty");
    Quantity q = expr();
    skipSpace();
    // Catches whatever the grammar stopped at: "2 3" leaves "3" here.
    if (pos_ != s_.size()) refuse(s_, "unexpected text at \"" + s_.substr(pos_) + "\"");
    return q;
  }

 private:
  const std::string& s_;
  const IdentifierLookup& lookup_;
  size_t pos_ = 0;
  int depth_ = 0;

  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool take(char c) {
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A bare number is dimensionless until it meets a unit-bearing operand or the target.
  static Quantity combineAdd(const std::string& text, Quantity a, Quantity b, int sign) {
    // A plain number is not converted to fit a measure: "5 mm + 2" is refused, while "5 + 2" stays
    // plain and gets its unit in evaluateNumber.
    if (a.dim != b.dim)
      refuse(text, std::string("cannot add ") + dimensionName(a.dim) + " and " + dimensionName(b.dim));
    return {a.value + sign * b.value, a.dim, a.known && b.known};
  }

  // The loop groups from the left: "10 - 4 - 3" is 3.
  Quantity expr() {
    Quantity q = term();
    for (;;) {
      if (take('+'))
        q = combineAdd(s_, q, term(), 1);
      else if (take('-'))
        q = combineAdd(s_, q, term(), -1);
      else
        return q;
    }
  }

  Quantity term() {
    Quantity q = unary();
    for (;;) {
      if (take('*')) {
        Quantity r = unary();
        // At most one factor may carry a dimension, and the product takes it: "2 * 3 mm" is a
        // length of 0.6 cm.
        if (q.dim != Dimension::None && r.dim != Dimension::None) refuse(s_, "product of two measures");
        q = {q.value * r.value, q.dim == Dimension::None ? r.dim : q.dim, q.known && r.known};
      } else if (take('/')) {
        Quantity r = unary();
        // A divisor may be plain or of the dividend's dimension. "10 mm / 5 mm" gives the plain
        // number 2, "10 mm / 2" a length of 0.5 cm, and "1 / 2 mm" is refused.
        if (r.dim != Dimension::None && r.dim != q.dim) refuse(s_, "division by a measure");
        // An unknown divisor is not tested for zero; the quotient becomes 0.0 marked as not known.
        if (r.known && r.value == 0.0) refuse(s_, "division by zero");
        q = {r.known ? q.value / r.value : 0.0, r.dim == q.dim ? Dimension::None : q.dim, q.known && r.known};
      } else {
        return q;
      }
    }
  }

  // Takes one sign per operand, even across spaces: "3 - -2" is 5, because expr consumes the first
  // minus, but "--2" is refused.
  Quantity unary() {
    if (take('-')) {
      skipSpace();
      if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) refuse(s_, "repeated sign");
      Quantity q = primary();
      q.value = -q.value;
      return q;
    }
    if (take('+')) {
      skipSpace();
      if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) refuse(s_, "repeated sign");
    }
    return primary();
  }

  Quantity primary() {
    skipSpace();
    if (pos_ >= s_.size()) refuse(s_, "operand missing");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      // Parentheses are the only way the grammar recurses, so this bounds the stack. It counts
      // open levels, not groups: the 33rd nested one is refused.
      if (++depth_ > 32) refuse(s_, "nested too deeply");
      Quantity q = expr();
      --depth_;
      if (!take(')')) refuse(s_, "missing ')'");
      return q;
    }
    if ((c >= '0' && c <= '9') || c == '.') return number();
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return identifier();
    refuse(s_, std::string("unexpected '") + c + "'");
  }

  Quantity number() {
    size_t start = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    if (pos_ == start + 1 && s_[start] == '.') refuse(s_, "lone '.'");
    // An exponent only when digits follow, so "5 e" is not swallowed.
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      size_t p = pos_ + 1;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
        while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) ++p;
        pos_ = p;
      }
    }
    double v = 0;
    // from_chars ignores the locale, so the decimal separator is a point everywhere. A value out
    // of range, such as "1e999", is refused.
    auto [ptr, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
    if (ec != std::errc() || ptr != s_.data() + pos_ || !std::isfinite(v)) refuse(s_, "bad number");
    // A unit may follow, with or without a space.
    size_t save = pos_;
    skipSpace();
    for (const auto& u : kUnits) {
      size_t n = std::strlen(u.text);
      if (s_.compare(pos_, n, u.text) == 0) {
        size_t end = pos_ + n;
        // A unit must end at a word boundary: in "5 mmx" neither "mm" nor "m" matches, and
        // parseAll refuses the leftover. In "6 mm/2" the slash ends "mm", so term sees a division.
        if (end < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_')) continue;
        pos_ = end;
        return {v * u.toHost / u.divisor, u.dim, true};
      }
    }
    pos_ = save;
    return {v, Dimension::None, true};
  }

  // The looked-up Quantity is used as it is, with its own dimension. Without a lookup every name
  // is refused, as is a unit word with no number before it.
  Quantity identifier() {
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    std::string name = s_.substr(start, pos_ - start);
    std::optional<Quantity> q = lookup_ ? lookup_(name) : std::nullopt;
    if (!q) refuse(s_, "unknown name \"" + name + "\"");
    return *q;
  }
};

// Blank text gives an empty string, which both callers refuse.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// The article is part of the text because the messages use it inside a sentence: "cannot add a
// length and an angle".
const char* dimensionName(Dimension d) {
  switch (d) {
    case Dimension::None:
      return "a plain number";
    case Dimension::Length:
      return "a length";
    case Dimension::Angle:
      return "an angle";
    case Dimension::Feed:
      return "a feedrate";
    case Dimension::Spindle:
      return "a spindle speed";
    case Dimension::Time:
      return "a time";
  }
  return "?";
}

Quantity evaluateNumber(const std::string& text, Dimension expected, const IdentifierLookup& lookup) {
  Parser p(text, lookup);
  Quantity q = p.parseAll();
  // The default unit applies to the finished result, not to each operand: "2 * 3 + 1" for a length
  // is 7 mm, held as 0.7. A ratio of two lengths is plain too, so it is read the same way.
  if (q.dim == Dimension::None && expected != Dimension::None) {
    q.value = fromBareUnit(expected, q.value);
    q.dim = expected;
  }
  if (q.dim != expected)
    refuse(text, std::string("gives ") + dimensionName(q.dim) + ", expected " + dimensionName(expected));
  // Finite operands can still overflow, as in "1e308 * 10"; a value that is not known is not
  // checked.
  if (q.known && !std::isfinite(q.value)) refuse(text, "not a finite value");
  return q;
}

bool parseBoolean(const std::string& text) {
  std::string t = trim(text);
  if (t == "true") return true;
  if (t == "false") return false;
  refuse(text, "expected true or false");
}

std::string parseQuoted(const std::string& text) {
  std::string t = trim(text);
  // The size test keeps a lone quote from counting as both the opening and the closing one. Inner
  // quotes and spaces are returned unchanged.
  if (t.size() < 2 || t.front() != '\'' || t.back() != '\'') refuse(text, "expected a quoted text");
  return t.substr(1, t.size() - 2);
}

std::string shortestNumber(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same double.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

// Converts from host units to the unit a bare number would have: a length of 0.6 prints as "6 mm".
// For finite values evaluateNumber can read the text again.
std::string formatQuantity(double value, Dimension d) {
  switch (d) {
    case Dimension::Length:
      return shortestNumber(value * 10.0) + " mm";
    case Dimension::Angle:
      return shortestNumber(value * 180.0 / std::numbers::pi) + " deg";
    case Dimension::Feed:
      return shortestNumber(value) + " mm/min";
    case Dimension::Spindle:
      return shortestNumber(value) + " rpm";
    case Dimension::Time:
      return shortestNumber(value) + " s";
    case Dimension::None:
      return shortestNumber(value);
  }
  return shortestNumber(value);
}

}  // namespace sim
