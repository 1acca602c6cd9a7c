// Packing a floppy image: its files moved down, in the order of their first
// blocks, so that they lie back to back from the first block after the
// directory and all the free space is one run at the end. DOS only ever
// creates a file after the last one, so the gaps that deleted files leave are
// lost to it until the disk is packed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "floppy/floppy_image.h"

namespace floppy {

// The whole image, of the largest full length, in memory at once.
inline constexpr auto max_image_length = static_cast<std::size_t>(full_image_lengths.back());
using ImageBytes = std::array<unsigned char, max_image_length>;

// Why a disk must not be packed: moving its data would move what two
// entries claim, or what isn't DOS's.
struct PackRefusal {
  bool refused = false;
  Reservation kept;        // the entry that keeps the disk for another system
  char problem[256] = {};  // else the first problem, worded as kelcheck words it
};

// Checks the image open on `nsfile`, of a full `length`, whose directory is
// at the start of `image`: first for an entry that keeps the disk for another
// system, then for anything kelcheck counts as an error.
PackRefusal check_packable(std::FILE* nsfile, long length, const unsigned char* image,
                           const FloppyGeometry& geometry);

struct PackMove {
  std::uint32_t index = 0;  // the entry's place in the directory
  int from = 0;
  int to = 0;
  int dsklen = 0;
  std::array<unsigned char, name_length> name{};
  std::size_t name_size = 0;  // up to a zero byte, without the padding

  std::string_view shown_name() const {
    return {reinterpret_cast<const char*>(name.data()), name_size};
  }
};

struct PackPlan {
  std::array<PackMove, max_dir_entries> moves{};  // the files that move, in order
  std::size_t count = 0;
  int free_from = static_cast<int>(directory_blocks);
  int free_blocks = 0;
};

// Where each file goes. The files are the entries in use of at least one
// block that are not volume labels; they are taken in the order of their
// first blocks, ties in directory order. The disk must have passed
// check_packable: no file shares a block or starts inside the directory.
PackPlan plan_pack(const unsigned char* image, const FloppyGeometry& geometry);

// Moves the data block for block and sets each moved entry's first block,
// its other bytes untouched; the blocks after the last file become spaces,
// as on a blank disk. A move that would reach past the disk is left out, so
// that no input makes it touch memory outside the image.
void apply_pack(unsigned char* image, const FloppyGeometry& geometry, const PackPlan& plan);

}  // namespace floppy
