// The hard disk's configuration label: the first 64 bytes of sector 0. Sector
// 0 keeps its place under the skew, so the label is at byte 0 of an image in
// either sector order and is read from there without any mapping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "harddisk/hd_geometry.h"

namespace harddisk {

inline constexpr std::size_t label_size = 64;

// The label is read into a buffer twice its size whose upper half is never
// written, so a zero byte always follows the label.
inline constexpr std::size_t label_buffer_size = 2 * label_size;
using LabelBuffer = std::array<unsigned char, label_buffer_size>;

// Byte offsets of the label's fields. Every field is unsigned; 16-bit fields
// are stored low byte first.
//   0-1   mark, 0x00 0xFF in a valid label
//   2-36  auto-execute file name, ended by a zero byte when shorter than 35
//   37-38 version number, major then minor
//   39-40 total number of sectors
//   41-42 number of reserved sectors
//   43    DIB size factor
//   44-45 directory size, in sectors
//   46-47 disk address of the directory, in sectors
//   48    stepping speed delay
//   49    number of heads minus one
//   50-51 number of cylinders minus one
//   52-53 first precompensation cylinder
//   54-55 first low-current cylinder
//   56-57 safe-shipping cylinder
//   58-63 not interpreted
namespace label_field {
inline constexpr std::size_t mark = 0;
inline constexpr std::size_t autoexec = 2;
inline constexpr std::size_t version_major = 37;
inline constexpr std::size_t version_minor = 38;
inline constexpr std::size_t total_sectors = 39;
inline constexpr std::size_t reserved_sectors = 41;
inline constexpr std::size_t dib_factor = 43;
inline constexpr std::size_t directory_size = 44;
inline constexpr std::size_t directory_address = 46;
inline constexpr std::size_t step_delay = 48;
inline constexpr std::size_t heads_minus_one = 49;
inline constexpr std::size_t cylinders_minus_one = 50;
inline constexpr std::size_t precomp_cylinder = 52;
inline constexpr std::size_t low_current_cylinder = 54;
inline constexpr std::size_t shipping_cylinder = 56;
inline constexpr std::size_t spare = 58;
}  // namespace label_field

inline constexpr unsigned char label_mark_first = 0x00;
inline constexpr unsigned char label_mark_second = 0xFF;

// A name without a zero byte in its own 35 bytes runs on into the fields
// after it, but never past the end of the label.
inline constexpr std::size_t autoexec_max = label_size - label_field::autoexec;

// The head and cylinder counts reach 256 and 65,536 and the directory's byte
// offset 33,553,920, which need more than 16 bits.
static_assert(sizeof(int) >= 4);

struct HdLabel {
  std::array<char, autoexec_max> autoexec{};  // as stored, not zero-ended
  std::size_t autoexec_length = 0;
  int version_major = 0;
  int version_minor = 0;
  int total_sectors = 0;
  int reserved_sectors = 0;
  int dib_factor = 0;
  int directory_size = 0;
  int directory_address = 0;
  unsigned directory_offset = 0;  // the address in bytes, unskewed
  int step_delay = 0;
  int heads = 0;
  int cylinders = 0;
  int precomp_cylinder = 0;
  int low_current_cylinder = 0;
  int shipping_cylinder = 0;
};

namespace label_detail {
inline int le16(const LabelBuffer& nslabel, std::size_t at) {
  return nslabel[at] + 256 * nslabel[at + 1];
}
}  // namespace label_detail

inline bool has_label_mark(const LabelBuffer& nslabel) {
  return nslabel[label_field::mark] == label_mark_first &&
         nslabel[label_field::mark + 1] == label_mark_second;
}

// Decodes the label from the first 64 bytes of the buffer; nothing in it is
// checked but the mark, which has_label_mark tests.
inline HdLabel decode_label(const LabelBuffer& nslabel) {
  using label_detail::le16;
  HdLabel label;
  while (label.autoexec_length < autoexec_max &&
         nslabel[label_field::autoexec + label.autoexec_length] != 0) {
    label.autoexec[label.autoexec_length] =
        static_cast<char>(nslabel[label_field::autoexec + label.autoexec_length]);
    ++label.autoexec_length;
  }
  label.version_major = nslabel[label_field::version_major];
  label.version_minor = nslabel[label_field::version_minor];
  label.total_sectors = le16(nslabel, label_field::total_sectors);
  label.reserved_sectors = le16(nslabel, label_field::reserved_sectors);
  label.dib_factor = nslabel[label_field::dib_factor];
  label.directory_size = le16(nslabel, label_field::directory_size);
  label.directory_address = le16(nslabel, label_field::directory_address);
  label.directory_offset =
      static_cast<unsigned>(label.directory_address) * static_cast<unsigned>(sector_size);
  label.step_delay = nslabel[label_field::step_delay];
  label.heads = nslabel[label_field::heads_minus_one] + 1;
  label.cylinders = le16(nslabel, label_field::cylinders_minus_one) + 1;
  label.precomp_cylinder = le16(nslabel, label_field::precomp_cylinder);
  label.low_current_cylinder = le16(nslabel, label_field::low_current_cylinder);
  label.shipping_cylinder = le16(nslabel, label_field::shipping_cylinder);
  return label;
}

// kellabel's listing of a valid label on `out`, naming the image by
// `image_path`: one line a field, in label order, framed by blank lines.
void print_label_listing(std::FILE* out, const char* image_path, const HdLabel& label);

// Reads what the image holds of the label, from its start, into `nslabel`;
// false when that is less than the whole label. The bytes it lacks stay
// zero, which carry no mark.
bool read_label(std::FILE* image, LabelBuffer& nslabel);

// Whether the image starts with the label mark: what tells a hard-disk image
// from a floppy one.
bool starts_with_label_mark(std::FILE* image);

}  // namespace harddisk
