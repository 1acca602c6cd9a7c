// kelremap's conversion, with its own inverse as the oracle: converting the
// input and then the result gives the input back, padded with zero bytes to
// a whole track.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "harddisk/hd_geometry.h"

namespace {

harddisk::RemapChunk chunk;

struct Converted {
  char* bytes = nullptr;
  std::size_t size = 0;
  ~Converted() { std::free(bytes); }
};

void convert(const std::uint8_t* data, std::size_t size, Converted& out) {
  std::FILE* dsk = kel_fuzz::open_input(data, size);
  std::FILE* outf = open_memstream(&out.bytes, &out.size);
  if (outf == nullptr) std::abort();
  KEL_FUZZ_CHECK(harddisk::remap_image(dsk, outf, chunk) == harddisk::RemapOutcome::done);
  KEL_FUZZ_CHECK(std::fclose(outf) == 0);
  std::fclose(dsk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto track = static_cast<std::size_t>(harddisk::track_size);
  const std::size_t padded = (size + track - 1) / track * track;

  Converted once;
  convert(data, size, once);
  KEL_FUZZ_CHECK(once.size == padded);
  Converted twice;
  convert(reinterpret_cast<const std::uint8_t*>(once.bytes), once.size, twice);
  KEL_FUZZ_CHECK(twice.size == padded);
  KEL_FUZZ_CHECK(size == 0 || std::memcmp(twice.bytes, data, size) == 0);
  for (std::size_t i = size; i < padded; ++i) KEL_FUZZ_CHECK(twice.bytes[i] == 0);
  return 0;
}
