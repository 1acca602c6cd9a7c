// kelcheck: check the structure of a North Star floppy or hard-disk image and
// draw its map.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_check.h"
#include "harddisk/hd_check.h"
#include "harddisk/hd_label.h"

namespace {

constexpr kel::ToolHelp help{"kelcheck", "usage: kelcheck [-F | -H] IMAGE",
                              "  -F         check the image as a floppy image\n"
                              "  -H         check the image as a hard-disk image\n"};

enum class Family { told_by_image, floppy, harddisk };

// A hard-disk image starts with its label's mark; anything else is taken
// for a floppy image.
Family family_of(std::FILE* image) {
  return harddisk::starts_with_label_mark(image) ? Family::harddisk : Family::floppy;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelcheck");
  Family family = Family::told_by_image;
  for (int option; (option = kel::next_option(argc, argv, help, "FH")) != -1;) {
    const Family chosen = option == 'F' ? Family::floppy : Family::harddisk;
    if (family != Family::told_by_image && family != chosen)
      kel::wrong_use(help, "-F and -H can't both be given");
    family = chosen;
  }
  kel::take_operands(argc, argv, help, {"IMAGE", "IMAGE", 1, 1});
  const char* image_path = argv[optind];

  std::FILE* image = kel::open_image(image_path, "rb");
  if (image == nullptr) {
    kel::tell_cant(stdout, "open", image_path, kel::reason_of(errno));
    return kel::finish(2);
  }
  if (family == Family::told_by_image) family = family_of(image);
  const long length = kel::stream_length(image);
  const int errors = family == Family::harddisk
                         ? harddisk::check_image(image, length, image_path)
                         : floppy::check_image(image, length, image_path);
  return kel::finish(errors > 0 ? 1 : 0);
}
