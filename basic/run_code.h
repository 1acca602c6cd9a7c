// A stored program decoded once into the form kelrun's interpreter runs:
// each line's crunched body becomes a row of small tokens, with names
// resolved to variable slots, numeric literals converted to numbers and
// strings kept as spans of a text pool. The decoding judges nothing: a
// token the interpreter can't use is kept as it is, and the statement that
// holds it fails with SYNTAX ERROR only when it runs, as on the machine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "basic/decimal.h"
#include "basic/program.h"

namespace basic::run {

// Every name is a letter and perhaps a digit: A is slot 0, A0 slot 1 ... A9
// slot 10, B slot 11, and so on to Z9.
inline constexpr unsigned name_slots = 26 * 11;

enum class Kind : std::uint8_t {
  line_end,     // the end of a line
  separator,    // '\', between statements
  keyword,      // a token of the keyword table: `byte`
  number,       // a literal: numbers[value]
  bad_number,   // a literal the arithmetic refuses (1E63): SYNTAX ERROR when used
  text,         // a string literal: text[value .. value+length)
  format,       // what follows a '%' in PRINT: text[value .. value+length)
  name,         // a numeric name: slot `value`
  string_name,  // a name with '$': slot `value`
  line_number,  // a line number operand after GOTO and the like: `value`
  character,    // any other character: `byte` (')', ',', '#', '&', ...)
};

struct Token {
  Kind kind = Kind::line_end;
  std::uint8_t byte = 0;
  std::uint16_t length = 0;
  std::uint32_t value = 0;
};

struct CodeLine {
  unsigned number = 0;
  std::uint32_t first = 0;  // index of the line's first token
};

class Code {
 public:
  // Decodes the lines of `program` (a saved program's records, whole, up to
  // the end mark) with the literals rounded by `arithmetic`.
  void decode(std::span<const unsigned char> program, const Arithmetic& arithmetic);

  std::span<const Token> tokens() const { return tokens_; }
  std::span<const CodeLine> lines() const { return lines_; }
  const Number& number(std::uint32_t index) const { return numbers_[index]; }
  const char* text(std::uint32_t offset) const { return text_.data() + offset; }
  // The line's index in lines(), or -1 where the program has no such line.
  int line_index(unsigned number) const { return number < index_.size() ? index_[number] : -1; }
  // The bytes the program takes in the machine's memory, its records.
  std::size_t stored_size() const { return stored_size_; }

 private:
  void decode_line(const Line& line, const Arithmetic& arithmetic);
  std::size_t decode_number(std::span<const unsigned char> body, std::size_t at,
                            const Arithmetic& arithmetic);

  std::vector<Token> tokens_;
  std::vector<CodeLine> lines_;
  std::vector<Number> numbers_;
  std::vector<char> text_;
  std::vector<int> index_;
  std::size_t stored_size_ = 0;
};

}  // namespace basic::run
