// One image from several reads of the same floppy (kelmerge): block by block,
// the copy that no read marks unreadable; where the readable copies differ,
// the first of them; where none is readable, the fill text, so that the
// image made still shows what is missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "floppy/floppy_image.h"
#include "floppy/unreadable.h"

namespace floppy {

// A bit for each read; a dozen reads of one disk are already a lot.
inline constexpr std::size_t most_reads = 16;
using ReadMask = std::uint16_t;

// What one block of the merged image came from.
struct BlockChoice {
  int source = -1;             // the read whose copy was taken; -1 for none
  ReadMask unreadable = 0;     // the reads whose copy is unreadable
  ReadMask differing = 0;      // the readable copies unlike the one taken
};

// Copies of one block, one from each read, in the order the reads were given.
using Copies = std::array<Block, most_reads>;

class Merge {
 public:
  // `reads` reads of a disk of `blocks` blocks of `blocksize` bytes each.
  Merge(std::size_t reads, std::size_t blocksize, std::int64_t blocks);
  // The unreadable blocks of a read: its report's before the merge, the fill
  // blocks found on the way added.
  BlockMarks& marks(std::size_t read) { return marks_[read]; }
  const BlockMarks& marks(std::size_t read) const { return marks_[read]; }

  // Takes the copies of block `block` and lays the bytes the merged image
  // gets into `merged`.
  void take_block(std::int64_t block, const Copies& copies, Block& merged);

  const BlockChoice& choice(std::int64_t block) const {
    return choices_[static_cast<std::size_t>(block)];
  }
  std::size_t reads() const { return reads_; }
  std::int64_t blocks() const { return blocks_; }
  // Blocks that no read holds readable, and blocks whose readable copies
  // differ.
  const BlockMarks& still_unreadable() const { return still_unreadable_; }
  int conflicts() const { return conflicts_; }
  bool whole() const { return still_unreadable_.count() == 0 && conflicts_ == 0; }

 private:
  std::size_t reads_;
  std::size_t blocksize_;
  std::int64_t blocks_;
  std::array<BlockMarks, most_reads> marks_{};
  std::array<BlockChoice, max_disk_blocks> choices_{};
  BlockMarks still_unreadable_;
  int conflicts_ = 0;
};

// Prints where every block that any read could not read came from, each
// conflict, and the summary line "OUT: 700 blocks, 697 readable, 3 still
// unreadable (blocks 118, 131, 402), 0 conflicts"; the reads named by
// `names`, the merged image by `out_path`.
void print_merge_report(std::FILE* out, const Merge& merge, const char* const* names,
                        const char* out_path);

}  // namespace floppy
