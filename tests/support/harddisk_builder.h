// Builds North Star hard-disk images byte by byte for the tests, in skewed
// order: logical sector s of a track is stored at physical sector skew(s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel_test {

inline constexpr std::size_t hd_sector = 512;
inline constexpr std::size_t hd_track = 16 * hd_sector;
inline constexpr std::size_t hd_directory_start = 65'536;

class HdImage {
 public:
  // `tracks` whole tracks of zero bytes.
  explicit HdImage(std::size_t tracks);

  static std::size_t skewed_offset(std::size_t track, std::size_t logical);

  // Writes a sector's bytes (up to 512) at its place in skewed order.
  HdImage& logical_sector(std::size_t track, std::size_t logical, std::string_view contents);
  // Writes a sector's bytes at physical sector `physical` of the track.
  HdImage& physical_sector(std::size_t track, std::size_t physical, std::string_view contents);

  // Writes hard-disk directory entry `index` (32 bytes at 65,536 + 32 x index):
  // in-use byte, name (up to 14 bytes, zero-padded), size in sectors, DIB size
  // factor and first group. `after_name` is byte 17.
  HdImage& dir_entry(std::size_t index, std::string_view name, int filesize, int factor,
                     int first_group, unsigned char in_use = 1, unsigned char after_name = 0);
  // Writes the DIB of the group at `group`: its group addresses, low byte
  // first, into physical sector 0 of that track.
  HdImage& dib(std::size_t group, const std::vector<std::uint16_t>& groups);

  HdImage& at(std::size_t offset, std::string_view bytes);

  std::string bytes;
};

}  // namespace kel_test
