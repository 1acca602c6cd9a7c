// A number as PRINT writes it: the free format, or one of the % formats.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "basic/decimal.h"

namespace basic {

// Room for the widest text a % format can ask for.
inline constexpr std::size_t longest_number_text = 200;
using PrintedNumber = std::array<char, longest_number_text>;

// The free format: a sign column (a space or '-'), no leading 0, fixed or E
// form by the size of the value. Returns the length written to `out`.
std::size_t format_free(const Arithmetic& arithmetic, const Number& a, char* out);

// STR$'s text of a number. Returns its length.
std::size_t format_string(const Arithmetic& arithmetic, const Number& a, char* out);

struct PrintFormat {  // %[flags]width type decimals, e.g. %#C$Z12F2
  bool keep = false;         // '#': the default for every later PRINT of the run
  bool commas = false;       // 'C'
  bool dollar = false;       // '$'
  bool blank_zeros = false;  // 'Z'
  unsigned width = 0;
  char type = 0;  // 'I', 'F' or 'E'
  unsigned decimals = 0;
};

// Parses the text after '%' as the interpreter does; `used` the characters
// taken.
NumberError parse_format(std::string_view text, std::size_t& used, PrintFormat& format);

// The number in the format, right-justified in its width; NumberError::format
// when it does not fit or an I format gets a fraction.
NumberError format_number(const Arithmetic& arithmetic, const PrintFormat& format,
                          const Number& a, char* out, std::size_t& length);

}  // namespace basic
