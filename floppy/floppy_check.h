// The structure check of a floppy image (kelcheck): findings about its
// directory, a map of its blocks and a summary, all on standard output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "common/check_report.h"
#include "floppy/floppy_image.h"
#include "floppy/unreadable.h"

namespace floppy {

// Checks the image open on `nsfile`, `length` bytes long (-1 when unknown),
// whose unreadable blocks are `marks`, and prints the report headed by
// `image_path`. Returns the number of errors.
int check_image(std::FILE* nsfile, long length, const char* image_path, const BlockMarks& marks);

// What the same check finds, its unreadable blocks the fill blocks, counted
// without printing anything.
using CheckCounts = kel::FindingCounts;
CheckCounts count_findings(std::FILE* nsfile, long length);

// What the check makes of the image, for a one-line description (kelinfo).
struct Survey {
  FloppyGeometry geometry;  // the disk's, its sides decided as the check decides them
  bool full = false;
  // Entry 0, when it is a volume label.
  bool has_label = false;
  FloppyDirEntry label;
  // Entries in use that are not volume labels, and how many are of each type.
  int files = 0;
  std::array<int, whole_type_mask + 1> types{};
  // Of the `files`, those that DOS would not have written: a name byte
  // outside 0x20-0x7E (zero bytes that end the name aside), or blocks that
  // start inside the directory or end past the disk.
  int foreign_entries = 0;
  kel::MapTally tally;
  int fill_blocks = 0;
  Reservation reservation;
  CheckCounts counts;
};
Survey survey_image(std::FILE* nsfile, long length);

}  // namespace floppy
