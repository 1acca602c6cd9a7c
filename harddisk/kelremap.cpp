// kelremap: convert a North Star hard-disk image between skewed and plain
// sector order. The skew is its own inverse, so one conversion serves both
// directions.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "harddisk/hd_geometry.h"

namespace {

const char* program = "kelremap";

[[noreturn]] void fail_with_usage(const char* format, const char* name) {
  std::printf(format, name);
  std::printf("\n   USAGE: %s  <northstar-hd-image> <unskewed image>\n", program);
  std::printf("      OR:  %s  <unskewed image> <northstar-hd-image>\n\n", program);
  kel::quit(2);
}

[[noreturn]] void fail(const char* format, const char* name) {
  std::printf(format, name);
  kel::quit(1);
}

// The image moves a chunk of whole tracks per system call: read straight
// into the buffer (a read this large bypasses the stream's own buffer),
// reordered in place, written from there.
constexpr std::size_t chunk_tracks = 32;
constexpr std::size_t chunk_size = chunk_tracks * harddisk::track_size;
std::array<unsigned char, chunk_size> chunk;

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelremap");
  if (argc > 0) program = argv[0];
  const char* input_path = argc > 1 ? argv[1] : "";
  const char* output_path = argc > 2 ? argv[2] : "";

  std::FILE* dsk = kel::open_image(input_path, "r");
  if (dsk == nullptr) fail_with_usage("Can't open disk \"%s\". Aborting.\n", input_path);
  // Opening the output truncates it, so it must not be the input under
  // another name.
  if (kel::names_same_file(dsk, output_path))
    fail_with_usage("Output disk \"%s\" is the input disk. Aborting.\n", output_path);
  std::FILE* outf = std::fopen(output_path, "w");
  if (outf == nullptr) fail_with_usage("Can't open output disk \"%s\". Aborting.\n", output_path);
  // Every write is a whole chunk already; a stream buffer would only split it.
  std::setvbuf(outf, nullptr, _IONBF, 0);

  for (;;) {
    const std::size_t delivered = std::fread(chunk.data(), 1, chunk_size, dsk);
    const bool read_failed = std::ferror(dsk) != 0;
    // A read error loses the track it struck; the end of the input pads the
    // last track with zero bytes.
    const std::size_t tracks = read_failed ? delivered / harddisk::track_size
                               : (delivered + harddisk::track_size - 1) / harddisk::track_size;
    const std::size_t length = tracks * harddisk::track_size;
    if (delivered < length) std::memset(chunk.data() + delivered, 0, length - delivered);
    harddisk::remap_tracks(chunk.data(), tracks);
    if (std::fwrite(chunk.data(), 1, length, outf) != length)
      fail("Can't write output disk \"%s\". Aborting.\n", output_path);
    if (read_failed) fail("Can't read disk \"%s\". Aborting.\n", input_path);
    if (delivered < chunk_size) break;
  }

  if (!kel::close_output(outf)) fail("Can't write output disk \"%s\". Aborting.\n", output_path);
  std::fclose(dsk);
  std::puts("\nDONE\n");
  return kel::finish(0);
}
