// kelmerge: build one floppy image from several reads of the same disk, block
// by block from the reads that could read it; OUT is written whole or not at
// all, and never over one of the reads.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/replace_file.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_merge.h"
#include "floppy/unreadable.h"

namespace {

constexpr kel::ToolHelp help{
    "kelmerge", "usage: kelmerge [-b IMAGE=REPORT]... OUT IMAGE IMAGE...",
    "  -b IMAGE=REPORT  FluxEngine's CSV report of the read IMAGE\n"};

using floppy::most_reads;

struct Arguments {
  const char* out_path = nullptr;
  std::size_t reads = 0;
  std::array<const char*, most_reads> image_paths{};
  std::array<const char*, most_reads> report_paths{};  // null: no report
};

// "-b IMAGE=REPORT" names its read as the read is named among the operands,
// so that a '=' in either path leaves no doubt.
void take_report(Arguments& args, const char* given) {
  const std::size_t length = std::strlen(given);
  for (std::size_t read = 0; read < args.reads; ++read) {
    const std::size_t name = std::strlen(args.image_paths[read]);
    if (name >= length || given[name] != '=' ||
        std::strncmp(given, args.image_paths[read], name) != 0)
      continue;
    if (args.report_paths[read] != nullptr)
      kel::wrong_use(help, "-b gives a second report for %s", args.image_paths[read]);
    args.report_paths[read] = given + name + 1;
    return;
  }
  kel::wrong_use(help, "-b %s names no IMAGE given as IMAGE=REPORT", given);
}

Arguments parse_arguments(int argc, char* argv[]) {
  std::array<const char*, most_reads> reports{};
  std::size_t report_count = 0;
  while (kel::next_option(argc, argv, help, "b:") != -1) {
    if (report_count == reports.size())
      kel::wrong_use(help, "at most %zu reports can be given", most_reads);
    reports[report_count++] = optarg;
  }
  const int operands = kel::take_operands(argc, argv, help, {"OUT", "IMAGE", 3, 0});
  if (static_cast<std::size_t>(operands - 1) > most_reads)
    kel::wrong_use(help, "at most %zu images can be merged", most_reads);
  Arguments args;
  args.out_path = argv[optind];
  args.reads = static_cast<std::size_t>(operands - 1);
  for (std::size_t read = 0; read < args.reads; ++read)
    args.image_paths[read] = argv[optind + 1 + static_cast<int>(read)];
  for (std::size_t k = 0; k < report_count; ++k) take_report(args, reports[k]);
  return args;
}

std::array<std::FILE*, most_reads> images{};

// Opens every read; 0 where all opened, otherwise the status to end with.
int open_reads(const Arguments& args) {
  for (std::size_t read = 0; read < args.reads; ++read) {
    errno = 0;
    images[read] = kel::open_image(args.image_paths[read], "rb");
    if (images[read] != nullptr) continue;
    kel::tell_cant(stdout, "open", args.image_paths[read], kel::reason_of(errno));
    return 2;
  }
  return 0;
}

// The reads must be whole images of one disk; 0 where they are, with the
// geometry set, otherwise the status to end with.
int check_lengths(const Arguments& args, long& length, floppy::FloppyGeometry& geometry) {
  length = kel::stream_length(images[0]);
  for (std::size_t read = 1; read < args.reads; ++read) {
    const long other = kel::stream_length(images[read]);
    if (other == length) continue;
    std::printf("kelmerge: can't merge %s and %s: they hold %ld and %ld bytes, not the same\n",
                args.image_paths[0], args.image_paths[read], length, other);
    return 1;
  }
  if (floppy::geometry_for_full_length(length, geometry)) return 0;
  std::printf("kelmerge: can't merge %s: it holds %ld bytes, not %s\n", args.image_paths[0],
              length, floppy::full_lengths_text);
  return 1;
}

// OUT replaces no read, by any of its names.
int check_out(const Arguments& args) {
  for (std::size_t read = 0; read < args.reads; ++read) {
    if (!kel::names_same_file(images[read], args.out_path)) continue;
    std::printf("kelmerge: can't write %s: it is %s itself\n", args.out_path,
                args.image_paths[read]);
    return 1;
  }
  if (!kel::write_protected(args.out_path)) return 0;
  std::printf("kelmerge: can't change %s: it is read-only\n", args.out_path);
  return 1;
}

// Reads, merges and writes block by block: one block of each read in
// memory at a time. 0, or the status to end with.
int merge_blocks(const Arguments& args, const floppy::FloppyGeometry& geometry,
                 floppy::Merge& merge) {
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);
  kel::ReplacementFile out;
  if (!out.open(args.out_path)) {
    out.tell_failure(stdout);
    return 2;
  }
  static floppy::Copies copies{};
  floppy::Block merged{};
  for (std::int64_t block = 0; block < geometry.disk_maxblocks; ++block) {
    for (std::size_t read = 0; read < args.reads; ++read) {
      errno = 0;
      if (std::fread(copies[read].data(), 1, blocksize, images[read]) == blocksize) continue;
      kel::tell_cant(stdout, "read", args.image_paths[read],
                     errno != 0 ? kel::reason_of(errno) : "it ended early");
      return 2;
    }
    merge.take_block(block, copies, merged);
    if (!out.write(merged.data(), blocksize)) {
      out.tell_failure(stdout);
      return 2;
    }
  }
  if (out.commit()) return 0;
  out.tell_failure(stdout);
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelmerge");
  const Arguments args = parse_arguments(argc, argv);
  if (const int status = open_reads(args)) return kel::finish(status);
  long length = 0;
  floppy::FloppyGeometry geometry;
  if (const int status = check_lengths(args, length, geometry)) return kel::finish(status);
  if (const int status = check_out(args)) return kel::finish(status);

  static floppy::Merge merge(args.reads, static_cast<std::size_t>(geometry.disk_blocksize),
                             geometry.disk_maxblocks);
  for (std::size_t read = 0; read < args.reads; ++read)
    if (args.report_paths[read] != nullptr &&
        !floppy::load_flux_report(args.report_paths[read], length, stdout, merge.marks(read)))
      return kel::finish(2);

  if (const int status = merge_blocks(args, geometry, merge)) return kel::finish(status);
  floppy::print_merge_report(stdout, merge, args.image_paths.data(), args.out_path);
  return kel::finish(merge.whole() ? 0 : 1);
}
