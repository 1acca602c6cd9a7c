// One line of a hard-disk directory listing, in fixed columns that line up
// for names of 14 characters and numbers of 5 digits: the name, its size in
// sectors and in KiB, the DIB size factor and the first group, then a mark
// for each thing in the entry that can't be right.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "harddisk/hd_directory.h"

namespace harddisk {

// The column header the listing lines line up under.
inline constexpr const char* listing_header = "Name           Sectors    KiB Factor  Group";

// Room for a name of 14 bytes all escaped (4 characters each), the numbers
// and both marks.
inline constexpr std::size_t listing_line_size = 192;
using ListingLine = std::array<char, listing_line_size>;

// Formats the entry's line into `linebuff`, zero-ended. Name bytes a terminal
// would act on are shown escaped, which makes such a name wider than its
// column. `image_size` is the image's length in bytes: a first group that
// starts at or past it is marked.
void format_listing_line(const HdDirEntry& entry, std::int64_t image_size, ListingLine& linebuff);

}  // namespace harddisk
