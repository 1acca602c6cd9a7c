// keldir: list the directory of a North Star DOS floppy image.
#include <cstdio>
#include <cstdlib>

#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"

namespace {

[[noreturn]] void usage() {
  std::puts("USAGE: keldir <nsdos-disk-image filename>");
  kel::quit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("keldir");
  // Only a lone image path is accepted; anything else prints the usage and ends with status 1.
  if (argc != 2) usage();
  const char* image_path = argv[1];

  std::FILE* nsfile = kel::open_image(image_path, "rb");
  if (nsfile == nullptr) {
    std::printf("Can't open %s.\n", image_path);
    return kel::finish(1);
  }
  // The geometry comes from the image itself and must be known before the directory is walked.
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);

  std::printf("\nNorth Star DOS disk-image \"%s\" files:\n\n", image_path);
  floppy::ListingLine linebuff{};
  // Each entry walk_directory yields is formatted into the one reused buffer and written through
  // put_image_bytes, one line per entry.
  floppy::walk_directory(nsfile, geometry, [&](const floppy::FloppyDirEntry& entry) {
    floppy::format_listing_line(entry, linebuff);
    kel::put_image_bytes(stdout, linebuff.data());
    std::putchar('\n');
  });
  std::putchar('\n');
  return kel::finish(0);
}
