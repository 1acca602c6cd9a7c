// Little-endian 16-bit fields, as both image families store them, for the
// tests that lay images out byte by byte.
#pragma once

#include <cstddef>
#include <string>

namespace kel_test {

// The two bytes of `value`, low byte first.
inline std::string le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline void put_le16(std::string& bytes, std::size_t at, int value) {
  bytes.replace(at, 2, le16(value));
}

inline int get_le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) + 256 * static_cast<unsigned char>(bytes[at + 1]);
}

}  // namespace kel_test
