// kelcat: write files of a North Star DOS floppy image to standard output,
// as they are or, with -a, as host text.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_text.h"
#include "floppy/unreadable.h"

namespace {

constexpr kel::ToolHelp help{"kelcat", "usage: kelcat [-a] [-b REPORT] IMAGE NAME...",
                             "  -a         as text: up to the ^Z, lines ending in LF\n"
                             "  -b REPORT  FluxEngine's CSV report of the image's read\n",
                             true};

// Writes one file's run to standard output; false where the image does not
// hold it whole (the part it holds is written).
bool write_file(std::FILE* nsfile, const floppy::FloppyGeometry& geometry,
                const floppy::FloppyDirEntry& entry, bool as_text) {
  floppy::TextFromDisk text(stdout);
  return floppy::read_run(nsfile, geometry, entry,
                          [&](const unsigned char* bytes, std::size_t count) {
                            if (as_text)
                              text.put(bytes, count);
                            else
                              std::fwrite(bytes, 1, count, stdout);
                          });
}

// The blocks the flux reader could not read are written as the image holds
// them, for the rest of the file may be the only copy there is.
bool tell_unreadable(const floppy::BlockMarks& unreadable, const floppy::FloppyDirEntry& entry,
                     const char* name, const char* image_path) {
  const std::int64_t end = std::int64_t{entry.dskadd} + entry.dsklen;
  if (unreadable.count(entry.dskadd, end) == 0) return true;
  kel::flush_standard_output();
  std::fprintf(stderr, "kelcat: %s on %s holds %s; the file was written whole\n", name,
               image_path, floppy::unreadable_phrase(unreadable, entry.dskadd, end).text);
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelcat");
  bool as_text = false;
  const char* report_path = nullptr;
  for (int option; (option = kel::next_option(argc, argv, help, "ab:")) != -1;) {
    if (option == 'a') as_text = true;
    if (option == 'b') report_path = optarg;
  }
  kel::take_operands(argc, argv, help, {"IMAGE", "NAME", 2, 0});
  const char* image_path = argv[optind];

  std::FILE* nsfile = kel::open_image(image_path, "rb");
  if (nsfile == nullptr) {
    kel::tell_cant(stderr, "open", image_path, kel::reason_of(errno));
    return kel::finish(2);
  }
  floppy::BlockMarks unreadable;
  if (!floppy::find_unreadable(nsfile, kel::stream_length(nsfile), report_path, stderr,
                               unreadable))
    return kel::finish(2);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);

  int status = 0;
  for (int k = optind + 1; k < argc; ++k) {
    const char* name = argv[k];
    floppy::FloppyDirEntry entry;
    if (!floppy::find_file(nsfile, geometry, name, entry)) {
      std::fprintf(stderr, "kelcat: no file \"%s\" on %s\n", name, image_path);
      status = 1;
      continue;
    }
    if (!write_file(nsfile, geometry, entry, as_text)) {
      kel::flush_standard_output();  // what was read goes out before the complaint
      std::fprintf(stderr, "kelcat: %s ends inside %s; only the part it holds was written\n",
                   image_path, name);
      status = 1;
    }
    if (!tell_unreadable(unreadable, entry, name, image_path)) status = 1;
  }
  return kel::finish(status);
}
