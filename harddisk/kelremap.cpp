// kelremap: convert a North Star hard-disk image between skewed and plain
// sector order. The skew is its own inverse, so one conversion serves both
// directions.
#include <cstdio>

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

harddisk::RemapChunk chunk;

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

  using harddisk::RemapOutcome;
  const RemapOutcome outcome = harddisk::remap_image(dsk, outf, chunk);
  if (outcome == RemapOutcome::read_error) fail("Can't read disk \"%s\". Aborting.\n", input_path);
  if (outcome == RemapOutcome::write_error)
    fail("Can't write output disk \"%s\". Aborting.\n", output_path);

  if (!kel::close_output(outf)) fail("Can't write output disk \"%s\". Aborting.\n", output_path);
  std::fclose(dsk);
  std::puts("\nDONE\n");
  return kel::finish(0);
}
