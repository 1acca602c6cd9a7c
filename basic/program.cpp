/*
 * Reads and writes the records of a saved program. RecordWalk steps through the data by each
 * record's length byte, hands back each line's number and body, and stops at the end mark or at
 * the first damage, keeping its offset there. ran_out_of_data and describe_damage explain a stop
 * after the walk. put_record lays out a record in the same layout the walk reads.
 */
#include "basic/program.h"

#include <algorithm>
#include <cstdio>

namespace basic {

bool RecordWalk::next(Line& line) {
  // An ended walk stays ended, so offset() keeps pointing at the end mark or the damage.
  if (end_ != WalkEnd::in_progress) return false;
  const std::size_t left = data_.size() - offset_;
  if (left == 0) {
    end_ = WalkEnd::no_end_mark;
    return false;
  }
  const std::size_t length = data_[offset_ + record_field::length];
  // The end mark is tested first: its value, 1, is below 4 and would otherwise count as damage.
  if (length == end_mark) end_ = WalkEnd::end_mark;
  else if (length < shortest_record) end_ = WalkEnd::length_below_4;
  else if (length > left) end_ = WalkEnd::past_the_end;
  else if (data_[offset_ + length - 1] != line_end) end_ = WalkEnd::no_cr;
  if (end_ != WalkEnd::in_progress) return false;

  const auto record = data_.subspan(offset_, length);
  line.number = record[record_field::number] + 256u * record[record_field::number + 1];
  line.body = record.subspan(record_field::body, length - shortest_record);
  // The offset moves only past a good record.
  offset_ += length;
  return true;
}

unsigned RecordWalk::length_byte() const {
  return offset_ < data_.size() ? data_[offset_] : 0;
}

unsigned RecordWalk::damaged_line_number() const {
  // With fewer than 4 bytes left there is no whole number to read, so 0 is returned.
  if (data_.size() - offset_ < shortest_record) return 0;
  return data_[offset_ + record_field::number] + 256u * data_[offset_ + record_field::number + 1];
}

bool ran_out_of_data(const RecordWalk& walk) {
  return walk.end() == WalkEnd::past_the_end || walk.end() == WalkEnd::no_end_mark;
}

void describe_damage(const RecordWalk& walk, DamageText& text) {
  const unsigned length = walk.length_byte();
  switch (walk.end()) {
    case WalkEnd::in_progress:
    case WalkEnd::end_mark:
      std::snprintf(text.data(), text.size(), "no damage");
      break;
    case WalkEnd::length_below_4:
      std::snprintf(text.data(), text.size(), "a length byte of %u, below 4", length);
      break;
    case WalkEnd::past_the_end:
      std::snprintf(text.data(), text.size(),
                    "a record of %u bytes, past the end of the data (%zu bytes)", length,
                    walk.data_size());
      break;
    case WalkEnd::no_cr:
      std::snprintf(text.data(), text.size(), "the record of line %u does not end in CR",
                    walk.damaged_line_number());
      break;
    case WalkEnd::no_end_mark:
      std::snprintf(text.data(), text.size(), "no end mark");
      break;
  }
}

std::size_t put_record(unsigned number, std::span<const unsigned char> body,
                       std::span<unsigned char> out, std::size_t at) {
  // An empty body gives 4, and a 251-byte body gives 255, the most a length byte holds.
  const std::size_t length = body.size() + shortest_record;
  out[at + record_field::length] = static_cast<unsigned char>(length);
  out[at + record_field::number] = static_cast<unsigned char>(number & 0xFF);
  out[at + record_field::number + 1] = static_cast<unsigned char>(number >> 8);
  std::copy(body.begin(), body.end(),
            out.begin() + static_cast<std::ptrdiff_t>(at + record_field::body));
  out[at + length - 1] = line_end;
  return length;
}

}  // namespace basic
