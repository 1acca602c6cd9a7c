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

// STR$'s text of a number in the free format, the leading space included
// (STR$(123) is " 123"); a default format set with # is format_number's.
// Returns its length.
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

// The number in the format, right-justified in its width, no column kept for
// the sign: I the integer (a fraction is NumberError::format); F with its
// decimals, no 0 before the point but for F0 (3., 0.), a half rounded up
// towards plus infinity, a value that rounds to 0 without its sign; E one
// digit, the decimals and E+xx (zero is .00E+00). C puts commas in the
// integer digits (not in E), $ a dollar sign before the minus ($-3.50), Z
// blanks the trailing zeros of F's decimals (3.5 , 0.  ). E0 and E with Z
// print less than their field: the point and blanked decimals are reckoned
// in the width but not printed (%10E0 prints 5 as 9 characters, 5E+00 after
// four spaces), so `length` may be less than the width. NumberError::format
// when the text is wider than the width. A format with no type is the free
// format. `out` has room for longest_number_text characters.
NumberError format_number(const Arithmetic& arithmetic, const PrintFormat& format,
                          const Number& a, char* out, std::size_t& length);

}  // namespace basic
