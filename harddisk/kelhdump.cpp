// kelhdump: copy every file of a North Star hard-disk image into the current
// directory, each as kelfetch would copy it, in skewed order or, with -p, in
// plain order.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "harddisk/hd_directory.h"
#include "harddisk/hd_label.h"

namespace {

using harddisk::HdDirEntry;
using HostName = std::array<char, harddisk::dir_name_length + 1>;
using ShownName = kel::PrintableText<harddisk::dir_name_length>;

// One track of stream buffer serves the directory scan, 32-byte record by
// record; the files' data are read several whole tracks at a time, past it.
std::array<char, harddisk::track_size> image_stream_buffer;

constexpr kel::ToolHelp help{
    "kelhdump", "usage: kelhdump [-p] IMAGE",
    "  -p         the image is in plain sector order, not the disk's skewed one\n"};

ShownName shown(const char* name) { return kel::printable<harddisk::dir_name_length>(name); }

// The files met so far in this run. A later entry of a name already met is
// one that kelfetch never reaches; a later entry whose host name was written
// already would overwrite an earlier file's copy.
class FilesSeen {
 public:
  bool has_name(const HdDirEntry& entry) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (std::strcmp(files_[i].name.data(), entry.name.data()) == 0) return true;
    return false;
  }
  bool host_written(const HostName& host) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (files_[i].written && std::strcmp(files_[i].host.data(), host.data()) == 0) return true;
    return false;
  }
  // Called once for each entry of the directory at most.
  void add(const HdDirEntry& entry, const HostName& host, bool written) {
    if (count_ < files_.size()) files_[count_++] = {entry.name, host, written};
  }

 private:
  struct File {
    HostName name;
    HostName host;
    bool written;
  };
  std::array<File, harddisk::dir_entries> files_{};
  std::size_t count_ = 0;
};

FilesSeen files_seen;

// Copies one file as kelfetch would, telling each problem on a line of its
// own; a file whose groups have no size is not started. Sets `written` once
// the host file is created. False if the file was not copied whole.
bool extract(std::FILE* hdf, const HdDirEntry& entry, const HostName& host,
             harddisk::SectorOrder order, bool& written) {
  const ShownName name = shown(entry.name.data());
  const ShownName host_shown = shown(host.data());
  if (entry.dib_factor > harddisk::max_dib_factor) {
    std::printf("Skipping \"%s\": DIB size factor %d too large\n", name.data(), entry.dib_factor);
    return false;
  }
  std::printf("Extracting \"%s\" into \"%s\"\n", name.data(), host_shown.data());
  // Creating the host file replaces it: it must not be the image itself.
  if (kel::names_same_file(hdf, host.data())) {
    std::printf("  kelhdump: can't open %s: it is the image being read\n", host_shown.data());
    return false;
  }
  std::FILE* uf = kel::create_host_file(host.data());
  if (uf == nullptr) {
    std::fputs("  ", stdout);
    kel::tell_cant(stdout, "open", host_shown.data(), kel::reason_of(errno));
    return false;
  }
  written = true;
  // The copy writes several tracks at a time; a stream buffer would only split them.
  std::setvbuf(uf, nullptr, _IONBF, 0);

  using harddisk::CopyOutcome;
  errno = 0;
  const CopyOutcome outcome = harddisk::copy_file(hdf, entry, uf, order);
  const int reason = errno;
  const bool closed = kel::close_output(uf) && outcome != CopyOutcome::write_error;
  if (outcome == CopyOutcome::truncated)
    std::printf("  truncation error: \"%s\" copied in part\n", name.data());
  if (outcome == CopyOutcome::read_error)
    std::printf("  read error: \"%s\" copied in part\n", name.data());
  if (!closed) {
    std::fputs("  ", stdout);
    kel::tell_cant(stdout, "write", host_shown.data(),
                   kel::reason_of(reason != 0 ? reason : errno));
  }
  return outcome == CopyOutcome::copied && closed;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelhdump");
  auto order = harddisk::SectorOrder::skewed;
  while (kel::next_option(argc, argv, help, "p") != -1) order = harddisk::SectorOrder::plain;
  kel::take_operands(argc, argv, help, {"IMAGE", "IMAGE", 1, 1});
  const char* image_path = argv[optind];

  std::FILE* hdf = kel::open_image(image_path, "rb");
  if (hdf == nullptr) {
    kel::tell_cant(stdout, "open", image_path, kel::reason_of(errno));
    return kel::finish(2);
  }
  std::setvbuf(hdf, image_stream_buffer.data(), _IOFBF, image_stream_buffer.size());
  // A floppy image or any other file read as a hard disk's directory would
  // give hundreds of files named from random bytes.
  if (!harddisk::starts_with_label_mark(hdf)) {
    std::printf("kelhdump: %s has no hard-disk label mark (00 FF); not unpacked. kelinfo %s "
                "tells what it is.\n", image_path, image_path);
    return kel::finish(1);
  }

  // Entries of a name met before are not counted: kelfetch never reaches them.
  int files = 0;
  int copied = 0;
  harddisk::walk_directory(hdf, [&](std::size_t, const HdDirEntry& entry) {
    const HostName host = harddisk::host_file_name(entry);
    if (files_seen.has_name(entry)) {
      std::printf("Skipping \"%s\": an earlier file has the same name\n",
                  shown(entry.name.data()).data());
      return true;
    }
    ++files;
    bool written = false;
    if (files_seen.host_written(host))
      std::printf("Skipping \"%s\": \"%s\" was written for an earlier file\n",
                  shown(entry.name.data()).data(), shown(host.data()).data());
    else if (extract(hdf, entry, host, order, written))
      ++copied;
    files_seen.add(entry, host, written);
    return true;
  });
  std::printf("\nFiles copied whole: %d of %d\n", copied, files);
  return kel::finish(copied == files ? 0 : 1);
}
