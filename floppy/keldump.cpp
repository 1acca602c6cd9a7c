// keldump: unpack every file of a North Star DOS floppy image into host files
// in the current directory.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"

namespace {

[[noreturn]] void usage() {
  std::puts("USAGE:keldump <nsdos-disk-image filename>");
  kel::quit(1);
}

// A block the image does not hold whole is made up with zero bytes, so the
// host file never carries leftovers of the block read before it, which may
// belong to another file.
bool read_block(std::FILE* nsfile, bool positioned, std::size_t blocksize,
                floppy::Block& tmpbuff) {
  const std::size_t got =
      positioned ? std::fread(tmpbuff.data(), 1, blocksize, nsfile) : 0;
  std::fill(tmpbuff.begin() + static_cast<std::ptrdiff_t>(got),
            tmpbuff.begin() + static_cast<std::ptrdiff_t>(blocksize), 0);
  return got == blocksize;
}

// Copies one entry's blocks into its host file, complaining about each block
// that can't be read or written; false if anything failed.
bool extract(std::FILE* nsfile, const floppy::FloppyGeometry& geometry,
             const floppy::FloppyDirEntry& entry) {
  floppy::HostName nambuff{};
  floppy::format_host_name(entry, nambuff);
  const char* name = nambuff.data();
  if (entry.dsklen == 0) return true;

  // Opening the image itself for writing would truncate the disk being read.
  std::FILE* ufile =
      kel::names_same_file(nsfile, name) ? nullptr : std::fopen(name, "wb");
  if (ufile == nullptr) {
    std::printf("\nCan't create Unix-file %s", name);
    return false;
  }
  // Unbuffered, so that a failed write shows on the block it belongs to.
  std::setvbuf(ufile, nullptr, _IONBF, 0);

  // Lengths count blocks of the image's own size, whatever the entry's
  // density flag says.
  const int blocksize = geometry.disk_blocksize;
  const auto block_bytes = static_cast<std::size_t>(blocksize);
  std::printf("\nExtracting File:\t%2dK\t%s", (entry.dsklen * blocksize + 1023) / 1024,
              name);
  // Data read after a failed seek would come from the wrong place.
  const bool positioned =
      std::fseek(nsfile, static_cast<long>(entry.dskadd) * blocksize, SEEK_SET) == 0;

  bool copied = true;
  floppy::Block tmpbuff{};
  for (int block = 0; block < entry.dsklen; ++block) {
    if (!read_block(nsfile, positioned, block_bytes, tmpbuff)) {
      std::printf(" Faulty read on NS-file %s\n", name);
      copied = false;
    }
    if (std::fwrite(tmpbuff.data(), 1, block_bytes, ufile) != block_bytes) {
      std::printf(" Faulty write on Unix-file %s\n", name);
      std::clearerr(ufile);  // told already; the close must not tell it again
      copied = false;
    }
  }
  if (!kel::close_output(ufile)) {
    std::printf(" Faulty write on Unix-file %s\n", name);
    copied = false;
  }
  return copied;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("keldump");
  if (argc != 2) usage();
  const char* image_path = argv[1];

  std::FILE* nsfile = kel::open_image(image_path, "rb");
  if (nsfile == nullptr) {
    std::printf("Can't open %s.\n", image_path);
    return kel::finish(1);
  }
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);

  bool all_copied = true;
  floppy::walk_directory(nsfile, geometry, [&](const floppy::FloppyDirEntry& entry) {
    if (!extract(nsfile, geometry, entry)) all_copied = false;
  });
  std::puts("\n");
  return kel::finish(all_copied ? 0 : 1);
}
