/*
 * Formats one directory entry as a listing line. It marks a DIB size factor above max_dib_factor
 * and a first group that starts at or past the image's end.
 */
#include "harddisk/hd_listing.h"

#include <cstdio>

#include "common/printable.h"

namespace harddisk {

void format_listing_line(const HdDirEntry& entry, std::int64_t image_size, ListingLine& linebuff) {
  const auto name = kel::printable<dir_name_length>(entry.name.data());
  // 512-byte sectors, so a KiB holds two; a part KiB counts whole.
  const int kib = (entry.filesize + 1) / 2;
  // Widened to 64 bits so that first_group times track_size cannot overflow int.
  const bool group_past_end = std::int64_t{entry.first_group} * track_size >= image_size;
  std::snprintf(linebuff.data(), linebuff.size(), "%-14s %7d %6d %6d %6d%s%s", name.data(),
                entry.filesize, kib, entry.dib_factor, entry.first_group,
                entry.dib_factor > max_dib_factor ? "  DIB size factor too large" : "",
                group_past_end ? "  first group past the end of the image" : "");
}

}  // namespace harddisk
