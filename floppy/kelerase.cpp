// kelerase: take files out of a North Star DOS floppy image's directory the
// way DOS deletes them, blanking their entries and leaving their blocks; all
// of the named files go, or none does.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_update.h"

namespace {

constexpr kel::ToolHelp help{"kelerase", "usage: kelerase IMAGE NAME...", ""};

// Blanks, in `directory`, every entry that `original` holds under the name;
// false if there is none.
bool erase(const floppy::Directory& original, floppy::Directory& directory, const char* name) {
  bool found = false;
  for (std::uint32_t i = 0; i < original.entries(); ++i) {
    if (!floppy::names_file(original.record(i), name)) continue;
    directory.blank(i);
    found = true;
  }
  return found;
}

int entries_named(const floppy::Directory& directory, const char* name) {
  int count = 0;
  for (std::uint32_t i = 0; i < directory.entries(); ++i)
    if (floppy::names_file(directory.record(i), name)) ++count;
  return count;
}

// A disk another system keeps is not DOS's to change: its entries after the
// reserving one describe the other system's code, and blanking one of them
// writes over that code. Without the reserving entry the disk is no DOS disk
// either, for the other entries are still the loader's.
bool kept_by_another_system(const floppy::Directory& directory, const char* image_path) {
  const floppy::Reservation reservation = floppy::find_reservation(directory);
  if (!reservation.reserved) return false;
  floppy::tell_kept("erase files from", image_path, reservation, directory.geometry);
  return true;
}

void tell_erased(const char* name, int entries) {
  if (entries == 1)
    std::printf("Erased %s.\n", name);
  else
    std::printf("Erased %s (%d entries).\n", name, entries);
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelerase");
  while (kel::next_option(argc, argv, help, "") != -1) {
  }
  kel::take_operands(argc, argv, help, {"IMAGE", "NAME", 2, 0});
  const char* image_path = argv[optind];
  const int first_name = optind + 1;

  floppy::Directory directory;
  int failure_status = 1;
  std::FILE* nsfile = floppy::open_for_update(image_path, directory, failure_status);
  if (nsfile == nullptr) return kel::finish(failure_status);
  if (kept_by_another_system(directory, image_path)) return kel::finish(1);

  // Names are looked up in the directory as it was, so that a name given
  // twice is no error.
  const floppy::Directory original = directory;
  for (int k = first_name; k < argc; ++k) {
    if (!erase(original, directory, argv[k])) {
      std::printf("kelerase: no file \"%s\" on %s\n", argv[k], image_path);
      return kel::finish(1);
    }
  }
  errno = 0;
  if (!floppy::write_directory(nsfile, directory)) {
    kel::tell_cant(stdout, "write the directory of", image_path, kel::reason_of(errno));
    return kel::finish(1);
  }
  for (int k = first_name; k < argc; ++k) tell_erased(argv[k], entries_named(original, argv[k]));
  return kel::finish(0);
}
