// What a STEP file's text must hold before the exchange kernel parses it. The kernel's reader recurses once per
// nested list and takes an entity's references on trust: a list nested tens of thousands deep overflows its
// stack, and a reference to an entity the file never defines (or to the entity itself, or a number beyond the
// reader's int) leaves it a null object it then dereferences. This scan refuses such a file first: one pass over
// the text, in blocks, that keeps a bit per entity number and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Lists nested deeper than this are refused: real files nest a few levels (a B-spline surface's control points
// are three), the kernel's reader overflows its stack tens of thousands deep.
inline constexpr int kMaxStepNesting = 256;
// Entity numbers beyond this are refused: the kernel reads them into an int.
inline constexpr uint64_t kMaxStepEntityNumber = 2147483647;

class StepTextScan {
 public:
  // The next bytes of the file, in order. Once a problem is found the rest is skipped.
  void feed(const char* bytes, size_t n);
  // After the last bytes: why the kernel must not parse the text ("line 21: entity #11 refers to itself"), or
  // nothing.
  std::optional<std::string> finish();

 private:
  enum class State { Code, String, StringQuote, Binary, Slash, Comment, CommentStar, Number };
  void code(char c);
  void endNumber();
  void endWord();
  void fail(std::string why);

  State state_ = State::Code;
  uint64_t line_ = 1;
  int depth_ = 0;
  bool inData_ = false;      // between DATA; and ENDSEC;
  bool inInstance_ = false;  // between "#N =" and its ';'
  uint64_t instance_ = 0;    // the N of the instance being read
  bool definition_ = false;  // the number being read names an instance
  bool digits_ = false;
  uint64_t number_ = 0;
  std::string word_;
  std::optional<std::string> problem_;
  // A bit per entity number, defined and referred to; numbers far beyond the file's count are kept apart.
  std::vector<uint64_t> defined_, referred_;
  std::vector<uint64_t> definedFar_, referredFar_;
  void mark(std::vector<uint64_t>& bits, std::vector<uint64_t>& far, uint64_t n);
};

// The scan of a whole text.
std::optional<std::string> stepTextProblem(std::string_view text);
// The scan of the open file `fd` from its start (its offset is left as it was); a read error is a problem.
std::optional<std::string> stepFileProblem(int fd);

}  // namespace sim
