// kelput: put host files into a North Star DOS floppy image, each as one run
// of blocks with an entry of its own; all of them go in, or none does.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_put.h"

namespace {

constexpr kel::ToolHelp help{
    "kelput",
    "usage: kelput [-a] [-f] [-n NAME] [-t TYPE] [-g ADDRESS] IMAGE FILE...",
    "  -a         put the files as text: lines end in CR LF, ^Z ends the text\n"
    "  -f         replace a file of the same name\n"
    "  -n NAME    the name on the disk, for one file\n"
    "  -t TYPE    the file type, 0 to 127\n"
    "  -g ADDRESS the go address, in hex\n"};

// The whole word as a number of up to `digits` digits of `base`, or -1.
int parse_number(const char* word, int base, std::size_t digits) {
  const std::size_t size = std::strlen(word);
  if (size == 0 || size > digits) return -1;
  int value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = word[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : base;
    if (digit >= base) return -1;
    value = value * base + digit;
  }
  return value;
}

void parse_options(int argc, char* argv[], floppy::PutOptions& options) {
  for (int option; (option = kel::next_option(argc, argv, help, "afn:t:g:")) != -1;) {
    switch (option) {
      case 'a':
        options.text = true;
        break;
      case 'f':
        options.replace = true;
        break;
      case 'n':
        options.name = optarg;
        break;
      case 't':
        options.typ = parse_number(optarg, 10, 3);
        if (options.typ < 0 || options.typ > 127)
          kel::wrong_use(help, "bad type \"%s\": a type is a number from 0 to 127", optarg);
        break;
      case 'g':
        options.goadd = parse_number(optarg, 16, 4);
        if (options.goadd < 0)
          kel::wrong_use(help, "bad go address \"%s\": a go address is 0 to FFFF, in hex",
                         optarg);
        break;
    }
  }
}

// DOS finds no room on a disk another system keeps, and neither may kelput.
bool kept_by_another_system(const floppy::Directory& directory, const char* image_path) {
  const floppy::Reservation reservation = floppy::find_reservation(directory);
  if (!reservation.reserved) return false;
  std::printf("kelput: can't put files on %s: it is kept by %s; \"%s\" (entry %u) covers the "
              "whole disk\n",
              image_path, reservation.keeper(),
              kel::printable<floppy::name_length>(floppy::stored_name(reservation.entry)).data(),
              reservation.index);
  return true;
}

// A file that keeps its place is written over its old blocks: the directory
// stays as it was, but not all of the old data may have.
void tell_written_in_place(const floppy::Incoming* incoming, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (incoming[k].keeps_place)
      std::printf("kelput: %.*s was being written over its own blocks, and may hold part of the "
                  "new data\n",
                  static_cast<int>(incoming[k].name.size()), incoming[k].name.data());
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelput");
  floppy::PutOptions options;
  parse_options(argc, argv, options);
  const int files = kel::take_operands(argc, argv, help, {"IMAGE", "FILE", 2, 0}) - 1;
  if (options.name != nullptr && files > 1)
    kel::wrong_use(help, "-n names one file, and %d were given", files);
  const char* image_path = argv[optind];

  floppy::Directory directory;
  int failure_status = 1;
  std::FILE* nsfile = floppy::open_for_update(image_path, directory, failure_status);
  if (nsfile == nullptr) return kel::finish(failure_status);
  if (kept_by_another_system(directory, image_path)) return kel::finish(1);

  // The old files' blocks stay taken until the new directory is written, so
  // a run stopped half way leaves every one of them whole.
  floppy::BlockMap blocks(directory);
  std::array<floppy::Incoming, floppy::max_dir_entries> incoming{};
  const auto count = static_cast<std::size_t>(files);
  for (std::size_t k = 0; k < count; ++k) {
    const char* path = argv[optind + 1 + static_cast<int>(k)];
    if (k == incoming.size()) {
      std::printf("kelput: no free directory entry for %s on %s\n", path, image_path);
      return kel::finish(1);
    }
    incoming[k].path = path;
    const int refusal =
        floppy::plan(options, image_path, directory, blocks, incoming.data(), incoming[k]);
    if (refusal != 0) return kel::finish(refusal);
  }

  if (!floppy::copy_all(nsfile, directory.geometry, incoming.data(), count, image_path)) {
    tell_written_in_place(incoming.data(), count);
    return kel::finish(1);
  }
  errno = 0;
  if (!floppy::write_directory(nsfile, directory)) {
    kel::tell_cant(stdout, "write the directory of", image_path, kel::reason_of(errno));
    return kel::finish(1);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const floppy::Incoming& in = incoming[k];
    std::printf("Put %s as %.*s, type %d, %d block%s from block %d.\n", in.path,
                static_cast<int>(in.name.size()), in.name.data(), in.entry.typ,
                in.entry.dsklen, in.entry.dsklen == 1 ? "" : "s", in.entry.dskadd);
    if (in.keeps_place && in.data_blocks < in.entry.dsklen)
      std::printf("kelput: %.*s keeps its %d blocks (the new data take %d)\n",
                  static_cast<int>(in.name.size()), in.name.data(), in.entry.dsklen,
                  in.data_blocks);
  }
  return kel::finish(0);
}
