// The hard-disk directory and the files it describes. The directory fills
// tracks 8 to 15 (bytes 65,536 to 131,071): 2,048 entries of 32 bytes, read
// at their plain offsets. Each entry lies inside one sector and the skew only
// reorders sectors within a track, so every entry is found in either order.
//
// A file lives in allocation groups of 2^factor logical sectors, each
// starting at logical sector 0 of the track its group address names. The
// first sector of the first group is the file's DIB: 128 further group
// addresses, ended by 0xFFFF. The file's data are logical sectors 1 onward of
// the first group, then whole groups in DIB order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "harddisk/hd_geometry.h"

namespace harddisk {

inline constexpr std::int64_t directory_start = 65'536;
inline constexpr std::int64_t directory_end = 131'072;

// The directory entry, 32 bytes; 16-bit fields low byte first:
//   0     in use when not zero
//   3-16  name, up to 14 characters, ended by a zero byte when shorter
//   18-19 filesize, in 512-byte sectors
//   22    DIB size factor: groups are 2^factor sectors long
//   24-25 group address of the first group
// Bytes 1-2, 17, 20-21, 23 and 26-31 are not interpreted.
namespace dir_field {
inline constexpr std::size_t in_use = 0;
inline constexpr std::size_t name = 3;
inline constexpr std::size_t filesize = 18;
inline constexpr std::size_t dib_factor = 22;
inline constexpr std::size_t first_group = 24;
}  // namespace dir_field

inline constexpr std::size_t dir_entry_size = 32;
inline constexpr std::size_t dir_name_length = 14;

using DirEntryBuffer = std::array<unsigned char, dir_entry_size>;

struct HdDirEntry {
  bool in_use = false;
  std::array<char, dir_name_length + 1> name{};  // zero-terminated
  int filesize = 0;
  int dib_factor = 0;
  int first_group = 0;
};

HdDirEntry decode_dir_entry(const DirEntryBuffer& entry);

inline constexpr std::size_t dir_entries =
    static_cast<std::size_t>(directory_end - directory_start) / dir_entry_size;

// Reads entry `index` of the directory; false if the image does not hold the
// whole record.
bool read_dir_entry(std::FILE* hdf, std::size_t index, DirEntryBuffer& entry);

// An entry names a file when its in-use byte is set and its name is not empty.
inline bool names_file(const HdDirEntry& entry) { return entry.in_use && entry.name[0] != '\0'; }

// Calls visit(index, entry) for every entry that names a file, in directory
// order, until visit returns false. Records the image does not hold whole are
// passed over, so a cut image yields the entries that lie within it.
template <typename Visit>
void walk_directory(std::FILE* hdf, Visit&& visit) {
  DirEntryBuffer record{};
  for (std::size_t i = 0; i < dir_entries; ++i) {
    if (!read_dir_entry(hdf, i, record)) continue;
    const HdDirEntry entry = decode_dir_entry(record);
    if (names_file(entry) && !visit(i, entry)) return;
  }
}

// Scans the directory for the first entry in use whose name equals `wanted`
// exactly. Records the image does not hold whole match nothing.
bool find_entry(std::FILE* hdf, const char* wanted, HdDirEntry& found);

// The name of the host file a fetched entry is written to: its own name,
// with every '/', control byte, 0x7F and byte from 0x80 turned into '_', so
// that the file lands in the current directory under a name a shell shows
// as it is, whatever the image's directory holds.
std::array<char, dir_name_length + 1> host_file_name(const HdDirEntry& entry);

// Group sizes up to 2^30 sectors; larger factors give no usable size.
inline constexpr int max_dib_factor = 30;

// The DIB: the first 256 bytes of the first group's first sector.
inline constexpr std::size_t dib_entries = 128;
inline constexpr int dib_end_mark = 0xFFFF;
using DibBuffer = std::array<unsigned char, dib_entries * 2>;

// A stretch of a file's data: `count` consecutive logical sectors from
// logical sector `first_sector` of track `track`, running on into the
// following tracks for a group larger than a track.
struct SectorRun {
  int track = 0;
  std::int32_t first_sector = 0;
  std::int32_t count = 0;
};

// Where a file's data lie, group by group: logical sectors 1 onward of the
// first group (sector 0 is the DIB), then whole groups in DIB order, the last
// one used in part, until the entry's size is reached. The entry's DIB size
// factor must be at most max_dib_factor.
class FileLayout {
 public:
  enum class Step {
    run,         // `run` holds the next stretch
    done,        // the file's size is reached
    truncated,   // the DIB ended, or ran out of entries, before the file did
    dib_unread,  // a further group is needed but the DIB could not be read
  };
  FileLayout(const HdDirEntry& entry, const DibBuffer& dib, bool dib_read);
  Step next(SectorRun& run);

 private:
  const DibBuffer& dib_;
  bool dib_read_;
  std::int32_t dib_size_;
  std::int32_t remaining_;
  std::size_t next_dib_entry_ = 0;
  bool first_ = true;
  int first_group_;
};

// Reads the file's DIB from physical sector 0 of its first group, which is
// the same place in either sector order; false if the image does not hold it.
bool read_dib(std::FILE* hdf, const HdDirEntry& entry, DibBuffer& dib);

enum class CopyOutcome {
  copied,
  truncated,    // the DIB ended, or ran out of entries, before the file did
  read_error,   // a sector, or a DIB that was needed, is not in the image
  write_error,  // the host file took less than a whole sector
};

// Copies the file's sectors from the image, whose tracks hold their sectors
// in `order`, to `uf`. The entry's DIB size factor must be at most
// max_dib_factor. The host file keeps every whole sector copied before the
// copy stopped.
CopyOutcome copy_file(std::FILE* hdf, const HdDirEntry& entry, std::FILE* uf,
                      SectorOrder order = SectorOrder::skewed);

}  // namespace harddisk
