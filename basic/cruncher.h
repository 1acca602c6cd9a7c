// What the interpreter stores for a typed line: the line number in binary,
// keywords as their tokens, GOTO's line numbers as operands, strings and
// the rest as typed. And a whole program put together from such lines, kept
// in order as typing keeps it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "basic/program.h"

namespace basic {

struct CrunchedLine {
  unsigned number = 0;
  std::array<unsigned char, longest_body> body{};
  std::size_t size = 0;

  std::span<const unsigned char> bytes() const { return {body.data(), size}; }
};

enum class Refusal {
  none,
  control_character,  // the interpreter never lets one into a line
  high_byte,          // a byte from 0x80
  no_line_number,
  line_number_too_big,  // the interpreter's OUT OF BOUNDS ERROR
  operand_too_big,      // the same, for a line number after GOTO and the like
  line_too_long,        // more than a record's 255 bytes
  lists_otherwise,      // LIST would show text that crunches to other bytes
};

struct CrunchResult {
  Refusal refusal = Refusal::none;
  unsigned char byte = 0;  // the refused byte, for the first two
};

// Crunches one line of a listing, without its line end. {XX} stands for the
// byte the lister writes so. A line is taken only where its listing crunches
// back to the same bytes: LIST shows => and =< as >= and <=, so that a line
// typed as A==<B would come back as A=<=B, another line.
CrunchResult crunch_line(std::string_view text, CrunchedLine& line);

// Whether the listing of `line` crunches back to its bytes. Every line
// crunch_line takes does; a hand-made file may hold others, such as a raw ;
// or an untokenised PRINT.
bool lists_back(const Line& line);

// The reason as kelsave tells it, such as "a control character (0x09)".
using ReasonText = std::array<char, 96>;
void describe(const CrunchResult& result, ReasonText& text);

// A program put together line by line: a later line with the same number
// replaces the earlier one, and the lines come out in order of their numbers
// whatever the order they came in.
class ProgramAssembler {
 public:
  // False, and the program as it was, when the program would no longer fit
  // in largest_program bytes with its end mark.
  bool add(const CrunchedLine& line);
  // The records in order and the end mark.
  std::span<const unsigned char> program();

 private:
  static constexpr std::size_t line_numbers = highest_line_number + 1;
  void compact();

  std::array<ProgramBuffer, 2> pools_{};
  std::size_t current_ = 0;
  std::size_t used_ = 0;  // bytes of the current pool taken, replaced records included
  std::size_t live_ = 0;  // bytes of the records in force
  std::array<std::uint32_t, line_numbers> offset_{};
  std::array<std::uint8_t, line_numbers> length_{};  // 0: no such line
};

}  // namespace basic
