// What the fuzz targets share: in-memory images behind <cstdio> streams, and
// a check that ends the run with a crash libFuzzer records, naming the
// property that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define KEL_FUZZ_CHECK(condition)                                                           \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

// For a target's own models and streams: left out of the coverage, so that
// the fuzzer steers by the modules' paths alone and the byte-by-byte work
// runs at full speed.
#define KEL_NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace kel_fuzz {

// A read-only stream over the input, as fmemopen gives it: it refuses to seek
// past its end, where a file would let the seek pass and fail the read.
inline std::FILE* open_input(const std::uint8_t* data, std::size_t size) {
  static std::uint8_t empty[1];
  void* bytes = size == 0 ? empty : const_cast<std::uint8_t*>(data);
  std::FILE* stream = fmemopen(bytes, size, "rb");
  if (stream == nullptr) std::abort();
  return stream;
}

// Somewhere to send the messages a module prints on its way.
inline std::FILE* discard() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) std::abort();
  return sink;
}

// A host-file name as the tools make it: zero-ended within its buffer, at
// most `longest` characters, printable ASCII only and never a '/', so that
// the file can't land outside the current directory and a shell shows its
// name as it is.
inline void check_host_name(const char* name, std::size_t buffer_size, std::size_t longest) {
  const void* end = std::memchr(name, '\0', buffer_size);
  KEL_FUZZ_CHECK(end != nullptr);
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - name);
  KEL_FUZZ_CHECK(length <= longest);
  KEL_FUZZ_CHECK(std::memchr(name, '/', length) == nullptr);
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    KEL_FUZZ_CHECK(byte >= 0x20 && byte < 0x7F);
  }
}

}  // namespace kel_fuzz
