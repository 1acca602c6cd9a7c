// The interpreter's decimal arithmetic: D significant digits (8, 10, 12 or
// 14), each value a sign, an integer coefficient and a power of ten, so that
// every stored value is exactly the decimal the interpreter would hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "basic/data_file.h"

namespace basic {

// A value of the D-digit arithmetic: 0.d1d2...dD x 10^exponent, the digits
// those of `coefficient` (a D-digit integer), negative when `negative`; the
// exponent from -63 to 63, as the data files store it. A normal value's first
// digit is not 0, and zero is all 0 with exponent 0. A literal whose digits
// are all zeros but which has an exponent (0.000E5) makes an `odd` value: a
// zero that keeps its exponent, prints as 00 and is not equal to 0; adding to
// it keeps its leading zeros (0.000E5+1 prints 01). The interpreter's own
// arithmetic does the same.
struct Number {
  std::uint64_t coefficient = 0;
  std::int16_t exponent = 0;
  bool negative = false;
  bool odd = false;
};

enum class NumberError {
  none,
  numeric_overflow,  // NUMERIC OV
  divide_zero,       // DIVIDE ZERO
  out_of_bounds,     // OUT OF BOUNDS (SQRT(-1), LOG(0), EXP(200), RND(1), ...)
  indefinite_value,  // INDEFINITE VALUE (0^0)
  syntax,            // SYNTAX: a literal too large, or malformed
  format,            // FORMAT: a number a % format can't print
};

// The rules of one precision; every operation rounds to D digits as the
// interpreter does.
class Arithmetic {
 public:
  explicit Arithmetic(unsigned digits);  // 8, 10, 12 or 14
  unsigned digits() const { return digits_; }

  static Number zero() { return Number{}; }
  Number from_integer(long long value) const;  // exact if it fits in D digits, else rounded
  NumberError add(const Number& a, const Number& b, Number& out) const;
  NumberError subtract(const Number& a, const Number& b, Number& out) const;
  NumberError multiply(const Number& a, const Number& b, Number& out) const;
  NumberError divide(const Number& a, const Number& b, Number& out) const;
  // Whole exponents from 0 to 32 by repeated products (exact where the
  // digits allow); the others as EXP(b*LOG(a)), the product rounded to D
  // digits as the interpreter does (10^-5 = 9.9999946E-06). 0^0 INDEFINITE
  // VALUE, 0^b 0, a negative base with another exponent OUT OF BOUNDS.
  NumberError power(const Number& a, const Number& b, Number& out) const;
  Number negate(const Number& a) const;  // -0 is 0
  int compare(const Number& a, const Number& b) const;  // -1, 0, 1
  bool is_zero(const Number& a) const;  // the odd 0.000E5 value is not zero
  bool is_negative(const Number& a) const;
  bool is_integer(const Number& a) const;

  // Whole-number views for subscripts, line numbers, TAB, CHR$, LINE, ON ...:
  // the value truncated towards zero, and whether it fits in a long long.
  bool truncate(const Number& a, long long& out) const;
  // The value rounded to the nearest integer (ties away from zero), same contract.
  bool round_to_integer(const Number& a, long long& out) const;

  // Built-in functions: INT rounds down; SQRT is exact, rounded half up;
  // LOG, EXP, SIN, COS, ATN are the true values rounded to D digits, which
  // may differ from the interpreter's by a unit or two in the last place.
  // Their OUT OF BOUNDS: SQRT of a negative, LOG of 0 or less, EXP past the
  // largest value (EXP(145) is in range), SIN and COS of 10^D or more.
  Number int_part(const Number& a) const;
  Number absolute(const Number& a) const;
  Number sign(const Number& a) const;  // -1, 0 or 1
  NumberError square_root(const Number& a, Number& out) const;
  NumberError logarithm(const Number& a, Number& out) const;
  NumberError exponential(const Number& a, Number& out) const;
  NumberError sine(const Number& a, Number& out) const;
  NumberError cosine(const Number& a, Number& out) const;
  NumberError arctangent(const Number& a, Number& out) const;

  // A numeric literal as it stands in program text or an INPUT reply or a
  // DATA item or VAL's argument: an optional sign, digits, an optional
  // point, an optional exponent (E, an optional sign, digits; an E without
  // digits is not taken). `used` is how many characters it took; 0, with
  // NumberError::syntax, where no number starts. Rounds half up to D digits;
  // a value that rounds to 1E63 or more is NumberError::syntax, and so is one
  // below 1E-65 (from 1E-65 to below 1E-64 it reads as 0), and 0E5 (zeros
  // with an exponent but no point; 0.0E5 is the odd zero).
  NumberError parse(std::string_view text, std::size_t& used, Number& out) const;

  // The data-file form of a number (D/2+1 bytes), both ways; from_bytes
  // refuses the forms the interpreter never writes (see canonical_number).
  void to_bytes(const Number& a, NumberBytes& out) const;
  bool from_bytes(std::span<const unsigned char> bytes, Number& out) const;

 private:
  unsigned digits_;
};

// RND: a generator of D-digit values in [0,1). RND(0) the next value; 0<x<1
// reseeds (same x, same sequence after); a negative x a value that is not
// reproducible; 1 and more OUT OF BOUNDS. The interpreter's own sequence is
// not reproduced.
class Random {
 public:
  Random();  // the fixed start of a fresh run
  NumberError next(const Arithmetic& arithmetic, const Number& argument, Number& out);

 private:
  std::uint64_t state_;
};

}  // namespace basic
