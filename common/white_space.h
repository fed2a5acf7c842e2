// White space at the ends of a name the user types: the characters Unicode counts as white space, whatever
// the script the user types in.
#pragma once

#include <string_view>

namespace kelvane {

// True for the code points Unicode gives the White_Space property or a blank's bidirectional class: the
// ASCII blanks and controls (tab to carriage return, the four separators 0x1C to 0x1F), next line, no-break
// space, the Ogham space mark, the spaces U+2000 to U+200A, the line and paragraph separators, the narrow
// no-break space, the medium mathematical space and the ideographic space. Zero-width characters are not.
bool is_white_space(char32_t code_point);

// The UTF-8 text without the white space at both ends. A byte that begins no valid UTF-8 character ends the
// trim there: what cannot be read is kept, not guessed at.
std::string_view strip_white_space(std::string_view text);

}  // namespace kelvane
