#include "basic/number_format.h"

#include <algorithm>
#include <array>

namespace basic {
namespace {

// The digits of a value as it is held, leading zeros of an odd value
// included: digit(k) is d_k of 0.d1d2...dD x 10^power, 0 outside 1..D.
class DigitView {
 public:
  DigitView(const Number& a, unsigned digits) : power_(a.exponent), count_(digits) {
    std::uint64_t coefficient = a.coefficient;
    for (unsigned k = digits; k > 0; --k) {
      digits_[k] = static_cast<char>(coefficient % 10);
      coefficient /= 10;
    }
    last_ = 0;
    for (unsigned k = 1; k <= digits; ++k)
      if (digits_[k] != 0) last_ = static_cast<int>(k);
  }
  int digit(int k) const {
    return k >= 1 && k <= static_cast<int>(count_) ? digits_[static_cast<unsigned>(k)] : 0;
  }
  // Whether any digit after position k is not 0.
  bool any_after(int k) const { return last_ > k; }
  int power() const { return power_; }
  int last() const { return last_; }  // the last digit that is not 0; 0 for none

 private:
  std::array<char, most_digits + 1> digits_{};
  int power_;
  unsigned count_;
  int last_;
};

class Text {
 public:
  explicit Text(char* out) : out_(out) {}
  void put(char c) { out_[length_++] = c; }
  void put_digit(int digit) { put(static_cast<char>('0' + digit)); }
  void put_exponent(int exponent) {
    put('E');
    put(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    put_digit(magnitude / 10);
    put_digit(magnitude % 10);
  }
  std::size_t length() const { return length_; }

 private:
  char* out_;
  std::size_t length_ = 0;
};

// Free format: a space, the minus of a negative value, the digits: fixed
// when they fit in D places (at most D digits before the point, or at most
// D after it), E form otherwise.
std::size_t write_free(const Arithmetic& arithmetic, const Number& a, char* out) {
  Text text(out);
  if (arithmetic.is_zero(a)) {
    text.put(' ');
    text.put('0');
    return text.length();
  }
  const DigitView view(a, arithmetic.digits());
  const int d = static_cast<int>(arithmetic.digits());
  const int power = view.power();
  const int last = view.last();
  text.put(' ');
  if (a.negative) text.put('-');
  const bool fixed = (power > 0 && power <= d) || (power <= 0 && last - power <= d);
  if (!fixed) {
    text.put_digit(view.digit(1));
    if (last > 1) text.put('.');
    for (int k = 2; k <= last; ++k) text.put_digit(view.digit(k));
    text.put_exponent(power - 1);
  } else if (power > 0) {
    for (int k = 1; k <= power; ++k) text.put_digit(view.digit(k));
    if (last > power) text.put('.');
    for (int k = power + 1; k <= last; ++k) text.put_digit(view.digit(k));
  } else if (last == 0) {
    // A zero that kept an exponent of 0 or less (0.0E1).
    text.put('0');
    text.put('.');
  } else {
    text.put('.');
    for (int k = power; k < 0; ++k) text.put('0');
    for (int k = 1; k <= last; ++k) text.put_digit(view.digit(k));
  }
  return text.length();
}

// Room for the integer digits of the largest value, a carry, and as many
// decimals as the widest format holds.
constexpr std::size_t most_format_digits = 70 + longest_number_text;
using DigitRow = std::array<char, most_format_digits>;

// Digits of a value at the places from 10^(first-1) down to 10^(first-count),
// rounded at the last as the interpreter rounds a format: a half goes up
// towards plus infinity (.125 -> .13, -.125 -> -.12). Returns whether the
// carry went past the first place (the row then starts with 1 and holds
// count + 1 digits).
bool rounded_digits(const DigitView& view, bool negative, int first, int count, DigitRow& row) {
  // The place 10^e is the view's digit power - e.
  for (int j = 0; j < count; ++j)
    row[static_cast<std::size_t>(j)] = static_cast<char>(view.digit(view.power() - (first - 1 - j)));
  const int next = view.power() - (first - 1 - count);
  const int beyond = view.digit(next);
  const bool up = negative ? beyond > 5 || (beyond == 5 && view.any_after(next)) : beyond >= 5;
  if (!up) return false;
  for (int j = count - 1; j >= 0; --j) {
    char& digit = row[static_cast<std::size_t>(j)];
    if (digit < 9) {
      ++digit;
      return false;
    }
    digit = 0;
  }
  std::copy_backward(row.begin(), row.begin() + count, row.begin() + count + 1);
  row[0] = 1;
  return true;
}

bool all_zero(const DigitRow& row, int from, int to) {
  return std::all_of(row.begin() + from, row.begin() + to, [](char digit) { return digit == 0; });
}

void put_prefix(Text& text, const PrintFormat& format, bool negative) {
  if (format.dollar) text.put('$');
  if (negative) text.put('-');
}

// I and F: the integer digits with commas if asked, then the point and
// the decimals for F.
std::size_t write_fixed(const Arithmetic& arithmetic, const PrintFormat& format, const Number& a,
                        char* out) {
  const DigitView view(a, arithmetic.digits());
  const int decimals = format.type == 'F' ? static_cast<int>(format.decimals) : 0;
  const int whole = std::max(view.power(), 0);
  DigitRow row{};
  const bool carried = a.coefficient != 0 &&
                       rounded_digits(view, a.negative, whole, whole + decimals, row);
  const int integer_digits = whole + (carried ? 1 : 0);
  const int total = integer_digits + decimals;
  const bool negative = a.negative && !all_zero(row, 0, total);

  int start = 0;
  while (start < integer_digits && row[static_cast<std::size_t>(start)] == 0) ++start;
  int kept_decimals = decimals;
  if (format.blank_zeros)
    while (kept_decimals > 0 && row[static_cast<std::size_t>(integer_digits + kept_decimals - 1)] == 0)
      --kept_decimals;

  Text text(out);
  put_prefix(text, format, negative);
  // No 0 before the point, except where nothing else would show: F0
  // (0.) and a zero whose decimals Z has blanked (0.  ).
  const bool lone_zero = start == integer_digits && (format.type == 'I' || kept_decimals == 0);
  if (lone_zero) text.put('0');
  for (int j = start; j < integer_digits; ++j) {
    const int left = integer_digits - j;
    text.put_digit(row[static_cast<std::size_t>(j)]);
    if (format.commas && left > 1 && (left - 1) % 3 == 0) text.put(',');
  }
  if (format.type == 'F') {
    text.put('.');
    for (int j = 0; j < decimals; ++j) {
      if (j < kept_decimals) text.put_digit(row[static_cast<std::size_t>(integer_digits + j)]);
      else text.put(' ');
    }
  }
  return text.length();
}

// E: one digit, the point and m decimals, the exponent; zero has no digit
// before the point (.00E+00). The field is laid out for that whole text, but
// E0 prints no point (5E+00 where 5.E+00 was reckoned) and Z drops the
// trailing zeros of the decimals, and the point with the last of them, so
// the number ends short of the field's right edge. Returns the length
// reckoned; `printed` gets what was written.
std::size_t write_exponent(const Arithmetic& arithmetic, const PrintFormat& format,
                           const Number& a, char* out, std::size_t& printed) {
  const int decimals = static_cast<int>(format.decimals);
  DigitRow row{};
  int exponent = 0;
  bool negative = false;
  const bool zero = a.coefficient == 0;
  if (!zero) {
    const DigitView view(a, arithmetic.digits());
    exponent = view.power() - 1;
    if (rounded_digits(view, a.negative, view.power(), decimals + 1, row)) ++exponent;
    negative = a.negative;
  }
  int kept_decimals = decimals;
  if (format.blank_zeros)
    while (kept_decimals > 0 && row[static_cast<std::size_t>(kept_decimals)] == 0) --kept_decimals;
  // A zero's digit before the point shows only where the decimals do not.
  const bool lead_digit = !zero || decimals == 0 || format.blank_zeros;

  Text text(out);
  put_prefix(text, format, negative);
  if (lead_digit) text.put_digit(row[0]);
  if (kept_decimals > 0) {
    text.put('.');
    for (int j = 1; j <= kept_decimals; ++j) text.put_digit(row[static_cast<std::size_t>(j)]);
  }
  text.put_exponent(exponent);
  printed = text.length();
  const std::size_t dropped = static_cast<std::size_t>(decimals - kept_decimals) +
                              (kept_decimals == 0 ? 1 : 0);
  return printed + dropped;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A width or a count of decimals: at most three digits are read as one,
// and a larger number than a line holds is refused later.
unsigned read_count(std::string_view text, std::size_t& i) {
  unsigned value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    value = std::min(value * 10 + static_cast<unsigned>(text[i] - '0'), 1000u);
  return value;
}

}  // namespace

std::size_t format_free(const Arithmetic& arithmetic, const Number& a, char* out) {
  return write_free(arithmetic, a, out);
}

std::size_t format_string(const Arithmetic& arithmetic, const Number& a, char* out) {
  return write_free(arithmetic, a, out);
}

NumberError parse_format(std::string_view text, std::size_t& used, PrintFormat& format) {
  format = PrintFormat{};
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') format.keep = true;
    else if (c == 'C') format.commas = true;
    else if (c == '$') format.dollar = true;
    else if (c == 'Z') format.blank_zeros = true;
    else break;
  }
  const std::size_t width_start = i;
  format.width = read_count(text, i);
  const bool has_width = i > width_start;
  const bool has_type = i < text.size() && (text[i] == 'I' || text[i] == 'F' || text[i] == 'E');
  if (has_type) format.type = text[i++];
  used = i;
  if (!has_type) return has_width ? NumberError::format : NumberError::none;
  if (!has_width) return NumberError::syntax;
  if (format.type != 'I') format.decimals = read_count(text, i);
  used = i;
  return NumberError::none;
}

NumberError format_number(const Arithmetic& arithmetic, const PrintFormat& format,
                          const Number& given, char* out, std::size_t& length) {
  length = 0;
  if (format.type == 0) {
    length = write_free(arithmetic, given, out);
    return NumberError::none;
  }
  // The text is at least as wide as the decimals; wider than a line it
  // can never fit.
  if (format.width >= longest_number_text || format.decimals >= format.width)
    return NumberError::format;
  // A format sees the value itself: an odd value's leading zeros go (1 times
  // it is its normal form).
  Number a;
  if (arithmetic.multiply(given, arithmetic.from_integer(1), a) != NumberError::none)
    return NumberError::format;
  if (format.type == 'I' && !arithmetic.is_integer(a)) return NumberError::format;

  std::array<char, 2 * longest_number_text> text{};
  std::size_t printed = 0;
  const std::size_t reckoned =
      format.type == 'E' ? write_exponent(arithmetic, format, a, text.data(), printed)
                         : (printed = write_fixed(arithmetic, format, a, text.data()));
  if (reckoned > format.width) return NumberError::format;
  const std::size_t pad = format.width - reckoned;
  std::fill(out, out + pad, ' ');
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(printed), out + pad);
  length = pad + printed;
  return NumberError::none;
}

}  // namespace basic
