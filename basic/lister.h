// A program's lines as the interpreter's LIST prints them: the line number,
// then the body byte by byte, each token as its keyword, each operand in
// decimal, each character as itself, nothing added between them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "basic/program.h"

namespace basic {

// A byte LIST can't show sensibly (a control byte, DEL, a byte from 0x80
// that no keyword has, an operand mark without its two bytes) is written
// {XX}, two upper-case hex digits, so that the listing stays readable text
// and reads back to the same byte. A '{' that would read back as such an
// escape is itself written {7B}.
inline constexpr unsigned char open_brace = '{';
inline constexpr std::size_t escape_length = 4;  // {XX}
bool needs_escape(unsigned char byte);

// The byte an escape at the start of `text` stands for, where `text` starts
// with one the lister writes; nothing otherwise, and the '{' is a character.
std::optional<unsigned char> read_escape(std::string_view text);

// Room for the longest listed line: five digits, and each of the longest
// body's bytes at most nine characters (NOENDMARK).
inline constexpr std::size_t longest_listed_line = 5 + 9 * longest_body;
using ListedLine = std::array<char, longest_listed_line>;

struct Listed {
  std::size_t length = 0;  // characters in the buffer, no line end
  int escaped = 0;         // bytes written as {XX} that LIST can't show
};

Listed list_line(const Line& line, ListedLine& out);

}  // namespace basic
