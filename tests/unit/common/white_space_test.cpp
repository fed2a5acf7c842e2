// The white space a typed name loses at its ends: every Unicode blank, never a character that only looks empty,
// never a byte that is no character.
#include <gtest/gtest.h>

#include <string>

#include "common/white_space.h"

namespace {

using kelvane::strip_white_space;

TEST(StripWhiteSpace, UnicodeBlanksAtBothEndsGo) {
  const struct {
    const char* name;
    std::string text, stripped;
  } cases[] = {
      {"ASCII blanks", " \t\r\n\f\vMy Alloy \t", "My Alloy"},
      {"ideographic space alone", "\u3000", ""},
      {"ideographic spaces around", "\u3000アルミ\u3000", "アルミ"},
      {"no-break and narrow no-break space", "\u00a0Steel\u202f", "Steel"},
      {"next line, line and paragraph separators", "\u0085\u2028A\u2029", "A"},
      {"Ogham mark, en quad to hair space, math space", "\u1680\u2000\u200aB\u205f", "B"},
      {"file to unit separators",
       "\x1c\x1f"
       "C\x1d\x1e",
       "C"},
      {"inner blanks stay", "\u3000A\u3000B\u3000", "A\u3000B"},
      // Python's str.strip keeps these too: they are no white space.
      {"zero width space and joiner", "\u200bD\u200d", "\u200bD\u200d"},
      {"byte order mark", "\ufeffE", "\ufeffE"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_white_space(c.text), c.stripped) << c.name;
}

TEST(StripWhiteSpace, BytesThatAreNoCharacterEndTheTrim) {
  const struct {
    const char* name;
    std::string text, stripped;
  } cases[] = {
      {"a cut-off ideographic space at the end", "F \xe3\x80", "F \xe3\x80"},
      {"an overlong blank", "\xc0\xa0G", "\xc0\xa0G"},
      {"a lone continuation byte", "\x80 ", "\x80"},
      {"a surrogate", "\xed\xa0\x80 H", "\xed\xa0\x80 H"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_white_space(c.text), c.stripped) << c.name;
}

}  // namespace
