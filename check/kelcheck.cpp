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

constexpr kel::ToolHelp help{"kelcheck", "usage: kelcheck [-F | -H] [-b REPORT] IMAGE",
                              "  -F         check the image as a floppy image\n"
                              "  -H         check the image as a hard-disk image\n"
                              "  -b REPORT  FluxEngine's CSV report of the floppy's read\n"};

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
  const char* report_path = nullptr;
  // Unknown letters and a -b without its report end the run inside next_option, so only F, H and b
  // arrive here.
  for (int option; (option = kel::next_option(argc, argv, help, "FHb:")) != -1;) {
    if (option == 'b') {
      report_path = optarg;
      continue;
    }
    const Family chosen = option == 'F' ? Family::floppy : Family::harddisk;
    // Giving the same letter twice is allowed; only mixing -F and -H is a wrong use.
    if (family != Family::told_by_image && family != chosen)
      kel::wrong_use(help, "-F and -H can't both be given");
    family = chosen;
  }
  // Exactly one IMAGE; none, or more than one, is a wrong use.
  kel::take_operands(argc, argv, help, {"IMAGE", "IMAGE", 1, 1});
  const char* image_path = argv[optind];

  std::FILE* image = kel::open_image(image_path, "rb");
  if (image == nullptr) {
    kel::tell_cant(stdout, "open", image_path, kel::reason_of(errno));
    // Status 2 means no check ran; 1 means the check found errors, and 0 means it found none.
    return kel::finish(2);
  }
  // The image decides only when no option did, so -F or -H can force a check that the first bytes
  // would not pick.
  if (family == Family::told_by_image) family = family_of(image);
  const long length = kel::stream_length(image);
  if (family == Family::harddisk) {
    // The report belongs to a floppy's read, so giving it with a hard-disk image stops before any
    // check.
    if (report_path != nullptr) {
      std::printf("kelcheck: %s is a hard-disk image; -b takes the report of a floppy's read\n",
                  image_path);
      return kel::finish(2);
    }
    return kel::finish(harddisk::check_image(image, length, image_path) > 0 ? 1 : 0);
  }
  floppy::BlockMarks marks;
  // The report's unreadable blocks are gathered first; a report that can't be used ends with
  // status 2 and no check.
  if (!floppy::find_unreadable(image, length, report_path, stdout, marks)) return kel::finish(2);
  return kel::finish(floppy::check_image(image, length, image_path, marks) > 0 ? 1 : 0);
}
