// kelpack: move the files of a North Star DOS floppy image down so that they
// lie back to back and the free space is one run at the end; the image is
// replaced whole or not at all.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/printable.h"
#include "common/replace_file.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_pack.h"
#include "floppy/floppy_update.h"

namespace {

constexpr kel::ToolHelp help{"kelpack", "usage: kelpack [-n] IMAGE [OUT]",
                             "  -n         print what would move, and write nothing\n"};

struct Arguments {
  bool dry_run = false;
  const char* image_path = nullptr;
  const char* out_path = nullptr;  // null: the image is packed in place
};

Arguments parse_arguments(int argc, char* argv[]) {
  Arguments args;
  while (kel::next_option(argc, argv, help, "n") != -1) args.dry_run = true;
  const int words = kel::take_operands(argc, argv, help, {"IMAGE", "OUT", 1, 2});
  args.image_path = argv[optind];
  if (words == 2) args.out_path = argv[optind + 1];
  return args;
}

// The image being packed, whole; static, for it is as large as a disk.
floppy::ImageBytes image;

bool read_image(std::FILE* nsfile, long length, const char* image_path) {
  const auto size = static_cast<std::size_t>(length);
  errno = 0;
  if (std::fread(image.data(), 1, size, nsfile) == size) return true;
  kel::tell_cant(stdout, "read", image_path,
                 errno != 0 ? kel::reason_of(errno) : "it ended early");
  return false;
}

bool write_packed(const char* target, long length) {
  kel::ReplacementFile out;
  if (out.open(target) && out.write(image.data(), static_cast<std::size_t>(length)) &&
      out.commit())
    return true;
  out.tell_failure(stdout);
  return false;
}

const char* plural(long count) { return count == 1 ? "" : "s"; }

void report(const floppy::PackPlan& plan) {
  for (std::size_t k = 0; k < plan.count; ++k) {
    const floppy::PackMove& move = plan.moves[k];
    std::fputs("Moved ", stdout);
    kel::put_image_bytes(stdout, move.shown_name());
    std::printf(" from block %d to block %d.\n", move.from, move.to);
  }
  if (plan.count == 0)
    std::printf("Nothing to move; ");
  else
    std::printf("%zu file%s moved; ", plan.count, plural(static_cast<long>(plan.count)));
  std::printf("%d block%s free from block %d.\n", plan.free_blocks, plural(plan.free_blocks),
              plan.free_from);
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelpack");
  const Arguments args = parse_arguments(argc, argv);
  const bool in_place = args.out_path == nullptr;
  const char* target = in_place ? args.image_path : args.out_path;

  std::FILE* nsfile = kel::open_image(args.image_path, "rb");
  if (nsfile == nullptr) {
    kel::tell_cant(stdout, "open", args.image_path, kel::reason_of(errno));
    return kel::finish(2);
  }
  if (!in_place && kel::names_same_file(nsfile, args.out_path)) {
    std::printf("kelpack: can't write %s: it is %s itself\n", args.out_path, args.image_path);
    return kel::finish(1);
  }
  if (kel::write_protected(target)) {
    std::printf("kelpack: can't change %s: it is read-only\n", target);
    return kel::finish(1);
  }
  const long length = kel::stream_length(nsfile);
  floppy::FloppyGeometry geometry;
  if (!floppy::geometry_for_full_length(length, geometry)) {
    std::printf("kelpack: can't pack %s: it holds %ld bytes, not %s\n", args.image_path, length,
                floppy::full_lengths_text);
    return kel::finish(1);
  }
  if (!read_image(nsfile, length, args.image_path)) return kel::finish(2);

  const floppy::PackRefusal refusal =
      floppy::check_packable(nsfile, length, image.data(), geometry);
  if (refusal.kept.reserved) {
    floppy::tell_kept("pack", args.image_path, refusal.kept, geometry);
    return kel::finish(1);
  }
  if (refusal.refused) {
    std::printf("kelpack: can't pack %s: %s; kelcheck %s shows every finding\n", args.image_path,
                refusal.problem, args.image_path);
    return kel::finish(1);
  }

  const floppy::PackPlan plan = floppy::plan_pack(image.data(), geometry);
  // A disk packed already is left as it is, down to its inode.
  if (!args.dry_run && (!in_place || plan.count > 0)) {
    floppy::apply_pack(image.data(), geometry, plan);
    if (!write_packed(target, length)) return kel::finish(1);
  }
  report(plan);
  return kel::finish(0);
}
