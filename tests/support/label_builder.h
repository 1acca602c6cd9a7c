// Builds the 64 bytes of a hard-disk configuration label for the tests, from
// named values as stored (heads and cylinders minus one), with the mark.
#pragma once

#include <cstdint>
#include <string>

namespace kel_test {

struct LabelFields {
  std::string autoexec{};  // written from byte 2, at most 62 bytes; zero bytes follow
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint16_t total_sectors = 0;
  std::uint16_t reserved_sectors = 0;
  std::uint8_t dib_factor = 0;
  std::uint16_t directory_size = 0;
  std::uint16_t directory_address = 0;
  std::uint8_t step_delay = 0;
  std::uint8_t heads_minus_one = 0;
  std::uint16_t cylinders_minus_one = 0;
  std::uint16_t precomp_cylinder = 0;
  std::uint16_t low_current_cylinder = 0;
  std::uint16_t shipping_cylinder = 0;
};

// Bytes 0 and 1 are 0x00 0xFF; bytes 58-63 are zero. A name longer than 35
// bytes overwrites the fields after it, as a label without a zero byte in its
// name field would hold them.
std::string label_bytes(const LabelFields& fields);

}  // namespace kel_test
