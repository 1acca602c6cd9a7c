/*
 * Builds one merged image block by block and then reports how it was made. Each take_block call
 * records in choices_ which read supplied the block, which reads were unreadable and which
 * readable copies differed. print_merge_report only reads what those calls stored, together with
 * each read's marks, so it must come after them.
 */
#include "floppy/floppy_merge.h"

#include <algorithm>
#include <cstring>

namespace floppy {

// Each bound is clamped so that indexing marks_ by read, choices_ by block and copies by
// blocksize_ stays inside the fixed arrays.
Merge::Merge(std::size_t reads, std::size_t blocksize, std::int64_t blocks)
    : reads_(std::min(reads, most_reads)),
      blocksize_(std::min(blocksize, max_blocksize)),
      blocks_(std::clamp<std::int64_t>(blocks, 0, max_disk_blocks)) {}

void Merge::take_block(std::int64_t block, const Copies& copies, Block& merged) {
  if (block < 0 || block >= blocks_) return;
  BlockChoice& choice = choices_[static_cast<std::size_t>(block)];
  // Reset so that taking the same block again keeps no bits from the earlier take.
  choice = BlockChoice{};
  // Three reads, read 0 unreadable, read 1 readable and read 2 readable but unlike read 1, end as
  // source 1, unreadable 0b001 and differing 0b100.
  for (std::size_t read = 0; read < reads_; ++read) {
    const Block& copy = copies[read];
    // The fill mark lands in this read's marks before the unreadable test on the same read below.
    if (is_fill_block(copy.data(), blocksize_)) marks_[read].mark(block, BlockState::fill_text);
    const auto bit = static_cast<ReadMask>(1u << read);
    if (marks_[read].unreadable(block)) {
      choice.unreadable |= bit;
    } else if (choice.source < 0) {
      // The first readable copy becomes the source, and each later readable copy is compared with
      // it alone.
      choice.source = static_cast<int>(read);
    } else if (std::memcmp(copy.data(), copies[static_cast<std::size_t>(choice.source)].data(),
                           blocksize_) != 0) {
      choice.differing |= bit;
    }
  }
  if (choice.source < 0) {
    still_unreadable_.mark(block, BlockState::fill_text);
    lay_fill(merged.data(), blocksize_);
  } else {
    std::memcpy(merged.data(), copies[static_cast<std::size_t>(choice.source)].data(),
                blocksize_);
  }
  // A block adds one conflict however many reads differ.
  if (choice.differing != 0) ++conflicts_;
}

namespace {

// "a.img (fill text), b.img (bad checksum)": the reads in `reads`, each with
// why its copy of `block` is unreadable where `why` is set.
void print_reads(std::FILE* out, const Merge& merge, const char* const* names, ReadMask reads,
                 std::int64_t block, bool why) {
  const char* comma = "";
  for (std::size_t read = 0; read < merge.reads(); ++read) {
    if ((reads & (1u << read)) == 0) continue;
    std::fprintf(out, "%s%s", comma, names[read]);
    if (why) std::fprintf(out, " (%s)", state_text(merge.marks(read).state(block)));
    comma = ", ";
  }
}

void print_block_line(std::FILE* out, const Merge& merge, const char* const* names,
                      std::int64_t block) {
  const BlockChoice& choice = merge.choice(block);
  if (choice.unreadable != 0) {
    std::fprintf(out, "block %lld: ", static_cast<long long>(block));
    if (choice.source < 0) {
      std::fputs("unreadable in every read: ", out);
      print_reads(out, merge, names, choice.unreadable, block, true);
      std::fputs("; written as fill text\n", out);
    } else {
      std::fprintf(out, "from %s; unreadable in ", names[choice.source]);
      print_reads(out, merge, names, choice.unreadable, block, true);
      std::fputc('\n', out);
    }
  }
  if (choice.differing != 0) {
    std::fprintf(out, "block %lld: conflict: ", static_cast<long long>(block));
    print_reads(out, merge, names, choice.differing, block, false);
    // A mask with a single bit clears when ANDed with itself minus one: 0b0100 & 0b0011 is 0, but
    // 0b0110 & 0b0101 is 0b0100, so "differs" is used only for one read.
    const bool one = (choice.differing & (choice.differing - 1)) == 0;
    std::fprintf(out, " differ%s from %s; took %s\n", one ? "s" : "", names[choice.source],
                 names[choice.source]);
  }
}

}  // namespace

void print_merge_report(std::FILE* out, const Merge& merge, const char* const* names,
                        const char* out_path) {
  for (std::int64_t block = 0; block < merge.blocks(); ++block)
    print_block_line(out, merge, names, block);
  const BlockMarks& missing = merge.still_unreadable();
  const int unreadable = missing.count();
  std::fprintf(out, "%s: %lld blocks, %lld readable, %d still unreadable", out_path,
               static_cast<long long>(merge.blocks()),
               static_cast<long long>(merge.blocks() - unreadable), unreadable);
  if (unreadable > 0)
    std::fprintf(out, " (block%s %s)", unreadable == 1 ? "" : "s",
                 missing.list(0, merge.blocks()).text);
  std::fprintf(out, ", %d conflict%s\n", merge.conflicts(), merge.conflicts() == 1 ? "" : "s");
}

}  // namespace floppy
