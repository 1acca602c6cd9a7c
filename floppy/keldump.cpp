// keldump: unpack every file of a North Star DOS floppy image into host files
// in the current directory.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/check_report.h"
#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/unreadable.h"

namespace {

[[noreturn]] void usage() {
  std::puts("USAGE:keldump <nsdos-disk-image filename>");
  kel::quit(1);
}

// The host files created in this run. Two entries can give one host name
// (CPM CCP and CPM BDOS both give CPM_6); the later one must not overwrite
// the earlier one's file. A file that was there before the run is replaced,
// as the user asked by unpacking here.
class HostFilesWritten {
 public:
  bool has(const floppy::HostName& name) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (std::strcmp(names_[i].data(), name.data()) == 0) return true;
    return false;
  }
  // Called once for each entry of the directory at most.
  void add(const floppy::HostName& name) {
    if (count_ < names_.size()) names_[count_++] = name;
  }

 private:
  std::array<floppy::HostName, floppy::max_dir_entries> names_{};
  std::size_t count_ = 0;
};

HostFilesWritten host_files_written;

void tell_skipped(const floppy::FloppyDirEntry& entry, const char* name) {
  std::fputs("\nSkipping \"", stdout);
  kel::put_image_bytes(stdout, floppy::listed_name(entry));
  std::printf("\": \"%s\" was written for an earlier file", name);
}

// The files of a disk that another system keeps are not DOS's: its entries
// after the reserving one hold the other system's code, whose "lengths" run
// to thousands of blocks. Says so, with how to read the disk instead.
bool refused_as_kept(std::FILE* nsfile, const char* image_path) {
  const floppy::DiskKeeping keeping = floppy::find_keeping(nsfile, kel::stream_length(nsfile));
  const floppy::Reservation& reservation = keeping.reservation;
  if (!reservation.reserved) return false;
  std::printf("\nThe disk is kept by %s: \"%s\" (entry %u) covers %s; nothing unpacked%s\n",
              reservation.keeper(),
              kel::printable<floppy::name_length>(floppy::stored_name(reservation.entry)).data(),
              reservation.index, kel::range_text("block", 0, reservation.entry.dsklen - 1).text,
              floppy::cpmtools_advice(keeping.geometry, image_path).text);
  return true;
}

// The blocks the flux reader could not read.
floppy::BlockMarks unreadable;

// A file that holds unreadable blocks is still written whole, for its other
// blocks may be the only copy there is; the line tells which are missing.
bool tell_unreadable(const floppy::FloppyDirEntry& entry, const char* name) {
  const std::int64_t end = std::int64_t{entry.dskadd} + entry.dsklen;
  if (unreadable.count(entry.dskadd, end) == 0) return true;
  std::printf(" NS-file %s holds %s\n", name,
              floppy::unreadable_phrase(unreadable, entry.dskadd, end).text);
  return false;
}

// Copies one entry's blocks into its host file, complaining about each block
// that can't be read or written; false if anything failed.
bool extract(std::FILE* nsfile, const floppy::FloppyGeometry& geometry,
             const floppy::FloppyDirEntry& entry) {
  floppy::HostName nambuff{};
  floppy::format_host_name(entry, nambuff);
  const char* name = nambuff.data();
  if (entry.dsklen == 0) return true;
  if (host_files_written.has(nambuff)) {
    tell_skipped(entry, name);
    return false;
  }

  // Never the image itself, under any of its names or through a link:
  // replacing the name it was opened by would lose the disk being read.
  std::FILE* ufile =
      kel::names_same_file(nsfile, name) ? nullptr : kel::create_host_file(name);
  if (ufile == nullptr) {
    std::printf("\nCan't create Unix-file %s", name);
    return false;
  }
  host_files_written.add(nambuff);
  // Unbuffered, so that a failed write shows on the block it belongs to.
  std::setvbuf(ufile, nullptr, _IONBF, 0);
  bool copied = floppy::extract_entry(nsfile, geometry, entry, name, ufile, stdout);
  if (!kel::close_output(ufile)) {
    std::printf(" Faulty write on Unix-file %s\n", name);
    copied = false;
  }
  return tell_unreadable(entry, name) && copied;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("keldump");
  // FluxEngine's report of the read comes as "-b REPORT" before the image.
  const bool has_report = argc == 4 && std::strcmp(argv[1], "-b") == 0;
  if (argc != 2 && !has_report) usage();
  const char* report_path = has_report ? argv[2] : nullptr;
  const char* image_path = argv[argc - 1];

  std::FILE* nsfile = kel::open_image(image_path, "rb");
  if (nsfile == nullptr) {
    std::printf("Can't open %s.\n", image_path);
    return kel::finish(1);
  }
  if (!floppy::find_unreadable(nsfile, kel::stream_length(nsfile), report_path, stdout,
                               unreadable))
    return kel::finish(2);
  if (refused_as_kept(nsfile, image_path)) return kel::finish(1);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);

  bool all_copied = true;
  floppy::walk_directory(nsfile, geometry, [&](const floppy::FloppyDirEntry& entry) {
    if (!extract(nsfile, geometry, entry)) all_copied = false;
  });
  std::puts("\n");
  return kel::finish(all_copied ? 0 : 1);
}
