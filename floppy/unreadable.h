// Blocks of a floppy image that the flux reader could not read. Greaseweazle
// fills such a sector with its fill text; FluxEngine leaves no mark in the
// image but can write a CSV report, one line a sector, whose status tells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "floppy/floppy_image.h"

namespace floppy {

// Greaseweazle's fill: these 16 bytes repeated to the sector's size. A block
// whose bytes are exactly that is a block it could not read.
inline constexpr std::string_view fill_text = "-=[BAD SECTOR]=-";

bool is_fill_block(const unsigned char* bytes, std::size_t size);
void lay_fill(unsigned char* bytes, std::size_t size);

// Why a block counts as unreadable: the fill text, or the status of the
// report's line for its sector. Bad checksum and conflicting data hold bytes
// that may be partly right.
enum class BlockState : unsigned char {
  readable,
  fill_text,
  bad_checksum,
  sector_not_found,
  no_data,  // present but no data found
  conflicting_data,
};
// "fill text", or the report's status as FluxEngine writes it.
const char* state_text(BlockState state);

// "118, 131" or "140-143, 150": a list of block numbers, runs drawn together.
struct BlockListText {
  char text[4'200];  // 700 numbers of up to three digits each, with their commas
};

// The unreadable blocks of one image, each with why.
class BlockMarks {
 public:
  // Marks `block` as unreadable, unless it is already; blocks outside the
  // largest disk are left alone.
  void mark(std::int64_t block, BlockState state);
  BlockState state(std::int64_t block) const;
  bool unreadable(std::int64_t block) const { return state(block) != BlockState::readable; }
  // How many of the blocks [first, end) are unreadable.
  int count(std::int64_t first, std::int64_t end) const;
  int count() const { return count(0, max_disk_blocks); }
  // The unreadable ones among the blocks [first, end), and where `in` is
  // given only those whose cell of `in` is `cell`.
  BlockListText list(std::int64_t first, std::int64_t end) const;
  BlockListText list_where(const char* in, char cell, std::int64_t end) const;
  int count_where(const char* in, char cell, std::int64_t end) const;

 private:
  std::array<BlockState, max_disk_blocks> states_{};
};

// "2 unreadable blocks: 118, 131" or "1 unreadable block: 118", for the
// blocks [first, end).
struct UnreadableText {
  char text[4'300];
};
UnreadableText unreadable_phrase(const BlockMarks& marks, std::int64_t first, std::int64_t end);

// The blocks an image of `length` bytes holds whole, at most a whole disk's.
std::int64_t whole_blocks(long length);

// Marks every whole block of the image open on `nsfile`, `length` bytes
// long, that holds the fill text. Leaves the stream anywhere.
void mark_fill_blocks(std::FILE* nsfile, long length, BlockMarks& marks);

// A report that is not FluxEngine's CSV, or names a sector the image does not
// hold: the line it was found on (counted from 1) and why.
struct ReportError {
  long line = 0;
  char reason[240] = {};
};

// The block that FluxEngine's logical track (cylinder), side and sector name
// on a disk of two sides: side 1 lies in the image from its innermost
// cylinder out. -1 for a sector no disk has.
std::int64_t block_of_sector(long cylinder, long side, long sector);

// Reads FluxEngine's CSV report from `report` for an image of `length`
// bytes and marks every block a line names with a status other than OK.
// False, with `error` filled in, where the report is not that CSV (its
// header and every field are checked) or a line names a block outside the
// image; `marks` may then hold some of the report's marks.
bool read_flux_report(std::FILE* report, long length, BlockMarks& marks, ReportError& error);

// The unreadable blocks of the image open on `nsfile`, `length` bytes long:
// its fill blocks and, where `report_path` is not null, the blocks that
// report marks. False where the report can't be opened or read or is not
// FluxEngine's CSV, told on `out` as "PROGRAM: REPORT line 7: REASON" or
// "PROGRAM: can't open REPORT: REASON".
bool find_unreadable(std::FILE* nsfile, long length, const char* report_path, std::FILE* out,
                     BlockMarks& marks);

// Reads and checks the report at `report_path` alone, for an image of
// `length` bytes; told on `out` as above.
bool load_flux_report(const char* report_path, long length, std::FILE* out, BlockMarks& marks);

}  // namespace floppy
