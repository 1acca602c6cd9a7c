/*
 * Converts between a data file's item bytes and values. ItemWalk classifies each item by its first
 * byte, and canonical_number keeps number bytes the interpreter would not write apart as raw.
 * encode_number parses a literal through read_decimal and round_digits, then packs BCD nibbles and
 * an exponent byte; format_number turns canonical bytes back into the shortest decimal.
 * DataBuilder lays items into a buffer pre-filled with spaces, at whatever offset move_to sets. A
 * string is begun with a three-byte long-form header and moved to the two-byte short form at
 * end_string once its length is known.
 */
#include "basic/data_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace basic {
namespace {

// The exponent byte holds the power plus exponent_bias in bits 0-6 and the sign in bit 7, so
// powers -63 to 63 give 0x01 to 0x7F.
constexpr unsigned char negative_bit = 0x80;
constexpr int exponent_bias = 0x40;
constexpr int highest_power = 63;
constexpr int lowest_power = -63;
constexpr int underflow_power = -64;  // the digits kept, the exponent byte 00
// An exponent typed with more digits than this is far past either limit.
constexpr long exponent_clamp = 100'000;
// Plain decimal down to 0.00001, that is a power of -4.
constexpr int lowest_plain_power = -4;

// Digit k sits in byte k / 2, the high nibble first; k = 3, for example, is the low nibble of byte
// 1.
unsigned nibble(std::span<const unsigned char> number, std::size_t k) {
  const unsigned char byte = number[k / 2];
  return k % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Every byte but the last, the exponent, holds two digits, so a 5-byte number (D = 8) has 8.
std::size_t mantissa_digits(std::span<const unsigned char> number) {
  return 2 * (number.size() - 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a literal, its first significant one on: the first D + 1 of
// them, whether any digit after those is not zero, and the power of ten of
// the value 0.d1d2... they stand for.
struct Digits {
  // There is room for d + 1 digits, so round_digits can see the digit just past the D it keeps.
  std::array<unsigned char, most_digits + 1> kept{};
  std::size_t count = 0;
  // Set when a non-zero digit falls past the room; it alone makes the value rounded.
  bool more = false;
  // The value is 0.d1d2... times ten to the power.
  long power = 0;
  bool negative = false;

  // Once the room is full, only whether a digit is non-zero matters.
  void add(char c, std::size_t room) {
    if (count < room) kept[count++] = static_cast<unsigned char>(c - '0');
    else if (c != '0') more = true;
  }
};

// Reads `text` into `digits`; false where it is no decimal.
bool read_decimal(std::string_view text, unsigned d, Digits& digits) {
  // The power counts each integer digit from the first significant one, and goes down by one for
  // each zero after the point that comes before it. "123.4" gives 1234 and power 3; "0.05" gives
  // digit 5 and power -1, that is 0.5E-1; "100" gives 1 0 0 and power 3.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits.negative = text[i++] == '-';
  bool any = false;
  bool significant = false;
  for (; i < text.size() && is_digit(text[i]); ++i, any = true) {
    significant = significant || text[i] != '0';
    if (significant) digits.add(text[i], d + 1), ++digits.power;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i, any = true) {
      significant = significant || text[i] != '0';
      if (significant) digits.add(text[i], d + 1);
      else --digits.power;
    }
  }
  // At least one digit must stand before the exponent, so "." and "E5" are refused.
  if (!any) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An exponent marker with nothing after it, as in "1E" or "1E+", is refused.
    if (i == text.size()) return false;
    long exponent = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), exponent_clamp);
    digits.power += negative ? -exponent : exponent;
  }
  // A literal of zeros alone keeps no digits, and callers read a count of 0 as zero of either
  // sign.
  if (!significant) digits.count = 0;
  // Any character left over makes the text no decimal.
  return i == text.size();
}

// Rounds the kept digits to `d`, half up, the carry moving the power.
bool round_digits(Digits& digits, unsigned d) {
  // With D = 8, "99999999.5" keeps 999999995 at power 8. Digit 8 is a 5, so the nines turn to
  // zeros, the carry runs past the first digit, and it becomes 1 at power 9: 1E+08. The result
  // tells whether the value changed.
  bool changed = digits.more;
  if (digits.count <= d) return changed;
  const bool up = digits.kept[d] >= 5;
  changed = changed || digits.kept[d] != 0;
  digits.count = d;
  if (!up) return changed;
  std::size_t k = d;
  while (k > 0 && digits.kept[k - 1] == 9) digits.kept[--k] = 0;
  if (k > 0) {
    ++digits.kept[k - 1];
  } else {
    digits.kept[0] = 1;
    ++digits.power;
  }
  return changed;
}

// The whole array is filled, whatever D is: 10 00 ... 00, the digit 1 and an exponent byte of 00.
void put_zero(NumberBytes& number) {
  std::fill(number.begin(), number.end(), 0);
  number[0] = first_number_byte;
}

// put_exponent's "E%+03d" always writes a sign and at least two digits: -7 becomes E-07, and 20
// becomes E+20.
class TextWriter {
 public:
  explicit TextWriter(NumberText& text) : text_(text) {}
  void put(char c) { text_[length_++] = c; }
  void put_digit(unsigned digit) { put(static_cast<char>('0' + digit)); }
  void put_exponent(int exponent) {
    const int n = std::snprintf(text_.data() + length_, text_.size() - length_, "E%+03d", exponent);
    length_ += static_cast<std::size_t>(n);
  }
  std::size_t length() const { return length_; }

 private:
  NumberText& text_;
  std::size_t length_ = 0;
};

}  // namespace

bool valid_digits(unsigned digits) {
  return digits == 8 || digits == 10 || digits == 12 || digits == 14;
}

// needed_ is kept even on failure, and offset_ stays at the item's start, so describe_damage can
// report both. text starts after the header, which is 0 bytes for a number.
bool ItemWalk::take(Item& item, ItemKind kind, std::size_t header, std::size_t length) {
  needed_ = header + length;
  if (needed_ > data_.size() - offset_) {
    end_ = DataEnd::past_the_end;
    return false;
  }
  item.kind = kind;
  item.bytes = data_.subspan(offset_, needed_);
  item.text = item.bytes.subspan(header);
  offset_ += needed_;
  return true;
}

// Once end_ leaves in_progress, each later call returns false at once.
bool ItemWalk::next(Item& item) {
  if (end_ != DataEnd::in_progress) return false;
  const std::size_t left = data_.size() - offset_;
  if (left == 0) {
    end_ = DataEnd::no_end_mark;
    return false;
  }
  const unsigned char first = data_[offset_];
  if (first == end_mark) {
    end_ = DataEnd::end_mark;
    return false;
  }
  if (first == short_string_mark) {
    // A mark with no room for its length is given length 0, so take reports past_the_end with
    // needed equal to the header alone.
    if (left < 2) return take(item, ItemKind::string, 2, 0);
    return take(item, ItemKind::string, 2, data_[offset_ + 1]);
  }
  if (first == long_string_mark) {
    if (left < 3) return take(item, ItemKind::string, 3, 0);
    const std::size_t length = data_[offset_ + 1] * std::size_t{256} + data_[offset_ + 2];
    // A long-form string under 256 bytes is one the interpreter does not write, so it is kept raw
    // and comes back unchanged.
    return take(item, length > longest_short_string ? ItemKind::string : ItemKind::raw, 3, length);
  }
  // Any first byte from 0x10 up starts a number of number_size(digits) bytes; it becomes a number
  // only if canonical.
  if (first >= first_number_byte) {
    const std::size_t size = number_size(digits_);
    if (!take(item, ItemKind::raw, 0, size)) return false;
    if (canonical_number(item.bytes)) item.kind = ItemKind::number;
    return true;
  }
  // First bytes 0x00 and 0x04 to 0x0F are left here.
  end_ = DataEnd::bad_byte;
  return false;
}

void describe_damage(const ItemWalk& walk, const char* whole, DataDamageText& text) {
  // The kind named in the message is judged from the first byte alone.
  const unsigned char first = walk.first_byte();
  const char* item = first >= first_number_byte ? "a number" : "a string";
  switch (walk.end()) {
    case DataEnd::in_progress:
    case DataEnd::end_mark:
      std::snprintf(text.data(), text.size(), "no damage");
      break;
    case DataEnd::bad_byte:
      std::snprintf(text.data(), text.size(), "a byte of 0x%02X, which starts no item", first);
      break;
    case DataEnd::past_the_end:
      std::snprintf(text.data(), text.size(), "%s of %zu bytes, past the end of the %s (%zu bytes)",
                    item, walk.needed(), whole, walk.data_size());
      break;
    case DataEnd::no_end_mark:
      std::snprintf(text.data(), text.size(), "no end mark");
      break;
  }
}

// Every nibble must be 0-9 and the first digit non-zero. A non-zero exponent, its sign aside, is
// then enough. Otherwise only the exact zero 10 00 ... 00 passes: a signed zero (exponent 80), or
// digits 1234 with exponent 00, are not canonical.
bool canonical_number(std::span<const unsigned char> number) {
  const std::size_t digits = mantissa_digits(number);
  for (std::size_t k = 0; k < digits; ++k)
    if (nibble(number, k) > 9) return false;
  if (nibble(number, 0) == 0) return false;
  const unsigned char exponent = number.back();
  if ((exponent & ~negative_bit) != 0) return true;
  // Only zero has the exponent byte 00, and its digits are 1 0 0 ...
  if (exponent != 0 || number[0] != first_number_byte) return false;
  return std::all_of(number.begin() + 1, number.end() - 1, [](unsigned char b) { return b == 0; });
}

// With D = 8, bytes 12 34 50 00 42 give power 2. Trailing zeros trim the digits to 12345, and the
// point goes before digit index 2, giving "12.345". Power 0 gives "0.5", power -2 gives "0.005",
// and power 10 gives "1.2345E+09".
std::size_t format_number(std::span<const unsigned char> number, NumberText& text) {
  TextWriter out(text);
  const unsigned char exponent = number.back();
  if (exponent == 0) {
    out.put('0');
    return out.length();
  }
  if ((exponent & negative_bit) != 0) out.put('-');
  const int power = (exponent & ~negative_bit) - exponent_bias;
  std::size_t count = mantissa_digits(number);
  while (count > 1 && nibble(number, count - 1) == 0) --count;
  const auto digits = static_cast<int>(count);

  // Exponent form is used above D integer digits or below 0.00001; the printed exponent is power -
  // 1 because the mantissa is shown as d.ddd rather than 0.ddd.
  if (power > static_cast<int>(mantissa_digits(number)) || power < lowest_plain_power) {
    out.put_digit(nibble(number, 0));
    if (count > 1) out.put('.');
    for (std::size_t k = 1; k < count; ++k) out.put_digit(nibble(number, k));
    out.put_exponent(power - 1);
    return out.length();
  }
  if (power <= 0) {
    out.put('0');
    out.put('.');
    for (int k = power; k < 0; ++k) out.put('0');
  }
  // Where power exceeds the digits, zeros fill the integer part: digit 1 at power 3 prints "100".
  for (int k = 0; k < std::max(digits, power); ++k) {
    if (k == power && power > 0) out.put('.');
    out.put_digit(k < digits ? nibble(number, static_cast<std::size_t>(k)) : 0);
  }
  return out.length();
}

// "-0.05" with D = 8 gives the digit 5 and power -1, packed as 50 00 00 00, with exponent 0x3F and
// the sign bit, BF.
Encoded encode_number(std::string_view text, unsigned digits, NumberBytes& number) {
  const std::size_t size = number_size(digits);
  Digits read;
  if (!read_decimal(text, digits, read)) return {NumberFault::syntax, false};
  // Zero drops any sign and is never rounded, since it kept no digits.
  if (read.count == 0) {
    put_zero(number);
    return {};
  }
  const bool rounded = round_digits(read, digits);
  // Both limits are tested after rounding, so a carry that moves the power counts.
  if (read.power > highest_power) return {NumberFault::too_large, rounded};
  if (read.power < underflow_power) return {NumberFault::too_small, rounded};
  std::fill(number.begin(), number.end(), 0);
  for (std::size_t k = 0; k < read.count; ++k)
    number[k / 2] |= static_cast<unsigned char>(k % 2 == 0 ? read.kept[k] << 4 : read.kept[k]);
  unsigned char exponent = 0;
  // Only power -64 gets here below lowest_power; its digits stay but the exponent byte is 00,
  // which kept_as_zero reports.
  if (read.power >= lowest_power) {
    exponent = static_cast<unsigned char>(read.power + exponent_bias);
    if (read.negative) exponent |= negative_bit;
  }
  number[size - 1] = exponent;
  return {NumberFault::none, rounded, read.power < lowest_power};
}

// The buffer starts as spaces, so bytes between slots read as a blank disk.
DataBuilder::DataBuilder() { bytes_.fill(never_written); }

bool DataBuilder::put(std::span<const unsigned char> bytes) {
  // The min keeps a move_to past the buffer from underflowing the subtraction; there, no room is
  // left at all.
  if (bytes.size() > bytes_.size() - std::min(at_, bytes_.size())) return false;
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
  at_ += bytes.size();
  // used_ only grows, so going back to an earlier slot does not shorten the file.
  used_ = std::max(used_, at_);
  return true;
}

bool DataBuilder::put_end_mark() {
  const unsigned char mark = end_mark;
  return put({&mark, 1});
}

// A single string_start_ is kept, so strings cannot overlap; the three header bytes are fixed up
// by end_string.
bool DataBuilder::begin_string() {
  string_start_ = at_;
  const std::array<unsigned char, 3> header{long_string_mark, 0, 0};
  return put(header);
}

bool DataBuilder::put_string_byte(unsigned char byte) { return put({&byte, 1}); }

bool DataBuilder::end_string() {
  const std::size_t length = at_ - string_start_ - 3;
  if (length > longest_string) return false;
  auto* start = bytes_.data() + string_start_;
  // The long form's length is big-endian, the high byte first.
  if (length > longest_short_string) {
    start[1] = static_cast<unsigned char>(length >> 8);
    start[2] = static_cast<unsigned char>(length & 0xFF);
    return true;
  }
  // The short form: one header byte fewer.
  std::memmove(start + 2, start + 3, length);
  start[0] = short_string_mark;
  start[1] = static_cast<unsigned char>(length);
  --at_;
  bytes_[at_] = never_written;
  if (used_ == at_ + 1) used_ = at_;
  return true;
}

std::span<const unsigned char> DataBuilder::file(std::size_t least) {
  // With used_ at 700 and least 0, the file is 1024 bytes, two blocks, capped at
  // largest_data_file.
  const std::size_t wanted = std::max({used_, least, std::size_t{1}});
  const std::size_t length = std::min((wanted + data_block - 1) / data_block * data_block,
                                      largest_data_file);
  return {bytes_.data(), length};
}

}  // namespace basic
