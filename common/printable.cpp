#include "common/printable.h"

#include <cstdio>

namespace kel {

std::size_t escape_bytes(std::string_view bytes, char* out, std::size_t out_size) {
  if (out_size == 0) return 0;
  std::size_t used = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t width = plain_byte(byte) ? 1 : 4;
    if (used + width >= out_size) break;
    if (width == 1)
      out[used] = c;
    else
      std::snprintf(out + used, 5, "\\x%02x", byte);
    used += width;
  }
  out[used] = '\0';
  return used;
}

}  // namespace kel
