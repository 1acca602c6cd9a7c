// North Star BASIC keeps a program crunched: every keyword it knows is one
// byte from 0x80, and GOTO's line numbers are binary operands. The one table
// of keywords, which the lister reads one way and the cruncher the other.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace basic {

// What the interpreter does with the rest of a line after a keyword.
enum class After {
  text,          // crunches it like any other text
  kept_as_typed, // copies it as it stands: a file name or a command's argument
  line_numbers,  // takes the numbers that follow as line numbers, stored as operands
};

struct Keyword {
  std::string_view text;
  unsigned char token;
  After after = After::text;
};

// A keyword matched in typed text: its token and how many characters it took.
struct KeywordMatch {
  unsigned char token;
  std::size_t length;
};

// The keyword the interpreter stores at the start of `text`: the entries are
// tried in the interpreter's own order, and the first whose text begins
// `text` wins, compared case by case and also inside names (FORM is FOR M).
std::optional<KeywordMatch> match_keyword(std::string_view text);

// The text LIST prints for a token; empty for a byte no keyword has. A token
// that two entries share is printed as the first of them.
std::string_view keyword_text(unsigned char token);

// What follows a token in a line: kept as typed after CAT, SAVE, LOAD,
// APPEND and NSAVE; line numbers after GOTO, GOSUB, EXIT, RESTORE, ELSE,
// ERRSET and THEN; text after any other.
After what_follows(unsigned char token);

}  // namespace basic
