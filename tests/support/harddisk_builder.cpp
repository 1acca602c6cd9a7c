/*
 * Assembles hard-disk images in memory for the tests. The constructor fills whole tracks with zero
 * bytes. Each writer works out a byte offset and passes its bytes to at, which bounds-checks them
 * and overwrites in place. Writers return the image so calls chain, and a later write replaces an
 * earlier one at the same bytes.
 */
#include "tests/support/harddisk_builder.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/bytes.h"

namespace kel_test {
namespace {

// Odd sectors move by half a track and even ones stay put: 1 goes to 9, 9 wraps to 17 % 16 = 1,
// and 2 stays 2. The mapping over 0–15 is therefore its own inverse.
std::size_t skew(std::size_t s) { return s % 2 ? (s + 8) % 16 : s; }

}  // namespace

HdImage::HdImage(std::size_t tracks) : bytes(tracks * hd_track, '\0') {}

std::size_t HdImage::skewed_offset(std::size_t track, std::size_t logical) {
  return track * hd_track + skew(logical) * hd_sector;
}

HdImage& HdImage::logical_sector(std::size_t track, std::size_t logical,
                                 std::string_view contents) {
  return at(skewed_offset(track, logical), contents.substr(0, hd_sector));
}

HdImage& HdImage::physical_sector(std::size_t track, std::size_t physical,
                                  std::string_view contents) {
  return at(track * hd_track + physical * hd_sector, contents.substr(0, hd_sector));
}

HdImage& HdImage::dir_entry(std::size_t index, std::string_view name, int filesize,
                            int factor, int first_group, unsigned char in_use,
                            unsigned char after_name) {
  std::string record(32, '\0');
  record[0] = static_cast<char>(in_use);
  // A name longer than 14 bytes is cut, so it keeps to bytes 3–16 and leaves byte 17 for
  // after_name.
  record.replace(3, std::min<std::size_t>(name.size(), 14), name.substr(0, 14));
  record[17] = static_cast<char>(after_name);
  put_le16(record, 18, filesize);
  record[22] = static_cast<char>(factor);
  put_le16(record, 24, first_group);
  return at(hd_directory_start + 32 * index, record);
}

HdImage& HdImage::dib(std::size_t group, const std::vector<std::uint16_t>& groups) {
  std::string table;
  for (auto g : groups) table += le16(g);
  return at(group * hd_track, table);
}

HdImage& HdImage::at(std::size_t offset, std::string_view data) {
  // A write past the end throws instead of growing the image, so the size stays at tracks × 8,192
  // bytes.
  if (offset + data.size() > bytes.size()) throw std::out_of_range("beyond the image");
  bytes.replace(offset, data.size(), data);
  return *this;
}

}  // namespace kel_test
