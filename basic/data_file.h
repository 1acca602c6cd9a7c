// A North Star BASIC data file (DOS type 3), as WRITE # lays it out and READ #
// reads it: no header and no mark of the interpreter's precision, items back
// to back from byte 0 across block boundaries, an end mark after each WRITE.
// An item is told by its first byte:
//   01        the end mark; a sequential READ stops there
//   03 n      a string of n bytes (0 to 255)
//   02 hi lo  a string of hi*256+lo bytes; written from 256 bytes on only
//   10-FF     a number: D/2 bytes of packed BCD mantissa 0.d1d2...dD, high
//             nibble first, then the exponent byte: bit 7 the sign, bits 0-6
//             the power of ten plus 0x40
// Every other first byte is no item: READ fails there with a TYPE ERROR.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "basic/program.h"

namespace basic {

// D, the interpreter's digits: 8 in the usual version, 10, 12 or 14 in the
// larger ones. A number takes D/2 + 1 bytes.
inline constexpr unsigned default_digits = 8;
inline constexpr unsigned most_digits = 14;
bool valid_digits(unsigned digits);
constexpr std::size_t number_size(unsigned digits) { return digits / 2 + 1; }
using NumberBytes = std::array<unsigned char, number_size(most_digits)>;

inline constexpr unsigned char long_string_mark = 0x02;
inline constexpr unsigned char short_string_mark = 0x03;
inline constexpr unsigned char first_number_byte = 0x10;
inline constexpr std::size_t longest_short_string = 255;
inline constexpr std::size_t longest_string = 65'535;

// No data file is larger than the largest file a floppy holds.
inline constexpr std::size_t largest_data_file = largest_program;
// The interpreter's files are whole blocks of this size; a blank disk holds
// spaces, and so does every byte of a file that was never written.
inline constexpr std::size_t data_block = 512;
inline constexpr unsigned char never_written = ' ';

// A number item that the interpreter never writes is kept as raw bytes, and
// so is a string in the long form under 256 bytes, so that both come back
// unchanged: an exponent byte 00 with digits other than those of zero (what
// a literal at exponent -64 leaves), a signed zero (80) or a nibble A-F.
enum class ItemKind { number, string, raw };

struct Item {
  ItemKind kind = ItemKind::raw;
  std::span<const unsigned char> bytes;  // the whole item as the file holds it
  std::span<const unsigned char> text;   // a string's own bytes
};

enum class DataEnd {
  in_progress,
  end_mark,
  bad_byte,      // a byte that starts no item
  past_the_end,  // an item that runs past the end of the data
  no_end_mark,   // the data end where an item or the end mark should start
};

// Walks the items of `data` from its start up to the first end mark.
class ItemWalk {
 public:
  ItemWalk(std::span<const unsigned char> data, unsigned digits) : data_(data), digits_(digits) {}

  // The next item; false once the walk has ended (see end()).
  bool next(Item& item);
  DataEnd end() const { return end_; }
  // Where the item being read starts: the end mark's or the damage's offset
  // once the walk has ended.
  std::size_t offset() const { return offset_; }
  std::size_t data_size() const { return data_.size(); }
  // The first byte at offset(), and the length an item there would need.
  unsigned char first_byte() const { return offset_ < data_.size() ? data_[offset_] : 0; }
  std::size_t needed() const { return needed_; }

 private:
  bool take(Item& item, ItemKind kind, std::size_t header, std::size_t length);

  std::span<const unsigned char> data_;
  unsigned digits_;
  std::size_t offset_ = 0;
  std::size_t needed_ = 0;
  DataEnd end_ = DataEnd::in_progress;
};

// What a walk that ended at damage found there, such as "a byte of 0x05,
// which starts no item"; `whole` names what the walk covered ("data",
// "slot").
using DataDamageText = std::array<char, 112>;
void describe_damage(const ItemWalk& walk, const char* whole, DataDamageText& text);

// Whether the N bytes of a number item are ones the interpreter writes.
bool canonical_number(std::span<const unsigned char> number);

// Room for the longest number text: a sign, "0.0000" and 14 digits, or a
// sign, 14 digits, a point and an exponent such as "E-64".
using NumberText = std::array<char, 32>;

// The shortest exact decimal that reads back to the canonical number's
// bytes. From 0.00001 up to below 10^D in plain decimal (12345678, 0.001),
// in exponent form otherwise (1E+20, -2.5E-07). Returns its length.
std::size_t format_number(std::span<const unsigned char> number, NumberText& text);

enum class NumberFault {
  none,
  syntax,     // not a decimal the interpreter reads
  too_large,  // 1E+63 or more once rounded
  too_small,  // below 1E-65, and not zero
};

struct Encoded {
  NumberFault fault = NumberFault::none;
  bool rounded = false;  // digits beyond D changed the value
  // From 1E-65 up to below 1E-64: the digits kept with the exponent byte 00,
  // which the interpreter takes for zero.
  bool kept_as_zero = false;
};

// A decimal as the interpreter reads a literal: an optional sign, digits
// with an optional point (".5", "5."), an optional exponent ("E-64", "e+8").
// More than D digits are rounded half up, with the carry ("99999999.5" is
// 1E+08 with D = 8); zero of any sign is 10 00 ... 00; from 1E-65 to below
// 1E-64 the digits are kept with the exponent byte 00. Writes
// number_size(digits) bytes.
Encoded encode_number(std::string_view text, unsigned digits, NumberBytes& number);

// A data file put together item by item, at the place each row goes: the
// bytes never written are spaces, as on a blank disk.
class DataBuilder {
 public:
  DataBuilder();
  void move_to(std::size_t at) { at_ = at; }
  std::size_t at() const { return at_; }

  // Each false where the file would grow past largest_data_file.
  bool put(std::span<const unsigned char> bytes);
  bool put_end_mark();
  // What was put from `start` on.
  std::span<const unsigned char> written(std::size_t start) const {
    return {bytes_.data() + start, at_ - start};
  }
  // A string, byte by byte: its length decides its form once it is known.
  bool begin_string();
  bool put_string_byte(unsigned char byte);
  // False for a string of more than longest_string bytes.
  bool end_string();

  // The file in whole blocks of data_block bytes, at least one block and
  // at least `least` bytes (at most largest_data_file).
  std::span<const unsigned char> file(std::size_t least);

 private:
  std::array<unsigned char, largest_data_file> bytes_{};
  std::size_t at_ = 0;
  std::size_t used_ = 0;  // the end of the furthest item
  std::size_t string_start_ = 0;
};

}  // namespace basic
