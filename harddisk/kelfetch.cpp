// kelfetch: copy one named file out of a North Star hard-disk image (in
// skewed order) into the current directory.
#include <cstdio>
#include <cstdlib>

#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "harddisk/hd_directory.h"

namespace {

// One track of stream buffer serves the directory scan, 32-byte record by
// record; the file's data are read several whole tracks at a time, past it.
std::array<char, harddisk::track_size> image_stream_buffer;

[[noreturn]] void fail(int status, const char* format, const char* name = "") {
  std::printf(format, name);
  kel::quit(status);
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelfetch");
  if (argc != 3)
    fail(1, "\nUsage:  %s <hdimage> <name of file wanted>\n\n", argc > 0 ? argv[0] : "kelfetch");
  const char* image_path = argv[1];
  const char* wanted = argv[2];

  std::FILE* hdf = kel::open_image(image_path, "rb");
  if (hdf == nullptr) fail(2, "Can't open \"%s\".\n\n", image_path);
  std::setvbuf(hdf, image_stream_buffer.data(), _IOFBF, image_stream_buffer.size());

  harddisk::HdDirEntry entry;
  if (!harddisk::find_entry(hdf, wanted, entry)) fail(0, "Could not find file \"%s\"\n\n", wanted);
  std::fputs(" Found file \"", stdout);
  kel::put_image_bytes(stdout, entry.name.data());
  std::fputs("\"\n", stdout);

  if (entry.dib_factor > harddisk::max_dib_factor) {
    std::printf("DIB size factor %d too large\n", entry.dib_factor);
    return kel::finish(1);
  }
  const auto host_name = harddisk::host_file_name(entry);
  // Creating the host file replaces it: it must not be the image itself.
  if (kel::names_same_file(hdf, host_name.data()))
    fail(1, "Can't open new unix file \"%s\"\n\n", host_name.data());
  std::FILE* uf = kel::create_host_file(host_name.data());
  if (uf == nullptr) fail(1, "Can't open new unix file \"%s\"\n\n", host_name.data());
  // The copy writes several tracks at a time; a stream buffer would only split them.
  std::setvbuf(uf, nullptr, _IONBF, 0);

  using harddisk::CopyOutcome;
  const CopyOutcome outcome = harddisk::copy_file(hdf, entry, uf);
  const bool written = kel::close_output(uf) && outcome != CopyOutcome::write_error;
  if (outcome == CopyOutcome::truncated) std::puts("truncation error");
  if (outcome == CopyOutcome::read_error) std::puts("read error");
  if (!written) fail(1, "Can't write unix file \"%s\"\n\n", host_name.data());
  return kel::finish(outcome == CopyOutcome::copied ? 0 : 1);
}
