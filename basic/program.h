// A saved North Star BASIC program: line records back to back, then an end
// mark where the next length byte would stand. A record is its length byte
// (the whole record, itself and the CR included), the line number low byte
// first, the crunched body and a CR. Whatever follows the end mark is memory
// the interpreter happened to save with it: a saved file is whole blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace basic {

inline constexpr unsigned char end_mark = 0x01;
inline constexpr unsigned char line_end = 0x0D;
// In a body: a line number follows, low byte first (GOTO's operand).
inline constexpr unsigned char line_number_mark = 0x9A;

namespace record_field {
inline constexpr std::size_t length = 0;
inline constexpr std::size_t number = 1;
inline constexpr std::size_t body = 3;
}  // namespace record_field

inline constexpr std::size_t shortest_record = 4;  // a line with an empty body
inline constexpr std::size_t longest_record = 255;
inline constexpr std::size_t longest_body = longest_record - shortest_record;
inline constexpr unsigned highest_line_number = 65'535;

// No program is larger than the largest file a floppy holds: 700 blocks of
// 512 bytes.
inline constexpr std::size_t largest_program = 700 * 512;
using ProgramBuffer = std::array<unsigned char, largest_program>;

struct Line {
  unsigned number = 0;
  std::span<const unsigned char> body;
};

// How a walk through the records ended: at the end mark, or at damage.
enum class WalkEnd {
  in_progress,
  end_mark,
  length_below_4,     // a length byte (not the end mark) below 4
  past_the_end,       // a record that reaches past the end of the data
  no_cr,              // a record whose last byte is not a CR
  no_end_mark,        // the data end where a length byte should stand
};

// Walks the records of `data` by their length bytes, for 0x0D and 0x01 also
// stand inside line numbers and operands.
class RecordWalk {
 public:
  explicit RecordWalk(std::span<const unsigned char> data) : data_(data) {}

  // The next line; false once the walk has ended (see end()).
  bool next(Line& line);
  WalkEnd end() const { return end_; }
  // Where the record being read starts: the end mark's or the damage's offset
  // once the walk has ended.
  std::size_t offset() const { return offset_; }
  // The length byte found at offset(), for the damage messages.
  unsigned length_byte() const;
  std::size_t data_size() const { return data_.size(); }
  // The line number of the record at offset(), which holds one.
  unsigned damaged_line_number() const;

 private:
  std::span<const unsigned char> data_;
  std::size_t offset_ = 0;
  WalkEnd end_ = WalkEnd::in_progress;
};

// Whether a walk that ended at damage ended where the data end: what a file
// cut short shows, rather than bytes that are wrong.
bool ran_out_of_data(const RecordWalk& walk);

// What a walk that ended at damage found there, such as "a length byte of
// 2, below 4", for the lister's message.
using DamageText = std::array<char, 96>;
void describe_damage(const RecordWalk& walk, DamageText& text);

// Lays one record into `out` at `at`: the caller has checked that the body
// is at most longest_body bytes and that the record fits. Returns its length.
std::size_t put_record(unsigned number, std::span<const unsigned char> body,
                       std::span<unsigned char> out, std::size_t at);

}  // namespace basic
