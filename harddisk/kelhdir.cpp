// kelhdir: list the files of a North Star hard-disk image. The directory and
// each DIB lie where the skew leaves them, so either sector order lists alike.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "harddisk/hd_directory.h"
#include "harddisk/hd_label.h"
#include "harddisk/hd_listing.h"

namespace {

// Only the label's mark is looked at.
harddisk::LabelBuffer nslabel{};

const char* plural(int count) { return count == 1 ? "" : "s"; }

constexpr kel::ToolHelp help{"kelhdir", "usage: kelhdir IMAGE", ""};

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelhdir");
  while (kel::next_option(argc, argv, help, "") != -1) {
  }
  kel::take_operands(argc, argv, help, {"IMAGE", "IMAGE", 1, 1});
  const char* image_path = argv[optind];

  std::FILE* hdf = kel::open_image(image_path, "rb");
  if (hdf == nullptr) {
    kel::tell_cant(stdout, "open", image_path, kel::reason_of(errno));
    return kel::finish(2);
  }
  // Escaped as the listing's names are.
  std::fputs("\nNorth Star hard-disk image \"", stdout);
  kel::put_escaped(stdout, image_path);
  std::fputs("\" files:\n\n", stdout);
  // The directory has a fixed place, so a missing label is only told.
  if (!harddisk::read_label(hdf, nslabel) || !harddisk::has_label_mark(nslabel))
    std::puts("The label mark is missing; the directory is listed all the same.");
  const std::int64_t size = kel::stream_length(hdf);

  std::puts(harddisk::listing_header);
  harddisk::ListingLine linebuff{};
  // At most 2,048 files of 65,535 sectors each.
  int files = 0;
  int sectors = 0;
  harddisk::walk_directory(hdf, [&](std::size_t, const harddisk::HdDirEntry& entry) {
    harddisk::format_listing_line(entry, size, linebuff);
    std::puts(linebuff.data());
    ++files;
    sectors += entry.filesize;
    return true;
  });
  std::printf("\n%d file%s, %d sector%s\n", files, plural(files), sectors, plural(sectors));
  return kel::finish(0);
}
