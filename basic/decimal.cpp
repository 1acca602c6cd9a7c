#include "basic/decimal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace basic {
namespace {

__extension__ typedef unsigned __int128 Wide;

// A value's power p is that of 0.d1d2...dD x 10^p, the form the data files
// store: from 10^-63 (1E-64) to 10^63 (just under 1E63).
constexpr int highest_power = 63;
constexpr int lowest_power = -63;
// A literal from 1E-65 to below 1E-64 is read as zero; smaller ones are no
// literal at all.
constexpr int lowest_literal_power = -64;
// An exponent typed with more digits than this is far past either limit.
constexpr int exponent_clamp = 10'000;

constexpr std::uint64_t power_of_ten(unsigned n) {
  std::uint64_t value = 1;
  for (unsigned k = 0; k < n; ++k) value *= 10;
  return value;
}

constexpr std::uint64_t ten_to[20] = {
    power_of_ten(0),  power_of_ten(1),  power_of_ten(2),  power_of_ten(3),  power_of_ten(4),
    power_of_ten(5),  power_of_ten(6),  power_of_ten(7),  power_of_ten(8),  power_of_ten(9),
    power_of_ten(10), power_of_ten(11), power_of_ten(12), power_of_ten(13), power_of_ten(14),
    power_of_ten(15), power_of_ten(16), power_of_ten(17), power_of_ten(18), power_of_ten(19)};

// n / 10^k without a divide instruction, for every n below 2^50 (the
// sums of 14 digits and a guard digit stay below 10^15): n * m >> (50 + l),
// with l the bits of 10^k and m = 2^(50+l) / 10^k + 1, is exact there.
constexpr unsigned quotient_bits = 50;

struct Reciprocal {
  Wide multiplier;
  unsigned shift;
};

constexpr Reciprocal reciprocal_of_ten_to(unsigned k) {
  const std::uint64_t divisor = power_of_ten(k);
  unsigned bits = 0;
  while ((std::uint64_t{1} << bits) < divisor) ++bits;
  const unsigned shift = quotient_bits + bits;
  return {((Wide{1} << shift) / divisor) + 1, shift};
}

constexpr Reciprocal reciprocals[16] = {
    reciprocal_of_ten_to(0),  reciprocal_of_ten_to(1),  reciprocal_of_ten_to(2),
    reciprocal_of_ten_to(3),  reciprocal_of_ten_to(4),  reciprocal_of_ten_to(5),
    reciprocal_of_ten_to(6),  reciprocal_of_ten_to(7),  reciprocal_of_ten_to(8),
    reciprocal_of_ten_to(9),  reciprocal_of_ten_to(10), reciprocal_of_ten_to(11),
    reciprocal_of_ten_to(12), reciprocal_of_ten_to(13), reciprocal_of_ten_to(14),
    reciprocal_of_ten_to(15)};

std::uint64_t divide_by_ten_to(std::uint64_t n, unsigned k) {
  const Reciprocal& r = reciprocals[k];
  return static_cast<std::uint64_t>((Wide{n} * r.multiplier) >> r.shift);
}

Wide wide_ten_to(unsigned n) {
  Wide value = 1;
  for (unsigned k = 0; k < n; ++k) value *= 10;
  return value;
}

unsigned digit_count(Wide value) {
  unsigned count = 0;
  for (; value != 0; value /= 10) ++count;
  return count;
}

Number plain_zero() { return Number{}; }

// The value magnitude * 10^scale, rounded half up to d digits and brought to
// the normal form; past the top it is an overflow, below the bottom zero.
NumberError make_number(Wide magnitude, int scale, bool negative, unsigned d, Number& out) {
  if (magnitude == 0) {
    out = plain_zero();
    return NumberError::none;
  }
  const unsigned count = digit_count(magnitude);
  if (count > d) {
    const unsigned dropped = count - d;
    magnitude /= wide_ten_to(dropped - 1);
    const bool up = magnitude % 10 >= 5;
    magnitude = magnitude / 10 + (up ? 1 : 0);
    scale += static_cast<int>(dropped);
    if (magnitude == ten_to[d]) {
      magnitude /= 10;
      ++scale;
    }
  } else if (count < d) {
    magnitude *= ten_to[d - count];
    scale -= static_cast<int>(d - count);
  }
  const int power = scale + static_cast<int>(d);
  if (power > highest_power) return NumberError::numeric_overflow;
  if (power < lowest_power) {
    out = plain_zero();
    return NumberError::none;
  }
  out = Number{static_cast<std::uint64_t>(magnitude), static_cast<std::int16_t>(power), negative,
               false};
  return NumberError::none;
}

// An odd value as the arithmetic that does not keep it sees it.
Number normal_form(const Number& a, unsigned d) {
  if (!a.odd) return a;
  Number out;
  if (make_number(a.coefficient, a.exponent - static_cast<int>(d), a.negative, d, out) !=
      NumberError::none)
    return plain_zero();
  return out;
}

// The four operations on normal values, with the precision fixed so that
// every division by a power of ten is one by a constant.
// Two operands of a sum lined up on the larger one's power with one extra
// digit, and their sum or difference there, before any rounding: what the
// sums of plain and of odd values share.
struct AlignedSum {
  std::uint64_t sum;
  int power;
  bool negative;
  bool same_sign;
};

inline AlignedSum align_and_add(const Number& a, const Number& b, bool b_negative, unsigned d) {
  const Number* high = &a;
  const Number* low = &b;
  bool high_negative = a.negative;
  bool low_negative = b_negative;
  if (a.exponent < b.exponent) {
    std::swap(high, low);
    std::swap(high_negative, low_negative);
  }
  const unsigned apart = static_cast<unsigned>(high->exponent - low->exponent);
  const std::uint64_t x = high->coefficient * 10;
  const std::uint64_t y = apart <= d ? divide_by_ten_to(low->coefficient * 10, apart) : 0;
  if (high_negative == low_negative) return {x + y, high->exponent, high_negative, true};
  if (x >= y) return {x - y, high->exponent, high_negative, false};
  return {y - x, high->exponent, low_negative, false};
}

template <unsigned D>
struct Fixed {
  static constexpr std::uint64_t top = ten_to[D];         // 10^D
  static constexpr std::uint64_t bottom = ten_to[D - 1];  // the least normal coefficient
  static constexpr std::uint64_t largest = top - 1;
  // Products and quotients of 8 digits fit in 64 bits; wider ones do not.
  using Product = std::conditional_t<(D <= 9), std::uint64_t, Wide>;

  static NumberError finish(std::uint64_t coefficient, int power, bool negative, Number& out) {
    if (coefficient == top) {
      coefficient = bottom;
      ++power;
    }
    if (power > highest_power) return NumberError::numeric_overflow;
    if (power < lowest_power) {
      out = plain_zero();
      return NumberError::none;
    }
    out = Number{coefficient, static_cast<std::int16_t>(power), negative, false};
    return NumberError::none;
  }

  // The larger operand's digits and one more; of the smaller, only what
  // reaches that extra digit. The sum is rounded there before it is brought
  // to the normal form, so 1-1E-8 is 1 and 1E8-1 is 1E+08.
  static NumberError add(const Number& a, const Number& b, bool b_negative, Number& out) {
    if (a.coefficient == 0) {
      out = b;
      out.negative = b_negative && b.coefficient != 0;
      return NumberError::none;
    }
    if (b.coefficient == 0) {
      out = a;
      return NumberError::none;
    }
    const AlignedSum aligned = align_and_add(a, b, b_negative, D);
    const std::uint64_t sum = aligned.sum;
    int power = aligned.power;
    const bool negative = aligned.negative;
    std::uint64_t coefficient;
    if (sum >= top * 10) {
      coefficient = (sum + 50) / 100;
      ++power;
    } else {
      // The largest value plus anything that reaches the extra digit is
      // already too large, though it would round back to the largest.
      if (power == highest_power && sum > largest * 10) return NumberError::numeric_overflow;
      coefficient = (sum + 5) / 10;
    }
    if (coefficient == 0) {
      out = plain_zero();
      return NumberError::none;
    }
    while (coefficient < bottom) {
      coefficient *= 10;
      --power;
    }
    return finish(coefficient, power, negative, out);
  }

  static NumberError multiply(const Number& a, const Number& b, Number& out) {
    if (a.coefficient == 0 || b.coefficient == 0) {
      out = plain_zero();
      return NumberError::none;
    }
    const Product product = Product{a.coefficient} * b.coefficient;
    int power = a.exponent + b.exponent;
    std::uint64_t coefficient;
    if (product >= Product{top} * bottom) {
      coefficient = static_cast<std::uint64_t>((product + top / 2) / top);
    } else {
      coefficient = static_cast<std::uint64_t>((product + bottom / 2) / bottom);
      --power;
    }
    return finish(coefficient, power, a.negative != b.negative, out);
  }

  static NumberError divide(const Number& a, const Number& b, Number& out) {
    if (b.coefficient == 0) return NumberError::divide_zero;
    if (a.coefficient == 0) {
      out = plain_zero();
      return NumberError::none;
    }
    // One digit more than D, or two when a's digits are the larger; the
    // quotient is cut there, so a last digit of 5 means a half or more.
    const Product quotient = Product{a.coefficient} * top * 10 / b.coefficient;
    int power = a.exponent - b.exponent;
    std::uint64_t coefficient;
    if (quotient >= Product{top} * 10) {
      coefficient = static_cast<std::uint64_t>((quotient + 50) / 100);
      ++power;
    } else {
      coefficient = static_cast<std::uint64_t>((quotient + 5) / 10);
    }
    return finish(coefficient, power, a.negative != b.negative, out);
  }
};

// The sum of values that may be odd: the same alignment and rounding, but a
// sum of operands of one sign is not brought to the normal form (0.000E5+1
// keeps its leading 0 and prints 01).
NumberError add_odd(const Number& a, const Number& b, bool b_negative, unsigned d, Number& out) {
  const bool a_plain_zero = a.coefficient == 0 && !a.odd;
  const bool b_plain_zero = b.coefficient == 0 && !b.odd;
  if (a_plain_zero || b_plain_zero) {
    out = a_plain_zero ? b : a;
    if (a_plain_zero) out.negative = b_negative && (b.coefficient != 0 || b.odd);
    return NumberError::none;
  }
  const AlignedSum aligned = align_and_add(a, b, b_negative, d);
  const std::uint64_t sum = aligned.sum;
  const bool same_sign = aligned.same_sign;
  const bool negative = aligned.negative;
  int power = aligned.power;
  std::uint64_t coefficient;
  if (sum >= ten_to[d] * 10) {
    coefficient = (sum + 50) / 100;
    ++power;
  } else {
    coefficient = (sum + 5) / 10;
  }
  if (coefficient == ten_to[d]) {
    coefficient /= 10;
    ++power;
  }
  if (coefficient == 0) {
    out = same_sign ? Number{0, static_cast<std::int16_t>(power), negative, true} : plain_zero();
    return NumberError::none;
  }
  if (!same_sign) {
    while (coefficient < ten_to[d - 1]) {
      coefficient *= 10;
      --power;
    }
  }
  if (power > highest_power) return NumberError::numeric_overflow;
  if (power < lowest_power) {
    out = plain_zero();
    return NumberError::none;
  }
  out = Number{coefficient, static_cast<std::int16_t>(power), negative,
               coefficient < ten_to[d - 1]};
  return NumberError::none;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A value from binary floating point, for the results of the functions that
// are computed in long double: rounded to d digits.
NumberError from_long_double(long double value, unsigned d, Number& out) {
  if (!std::isfinite(value)) return NumberError::out_of_bounds;
  if (value == 0) {
    out = plain_zero();
    return NumberError::none;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", static_cast<int>(d) - 1, value);
  // d.ddd...e+xx
  const bool negative = text[0] == '-';
  const char* at = text + (negative ? 1 : 0);
  std::uint64_t coefficient = static_cast<std::uint64_t>(*at++ - '0');
  if (*at == '.') ++at;
  for (; is_digit(*at); ++at) coefficient = coefficient * 10 + static_cast<std::uint64_t>(*at - '0');
  ++at;  // 'e'
  const int exponent = static_cast<int>(std::strtol(at, nullptr, 10));
  const int power = exponent + 1;
  if (power > highest_power) return NumberError::numeric_overflow;
  if (power < lowest_power) {
    out = plain_zero();
    return NumberError::none;
  }
  out = Number{coefficient, static_cast<std::int16_t>(power), negative, false};
  return NumberError::none;
}

long double to_long_double(const Number& a, unsigned d) {
  const long double magnitude =
      static_cast<long double>(a.coefficient) * std::pow(10.0L, a.exponent - static_cast<int>(d));
  return a.negative ? -magnitude : magnitude;
}

// The angles the interpreter reduces by: pi cut to D + 4 digits and a whole
// turn rounded to D + 3 (with D = 8, 3.14159265358 and 6.2831853072), so
// that SIN(3.1415927) = -4.642E-08 and SIN(6.2831853) = -7.2E-09 are the
// true sines of the differences; and pi/2 in D digits, which COS adds.
// Runs `operation` with the rules of D digits as a constant, so that each
// precision's arithmetic is compiled on its own.
template <typename Operation>
inline NumberError with_digits(unsigned digits, Operation operation) {
  switch (digits) {
    case 8: return operation(Fixed<8>{});
    case 10: return operation(Fixed<10>{});
    case 12: return operation(Fixed<12>{});
    default: return operation(Fixed<14>{});
  }
}

// a + b, or a - b with b's sign turned: a sum of odd values keeps their form.
inline NumberError sum(const Number& a, const Number& b, bool b_negative, unsigned digits,
                       Number& out) {
  if (a.odd || b.odd) return add_odd(a, b, b_negative, digits, out);
  return with_digits(digits,
                     [&](auto fixed) { return decltype(fixed)::add(a, b, b_negative, out); });
}

struct AngleConstants {
  long double half_turn;
  long double whole_turn;
  const char* quarter_turn;
};

AngleConstants angle_constants(unsigned digits) {
  switch (digits) {
    case 10: return {3.1415926535897L, 6.283185307180L, "1.570796327"};
    case 12: return {3.141592653589793L, 6.28318530717959L, "1.57079632679"};
    case 14: return {3.14159265358979323L, 6.2831853071795865L, "1.5707963267949"};
    default: return {3.14159265358L, 6.2831853072L, "1.5707963"};
  }
}

// The sine of x after the interpreter's reduction: whole turns taken off,
// then the angle mirrored into the quarter around 0 or pi.
long double interpreters_sine(long double x, unsigned digits) {
  const AngleConstants constants = angle_constants(digits);
  const bool negative = x < 0;
  long double angle = std::fabs(x);
  angle -= std::floor(angle / constants.whole_turn) * constants.whole_turn;
  const long double quarter = constants.half_turn / 2;
  long double sine;
  if (angle <= quarter) sine = std::sin(angle);
  else if (angle <= 3 * quarter) sine = std::sin(constants.half_turn - angle);
  else sine = std::sin(angle - constants.whole_turn);
  return negative ? -sine : sine;
}

}  // namespace

Arithmetic::Arithmetic(unsigned digits) : digits_(valid_digits(digits) ? digits : default_digits) {}

Number Arithmetic::from_integer(long long value) const {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  Number out;
  make_number(magnitude, 0, value < 0, digits_, out);
  return out;
}

NumberError Arithmetic::add(const Number& a, const Number& b, Number& out) const {
  return sum(a, b, b.negative, digits_, out);
}

NumberError Arithmetic::subtract(const Number& a, const Number& b, Number& out) const {
  return sum(a, b, !b.negative, digits_, out);
}

NumberError Arithmetic::multiply(const Number& a, const Number& b, Number& out) const {
  const Number x = normal_form(a, digits_);
  const Number y = normal_form(b, digits_);
  return with_digits(digits_, [&](auto fixed) { return decltype(fixed)::multiply(x, y, out); });
}

NumberError Arithmetic::divide(const Number& a, const Number& b, Number& out) const {
  const Number x = normal_form(a, digits_);
  const Number y = normal_form(b, digits_);
  return with_digits(digits_, [&](auto fixed) { return decltype(fixed)::divide(x, y, out); });
}

Number Arithmetic::negate(const Number& a) const {
  Number out = a;
  out.negative = !a.negative && (a.coefficient != 0 || a.odd);
  return out;
}

int Arithmetic::compare(const Number& a, const Number& b) const {
  if (a.odd || b.odd) {
    Number difference;
    if (add_odd(a, b, !b.negative, digits_, difference) != NumberError::none)
      return a.negative ? -1 : 1;
    if (difference.coefficient == 0 && !difference.odd) return 0;
    return difference.negative ? -1 : 1;
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude;
  if (a.coefficient == 0 || b.coefficient == 0) {
    magnitude = (a.coefficient != 0) - (b.coefficient != 0);
  } else if (a.exponent != b.exponent) {
    magnitude = a.exponent < b.exponent ? -1 : 1;
  } else {
    magnitude = (a.coefficient > b.coefficient) - (a.coefficient < b.coefficient);
  }
  return a.negative ? -magnitude : magnitude;
}

bool Arithmetic::is_zero(const Number& a) const { return a.coefficient == 0 && !a.odd; }
bool Arithmetic::is_negative(const Number& a) const { return a.negative; }

bool Arithmetic::is_integer(const Number& a) const {
  const Number x = normal_form(a, digits_);
  if (x.coefficient == 0) return true;
  if (x.exponent >= static_cast<int>(digits_)) return true;
  if (x.exponent <= 0) return false;
  return x.coefficient % ten_to[digits_ - static_cast<unsigned>(x.exponent)] == 0;
}

bool Arithmetic::truncate(const Number& a, long long& out) const {
  const Number x = normal_form(a, digits_);
  out = 0;
  if (x.coefficient == 0 || x.exponent <= 0) return true;
  // Up to 18 digits fit in a long long.
  if (x.exponent > 18) return false;
  const int shift = x.exponent - static_cast<int>(digits_);
  const std::uint64_t magnitude = shift >= 0 ? x.coefficient * ten_to[shift]
                                             : x.coefficient / ten_to[-shift];
  out = x.negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool Arithmetic::round_to_integer(const Number& a, long long& out) const {
  const Number x = normal_form(a, digits_);
  out = 0;
  if (x.coefficient == 0 || x.exponent < 0) return true;
  if (x.exponent > 18) return false;
  const int shift = x.exponent - static_cast<int>(digits_);
  std::uint64_t magnitude;
  if (shift >= 0) {
    magnitude = x.coefficient * ten_to[shift];
  } else {
    const std::uint64_t unit = ten_to[-shift];
    magnitude = (x.coefficient + unit / 2) / unit;
  }
  out = x.negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

Number Arithmetic::int_part(const Number& a) const {
  const Number x = normal_form(a, digits_);
  const int d = static_cast<int>(digits_);
  if (x.coefficient == 0 || x.exponent >= d) return x;
  if (x.exponent <= 0) return x.negative ? from_integer(-1) : plain_zero();
  const std::uint64_t unit = ten_to[d - x.exponent];
  const std::uint64_t fraction = x.coefficient % unit;
  std::uint64_t whole = x.coefficient - fraction;
  if (x.negative && fraction != 0) whole += unit;
  Number out;
  make_number(whole, x.exponent - d, x.negative, digits_, out);
  return out;
}

Number Arithmetic::absolute(const Number& a) const {
  Number out = a;
  out.negative = false;
  return out;
}

Number Arithmetic::sign(const Number& a) const {
  if (is_zero(a)) return plain_zero();
  return from_integer(a.negative ? -1 : 1);
}

NumberError Arithmetic::square_root(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  if (x.negative) return NumberError::out_of_bounds;
  if (x.coefficient == 0) {
    out = plain_zero();
    return NumberError::none;
  }
  // sqrt(c * 10^k) with k even, c scaled so that its root has D + 1 digits;
  // the root is cut there and rounded half up from the extra digit.
  const int d = static_cast<int>(digits_);
  int scale = x.exponent - d;
  Wide radicand = x.coefficient;
  unsigned widen = digits_ + 2;
  if ((scale - static_cast<int>(widen)) % 2 != 0) ++widen;
  radicand *= wide_ten_to(widen);
  scale -= static_cast<int>(widen);
  Wide root = static_cast<Wide>(std::sqrt(static_cast<long double>(radicand)));
  while (root * root > radicand) --root;
  while ((root + 1) * (root + 1) <= radicand) ++root;
  return make_number(root, scale / 2, false, digits_, out);
}

NumberError Arithmetic::logarithm(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  if (x.negative || x.coefficient == 0) return NumberError::out_of_bounds;
  return from_long_double(std::log(to_long_double(x, digits_)), digits_, out);
}

NumberError Arithmetic::exponential(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  const long double value = to_long_double(x, digits_);
  // e^146 is past the largest value; e^-150 far below the smallest.
  if (value > 146) return NumberError::out_of_bounds;
  if (value < -150) {
    out = plain_zero();
    return NumberError::none;
  }
  const NumberError error = from_long_double(std::exp(value), digits_, out);
  return error == NumberError::numeric_overflow ? NumberError::out_of_bounds : error;
}

// The trigonometric functions refuse an argument whose whole part takes all
// D digits: nothing of its fraction, and so of its angle, is left.
namespace {
bool beyond_angles(const Number& x, unsigned digits) {
  return x.coefficient != 0 && x.exponent > static_cast<int>(digits);
}
}  // namespace

NumberError Arithmetic::sine(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  if (beyond_angles(x, digits_)) return NumberError::out_of_bounds;
  return from_long_double(interpreters_sine(to_long_double(x, digits_), digits_), digits_, out);
}

// COS(x) is SIN(x + pi/2), the sum in D digits: COS(1.5707963) is
// SIN(3.1415926), 5.358E-08, twice the true cosine.
NumberError Arithmetic::cosine(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  if (beyond_angles(x, digits_)) return NumberError::out_of_bounds;
  Number quarter;
  std::size_t used = 0;
  parse(angle_constants(digits_).quarter_turn, used, quarter);
  Number shifted;
  const NumberError error = add(x, quarter, shifted);
  if (error != NumberError::none) return error;
  return from_long_double(interpreters_sine(to_long_double(shifted, digits_), digits_), digits_,
                          out);
}

NumberError Arithmetic::arctangent(const Number& a, Number& out) const {
  const Number x = normal_form(a, digits_);
  return from_long_double(std::atan(to_long_double(x, digits_)), digits_, out);
}

NumberError Arithmetic::power(const Number& a, const Number& b, Number& out) const {
  const Number base = normal_form(a, digits_);
  const Number exponent = normal_form(b, digits_);
  if (base.coefficient == 0) {
    if (exponent.coefficient == 0) return NumberError::indefinite_value;
    out = plain_zero();
    return NumberError::none;
  }
  long long count = 0;
  const bool whole = !exponent.negative && is_integer(exponent) && truncate(exponent, count);
  // Whole exponents up to this many are exact products; larger ones go
  // through the logarithm like every other exponent.
  constexpr long long longest_product = 32;
  if (whole && count <= longest_product) {
    Number result = from_integer(1);
    for (long long k = 0; k < count; ++k) {
      const NumberError error = multiply(result, base, result);
      if (error != NumberError::none) return error;
    }
    out = result;
    return NumberError::none;
  }
  if (base.negative && !whole) return NumberError::out_of_bounds;
  Number logarithm_of_base;
  NumberError error = logarithm(absolute(base), logarithm_of_base);
  if (error != NumberError::none) return error;
  Number product;
  error = multiply(exponent, logarithm_of_base, product);
  if (error != NumberError::none) return error;
  error = exponential(product, out);
  if (error == NumberError::out_of_bounds) return NumberError::numeric_overflow;
  if (base.negative && count % 2 != 0) out = negate(out);
  return error;
}

NumberError Arithmetic::parse(std::string_view text, std::size_t& used, Number& out) const {
  used = 0;
  out = plain_zero();
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The first D + 1 significant digits; a half-up rounding needs no more.
  std::uint64_t kept = 0;
  unsigned kept_count = 0;
  bool any_digit = false;
  bool significant = false;
  bool point = false;
  int power = 0;  // of 0.d1d2... once the exponent is added
  auto take = [&](char c) {
    if (kept_count <= digits_) {
      kept = kept * 10 + static_cast<std::uint64_t>(c - '0');
      ++kept_count;
    }
  };
  for (; i < text.size() && is_digit(text[i]); ++i) {
    any_digit = true;
    significant = significant || text[i] != '0';
    if (significant) take(text[i]), ++power;
  }
  if (i < text.size() && text[i] == '.') {
    point = true;
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      any_digit = true;
      significant = significant || text[i] != '0';
      if (significant) take(text[i]);
      else --power;
    }
  }
  if (!any_digit) return NumberError::syntax;

  bool has_exponent = false;
  if (i < text.size() && text[i] == 'E') {
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent_negative = text[j++] == '-';
    if (j < text.size() && is_digit(text[j])) {
      int exponent = 0;
      for (; j < text.size() && is_digit(text[j]); ++j)
        exponent = std::min(exponent * 10 + (text[j] - '0'), exponent_clamp);
      power += exponent_negative ? -exponent : exponent;
      has_exponent = true;
      i = j;
    }
  }
  used = i;

  if (!significant) {
    if (!has_exponent) return NumberError::none;
    // All zeros with an exponent: after a point, a zero that keeps its
    // place (0.000E5 prints 00); without one, no number.
    if (!point) return NumberError::syntax;
    if (power > highest_power || power < lowest_literal_power) return NumberError::syntax;
    out = Number{0, static_cast<std::int16_t>(power), negative, true};
    return NumberError::none;
  }
  if (kept_count > digits_) {
    const bool up = kept % 10 >= 5;
    kept = kept / 10 + (up ? 1 : 0);
    if (kept == ten_to[digits_]) {
      kept /= 10;
      ++power;
    }
  } else {
    kept *= ten_to[digits_ - kept_count];
  }
  if (power > highest_power || power < lowest_literal_power) return NumberError::syntax;
  if (power < lowest_power) return NumberError::none;  // read as zero
  out = Number{kept, static_cast<std::int16_t>(power), negative, false};
  return NumberError::none;
}

void Arithmetic::to_bytes(const Number& a, NumberBytes& out) const {
  const Number x = normal_form(a, digits_);
  out.fill(0);
  const std::size_t size = number_size(digits_);
  if (x.coefficient == 0) {
    out[0] = first_number_byte;
    return;
  }
  std::uint64_t coefficient = x.coefficient;
  for (unsigned k = digits_; k-- > 0;) {
    const auto digit = static_cast<unsigned char>(coefficient % 10);
    coefficient /= 10;
    out[k / 2] |= static_cast<unsigned char>(k % 2 == 0 ? digit << 4 : digit);
  }
  auto exponent = static_cast<unsigned char>(x.exponent + 0x40);
  if (x.negative) exponent |= 0x80;
  out[size - 1] = exponent;
}

bool Arithmetic::from_bytes(std::span<const unsigned char> bytes, Number& out) const {
  out = plain_zero();
  if (bytes.size() != number_size(digits_) || !canonical_number(bytes)) return false;
  const unsigned char exponent = bytes.back();
  if ((exponent & 0x7F) == 0) return true;
  std::uint64_t coefficient = 0;
  for (unsigned k = 0; k < digits_; ++k)
    coefficient = coefficient * 10 + (k % 2 == 0 ? bytes[k / 2] >> 4 : bytes[k / 2] & 0x0F);
  out = Number{coefficient, static_cast<std::int16_t>((exponent & 0x7F) - 0x40),
               (exponent & 0x80) != 0, false};
  return true;
}

Random::Random() : state_(0x2545F4914F6CDD1DULL) {}

NumberError Random::next(const Arithmetic& arithmetic, const Number& argument, Number& out) {
  const Number one = arithmetic.from_integer(1);
  if (arithmetic.compare(argument, one) >= 0) return NumberError::out_of_bounds;
  if (arithmetic.is_negative(argument)) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    state_ ^= static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15ULL;
  } else if (!arithmetic.is_zero(argument)) {
    // The same seed, the same sequence after it.
    state_ = argument.coefficient * 0x9E3779B97F4A7C15ULL +
             static_cast<std::uint64_t>(argument.exponent + highest_power);
  }
  if (state_ == 0) state_ = 1;
  // xorshift64*: a full period and no cost worth naming.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  const std::uint64_t bits = state_ * 0x2545F4914F6CDD1DULL;
  const std::uint64_t digits = (bits >> 11) % ten_to[arithmetic.digits()];
  make_number(digits, -static_cast<int>(arithmetic.digits()), false, arithmetic.digits(), out);
  return NumberError::none;
}

}  // namespace basic
