// Bytes from an image shown on a terminal: a name on a damaged or hostile
// disk may hold escape sequences, so every byte a terminal would act on
// (below 0x20, 0x7F, 0x80 and above) is shown as \xHH instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace kel {

// Room for `n` bytes each shown as four characters, and the ending zero.
template <std::size_t n>
using PrintableText = std::array<char, 4 * n + 1>;

inline bool plain_byte(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// A byte of an image's name as it goes into a host file name: a '/' would
// put the file in another directory and a control or non-ASCII byte would
// make a name that no shell shows or types safely, so each becomes '_'.
inline char host_name_byte(unsigned char byte) {
  return byte == '/' || !plain_byte(byte) ? '_' : static_cast<char>(byte);
}

// Writes `bytes` into `out`, escaped, zero-ended; what does not fit is left
// out. Returns the number of characters written.
std::size_t escape_bytes(std::string_view bytes, char* out, std::size_t out_size);

template <std::size_t n>
PrintableText<n> printable(std::string_view bytes) {
  PrintableText<n> text{};
  escape_bytes(bytes.substr(0, n), text.data(), text.size());
  return text;
}

// Whether `out` is a terminal.
bool is_terminal(std::FILE* out);

// Writes `bytes` to `out` escaped as above, wherever `out` goes: what a
// report's lines hold, so that no byte breaks a line a script reads.
void put_escaped(std::FILE* out, std::string_view bytes);

// Writes bytes that come from an image to `out`: escaped as above where `out`
// is a terminal, so that a disk's ESC and BEL bytes never reach it, and as
// they are everywhere else, so that a file or a pipe gets the bytes exactly.
void put_image_bytes(std::FILE* out, std::string_view bytes);

}  // namespace kel
