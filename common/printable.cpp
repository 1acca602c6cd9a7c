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
  // Standard output is a stream of the tools' own over descriptor 1, which
  // has no descriptor of its own to tell.
  return isatty(out == stdout ? STDOUT_FILENO : fileno(out)) == 1;
}

void put_image_bytes(std::FILE* out, std::string_view bytes) {
  if (is_terminal(out))
    put_escaped(out, bytes);
  else
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

void put_escaped(std::FILE* out, std::string_view bytes) {
  // A piece at a time, so that no name is too long for the buffer.
  PrintableText<64> text{};
  for (std::size_t at = 0; at < bytes.size(); at += 64) {
    escape_bytes(bytes.substr(at, 64), text.data(), text.size());
    std::fputs(text.data(), out);
  }
}

}  // namespace kel
