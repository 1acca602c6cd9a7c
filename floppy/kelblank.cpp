// kelblank: create a blank North Star DOS floppy image whose one directory
// entry is a volume label taken from the image file's name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"

namespace {

[[noreturn]] void usage() {
  std::puts("\n Usage: kelblank [-s] <disk-image filename>");
  std::fputs("\n\n   Include -s option if Single-Density Disk (88K)  wanted", stdout);
  std::fputs("\n   else default usage will give   DQ   Disk (350K) image.", stdout);
  std::fputs("\n\n   Up to 8 characters of <disk-image file-name>", stdout);
  std::fputs("\n   will be inserted into the first entry of the file", stdout);
  std::puts("\n   directory as the disk's volume label.\n\n");
  kel::quit(1);
}

bool write_block(std::FILE* image, const floppy::Block& block, std::size_t block_bytes) {
  return std::fwrite(block.data(), 1, block_bytes, image) == block_bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelblank");
  std::int32_t SDflag = 0;
  int sides = 2;  // -1: single-sided; single density has one side anyway
  // The leading '-' makes getopt hand back every other word in place (as
  // option 1) instead of stopping at the first one, with or without
  // POSIXLY_CORRECT, so options may follow the path in any environment.
  const char* last_operand = nullptr;
  for (int option; (option = getopt(argc, argv, "-snSN1")) != -1;) {
    switch (option) {
      case 1:
        last_operand = optarg;
        break;
      case 's':
      case 'S':
        SDflag = 1;
        break;
      case '1':
        sides = 1;
        break;
      case 'n':
      case 'N':
        break;
      default:  // getopt has named the letter on stderr
        usage();
    }
  }
  for (int i = optind; i < argc; ++i) last_operand = argv[i];  // the words after "--"
  if (argc < 2) usage();
  // A lone word that looks like an option is no image name.
  if (argc == 2 && argv[1][0] == '-') usage();
  // The last word of the command line once the options are put first: the
  // last word that is not an option, or else the last option word itself.
  const char* image_path = last_operand != nullptr ? last_operand : argv[argc - 1];

  const floppy::VolumeLabel label = floppy::volume_label(image_path);
  std::FILE* image = std::fopen(image_path, "wb");
  if (image == nullptr) {
    std::printf("\nSorry. Can't open %s. Aborting\n", image_path);
    return kel::finish(1);
  }
  const floppy::FloppyGeometry geometry =
      SDflag ? floppy::geometry_for(SDflag) : floppy::double_density_geometry(sides);
  std::printf(SDflag        ? "\n Preparing SS-SD Disk (88K) : %s\n\n"
              : sides == 1 ? "\n Preparing SS-DD Disk (175K) : %s\n\n"
                           : "\n Preparing DS-DD Disk (350K) : %s\n\n",
              image_path);
  const auto block_bytes = static_cast<std::size_t>(geometry.disk_blocksize);

  floppy::Block block{};
  floppy::lay_label_block(geometry, label, block);
  bool written = write_block(image, block, block_bytes);
  block.fill(floppy::blank_byte);
  for (std::int32_t n = 1; written && n < geometry.disk_maxblocks; ++n)
    written = write_block(image, block, block_bytes);

  if (!kel::close_output(image) || !written) {
    std::printf("\nSorry. Can't write %s. Aborting\n", image_path);
    return kel::finish(1);
  }
  return kel::finish(0);
}
