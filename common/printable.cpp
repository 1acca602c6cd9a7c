#include "common/printable.h"

#include <unistd.h>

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

bool is_terminal(std::FILE* out) {
  return isatty(fileno(out)) == 1;
}

void put_image_bytes(std::FILE* out, std::string_view bytes) {
  if (!is_terminal(out)) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    return;
  }
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (plain_byte(byte))
      std::fputc(byte, out);
    else
      std::fprintf(out, "\\x%02x", byte);
  }
}

}  // namespace kel
