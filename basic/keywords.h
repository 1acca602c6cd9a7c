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

// Every token by name, for the code that reads a crunched line: statements,
// commands, functions and the operators (( is the token of ( and [ both).
namespace token {
inline constexpr unsigned char let = 0x80;
inline constexpr unsigned char for_ = 0x81;
inline constexpr unsigned char print = 0x82;
inline constexpr unsigned char next = 0x83;
inline constexpr unsigned char if_ = 0x84;
inline constexpr unsigned char read = 0x85;
inline constexpr unsigned char input = 0x86;
inline constexpr unsigned char data = 0x87;
inline constexpr unsigned char goto_ = 0x88;
inline constexpr unsigned char gosub = 0x89;
inline constexpr unsigned char return_ = 0x8A;
inline constexpr unsigned char dim = 0x8B;
inline constexpr unsigned char stop = 0x8C;
inline constexpr unsigned char end = 0x8D;
inline constexpr unsigned char restore = 0x8E;
inline constexpr unsigned char rem = 0x8F;
inline constexpr unsigned char fn = 0x90;
inline constexpr unsigned char def = 0x91;
inline constexpr unsigned char bang = 0x92;
inline constexpr unsigned char on = 0x93;
inline constexpr unsigned char out = 0x94;
inline constexpr unsigned char fill = 0x95;
inline constexpr unsigned char exit = 0x96;
inline constexpr unsigned char open = 0x97;
inline constexpr unsigned char close = 0x98;
inline constexpr unsigned char write = 0x99;
inline constexpr unsigned char chain = 0x9B;
inline constexpr unsigned char line = 0x9C;
inline constexpr unsigned char destroy = 0x9D;
inline constexpr unsigned char create = 0x9E;
inline constexpr unsigned char errset = 0x9F;
inline constexpr unsigned char run = 0xA0;
inline constexpr unsigned char list = 0xA1;
inline constexpr unsigned char memset = 0xA2;
inline constexpr unsigned char scr = 0xA3;
inline constexpr unsigned char auto_ = 0xA4;
inline constexpr unsigned char load = 0xA5;
inline constexpr unsigned char cont = 0xA6;
inline constexpr unsigned char append = 0xA7;
inline constexpr unsigned char ren = 0xA8;
inline constexpr unsigned char nsave = 0xA9;
inline constexpr unsigned char save = 0xAA;
inline constexpr unsigned char bye = 0xAB;
inline constexpr unsigned char edit = 0xAC;
inline constexpr unsigned char del = 0xAD;
inline constexpr unsigned char psize = 0xAE;
inline constexpr unsigned char cat = 0xAF;
inline constexpr unsigned char step = 0xB0;
inline constexpr unsigned char to = 0xB1;
inline constexpr unsigned char then = 0xB2;
inline constexpr unsigned char tab = 0xB3;
inline constexpr unsigned char else_ = 0xB4;
inline constexpr unsigned char chr_string = 0xB5;
inline constexpr unsigned char asc = 0xB6;
inline constexpr unsigned char val = 0xB7;
inline constexpr unsigned char str_string = 0xB8;
inline constexpr unsigned char noendmark = 0xB9;
inline constexpr unsigned char inchar_string = 0xBA;
inline constexpr unsigned char file = 0xBB;
inline constexpr unsigned char size = 0xBC;
inline constexpr unsigned char filesize = 0xBD;
inline constexpr unsigned char fileptr = 0xBE;
inline constexpr unsigned char sqrt = 0xC4;
inline constexpr unsigned char int_ = 0xC6;
inline constexpr unsigned char sgn = 0xCA;
inline constexpr unsigned char sin = 0xCB;
inline constexpr unsigned char len = 0xCC;
inline constexpr unsigned char call = 0xCD;
inline constexpr unsigned char rnd = 0xCE;
inline constexpr unsigned char atn = 0xD2;
inline constexpr unsigned char info = 0xD7;
inline constexpr unsigned char free = 0xD8;
inline constexpr unsigned char inp = 0xD9;
inline constexpr unsigned char exam = 0xDA;
inline constexpr unsigned char abs = 0xDB;
inline constexpr unsigned char cos = 0xDC;
inline constexpr unsigned char log = 0xDD;
inline constexpr unsigned char exp = 0xDE;
inline constexpr unsigned char typ = 0xDF;
inline constexpr unsigned char parenthesis = 0xE0;
inline constexpr unsigned char power = 0xE1;
inline constexpr unsigned char times = 0xE2;
inline constexpr unsigned char plus = 0xE3;
inline constexpr unsigned char minus = 0xE5;
inline constexpr unsigned char divide = 0xE7;
inline constexpr unsigned char and_ = 0xEC;
inline constexpr unsigned char or_ = 0xED;
inline constexpr unsigned char greater_equal = 0xEF;
inline constexpr unsigned char less_equal = 0xF0;
inline constexpr unsigned char not_equal = 0xF1;
inline constexpr unsigned char less = 0xF4;
inline constexpr unsigned char equal = 0xF5;
inline constexpr unsigned char greater = 0xF6;
inline constexpr unsigned char not_ = 0xF7;
}  // namespace token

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
