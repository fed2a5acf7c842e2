#include "host/sim/brep/step_scan.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Numbers below this take a bit each (4 MB at most per set); files number their entities from 1 up, so these
// hold every entity of any real file.
constexpr uint64_t kDenseNumbers = uint64_t{1} << 25;

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

constexpr auto kInstanceBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("'\"/();#\n")) table[c] = true;
  return table;
}();

void sortUnique(std::vector<uint64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

void StepTextScan::mark(std::vector<uint64_t>& bits, std::vector<uint64_t>& far, uint64_t n) {
  if (n < kDenseNumbers) {
    const size_t word = static_cast<size_t>(n / 64);
    if (word >= bits.size())
      bits.resize(std::min<size_t>(std::max<size_t>(word + 1, bits.size() * 2), kDenseNumbers / 64), 0);
    bits[word] |= uint64_t{1} << (n % 64);
    return;
  }
  far.push_back(n);
  // A file that names the same far entity again and again holds each once.
  if (far.size() >= 1024 && std::has_single_bit(far.size())) sortUnique(far);
}

void StepTextScan::fail(std::string why) {
  if (!problem_) problem_ = "line " + std::to_string(line_) + ": " + why;
}

void StepTextScan::endWord() {
  // Sections are found between instances only: an entity's own words are type names and enumerations.
  if (!inInstance_ && depth_ == 0) {
    if (word_ == "DATA")
      inData_ = true;
    else if (word_ == "ENDSEC")
      inData_ = false;
  }
  word_.clear();
}

void StepTextScan::endNumber() {
  state_ = State::Code;
  if (!digits_) return;  // "#" without a number: a constant's name, nothing the kernel looks up
  if (number_ > kMaxStepEntityNumber) {
    fail("entity number #" + std::to_string(number_) + " is beyond " + std::to_string(kMaxStepEntityNumber));
    return;
  }
  if (definition_) {
    instance_ = number_;
    inInstance_ = true;
    mark(defined_, definedFar_, number_);
    return;
  }
  if (inInstance_ && number_ == instance_) {
    fail("entity #" + std::to_string(number_) + " refers to itself");
    return;
  }
  mark(referred_, referredFar_, number_);
}

void StepTextScan::code(char c) {
  if (!word_.empty() && !isWordChar(c)) endWord();
  switch (c) {
    case '\'':
      state_ = State::String;
      return;
    case '"':
      state_ = State::Binary;
      return;
    case '/':
      state_ = State::Slash;
      return;
    case '(':
      if (++depth_ > kMaxStepNesting) fail("lists nested more than " + std::to_string(kMaxStepNesting) + " deep");
      return;
    case ')':
      if (depth_ > 0) --depth_;
      return;
    case ';':
      // No list holds a ';': whatever was left open ends with the instance, as the kernel's parser ends it.
      depth_ = 0;
      inInstance_ = false;
      return;
    case '#':
      if (!inData_) return;
      state_ = State::Number;
      definition_ = !inInstance_ && depth_ == 0;
      digits_ = false;
      number_ = 0;
      return;
    default:
      // Only the words between instances are looked at, and only their first letters.
      if (!inInstance_ && isWordChar(c) && word_.size() < 8) word_ += c;
      return;
  }
}

void StepTextScan::feed(const char* bytes, size_t n) {
  for (size_t i = 0; i < n && !problem_; ++i) {
    // Within an instance's code only these bytes change anything, within a string only its quote: the bytes
    // between are passed over a run at a time (most of a file).
    if (state_ == State::Code && inInstance_) {
      while (i < n && !kInstanceBytes[static_cast<unsigned char>(bytes[i])]) ++i;
    } else if (state_ == State::String) {
      while (i < n && bytes[i] != '\'' && bytes[i] != '\n') ++i;
    }
    if (i == n) break;
    const char c = bytes[i];
    if (c == '\n') ++line_;
    switch (state_) {
      case State::Code:
        code(c);
        break;
      case State::String:
        if (c == '\'') state_ = State::StringQuote;
        break;
      case State::StringQuote:
        // A doubled quote is a quote within the string; anything else follows the string.
        state_ = State::Code;
        if (c == '\'')
          state_ = State::String;
        else
          code(c);
        break;
      case State::Binary:
        if (c == '"') state_ = State::Code;
        break;
      case State::Slash:
        state_ = State::Code;
        if (c == '*')
          state_ = State::Comment;
        else
          code(c);
        break;
      case State::Comment:
        if (c == '*') state_ = State::CommentStar;
        break;
      case State::CommentStar:
        if (c == '/')
          state_ = State::Code;
        else if (c != '*')
          state_ = State::Comment;
        break;
      case State::Number:
        if (c >= '0' && c <= '9') {
          digits_ = true;
          // Held just past the limit: the number is refused whatever its further digits.
          if (number_ <= kMaxStepEntityNumber) number_ = number_ * 10 + static_cast<uint64_t>(c - '0');
          break;
        }
        endNumber();
        if (!problem_) code(c);
        break;
    }
  }
}

std::optional<std::string> StepTextScan::finish() {
  if (state_ == State::Number) endNumber();
  if (problem_) return problem_;
  // The smallest number referred to and never defined, among the dense bits and the far numbers.
  std::optional<uint64_t> missing;
  for (size_t w = 0; w < referred_.size() && !missing; ++w) {
    const uint64_t open = referred_[w] & ~(w < defined_.size() ? defined_[w] : 0);
    if (open != 0) missing = w * 64 + static_cast<uint64_t>(std::countr_zero(open));
  }
  if (!missing) {
    sortUnique(definedFar_);
    sortUnique(referredFar_);
    for (uint64_t n : referredFar_)
      if (!std::binary_search(definedFar_.begin(), definedFar_.end(), n)) {
        missing = n;
        break;
      }
  }
  if (missing) return "an entity refers to #" + std::to_string(*missing) + ", which the file does not define";
  return std::nullopt;
}

std::optional<std::string> stepTextProblem(std::string_view text) {
  StepTextScan scan;
  scan.feed(text.data(), text.size());
  return scan.finish();
}

std::optional<std::string> stepFileProblem(int fd) {
  StepTextScan scan;
  std::vector<char> block(size_t{1} << 20);
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("cannot read the file: ") + std::strerror(errno);
    }
    if (n == 0) break;
    scan.feed(block.data(), static_cast<size_t>(n));
    at += n;
  }
  return scan.finish();
}

}  // namespace sim
