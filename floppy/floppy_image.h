// North Star DOS floppy images: a plain file of blocks back to back from
// offset 0, no header. The density is told by the image's length alone; the
// directory fills the first four blocks with 16-byte entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace floppy {

// The figures of one density. SDflag is 1 for single density, 0 for double.
struct FloppyGeometry {
  std::int32_t SDflag = 0;
  std::int32_t disk_blocksize = 512;
  std::int32_t disk_maxblocks = 700;
  std::int32_t dir_max = 128;
};

inline constexpr std::size_t max_blocksize = 512;
inline constexpr std::int32_t max_disk_blocks = 700;
inline constexpr std::size_t directory_blocks = 4;
// A side holds 350 blocks; only a double-density disk has two sides.
inline constexpr std::int32_t blocks_per_side = 350;

// Any image up to this length is single density: it lies between the full
// single-density length (89,600) and the full double-density ones (179,200
// and 358,400).
inline constexpr long single_density_max_length = 99'999;

// The whole disks an image can hold: single density (350 blocks of 256
// bytes), single-sided double density (350 of 512) and double-sided double
// density (700 of 512), in that order; and the same as text, for messages.
inline constexpr std::array<long, 3> full_image_lengths{89'600, 179'200, 358'400};
inline constexpr const char* full_lengths_text = "89600, 179200 or 358400";

// The geometry of one density, double density double-sided.
FloppyGeometry geometry_for(std::int32_t SDflag);

// The geometry of a double-density disk of one side or two.
FloppyGeometry double_density_geometry(int sides);

// 1 or 2.
inline int sides(const FloppyGeometry& geometry) {
  return geometry.disk_maxblocks > blocks_per_side ? 2 : 1;
}

inline long full_length(const FloppyGeometry& geometry) {
  return long{geometry.disk_blocksize} * geometry.disk_maxblocks;
}

// The geometry of the whole disk that an image of exactly `length` bytes
// holds; false where `length` is none of the full lengths.
bool geometry_for_full_length(long length, FloppyGeometry& geometry);

// The geometry an image of `length` bytes has.
FloppyGeometry geometry_for_length(long length);

// Takes the image's length (seeking to its end and back to offset 0) and
// returns the geometry it implies. A stream whose length can't be told counts
// as single density.
FloppyGeometry set_density(std::FILE* nsfile);

// 16-bit fields are stored low byte first.
int get_int16(const unsigned char* bytes);
void put_int16(unsigned char* bytes, int value);

// The directory entry, 16 bytes:
//   0-7   name, padded with spaces; a space in byte 0 marks the entry empty
//   8-9   dskadd, number of the file's first block
//   10-11 dsklen, length in blocks
//   12    type byte: bits 0-6 file type (keldir and keldump show bits 0-2),
//         bit 7 set for double density
//   13-14 goadd, go address (meaningful for type 1 only)
//   15    not interpreted
namespace entry_field {
inline constexpr std::size_t name = 0;
inline constexpr std::size_t dskadd = 8;
inline constexpr std::size_t dsklen = 10;
inline constexpr std::size_t type = 12;
inline constexpr std::size_t goadd = 13;
inline constexpr std::size_t spare = 15;
}  // namespace entry_field

inline constexpr std::size_t entry_size = 16;
// The most entries a directory holds: 128, on a double-density disk.
inline constexpr std::size_t max_dir_entries = directory_blocks * max_blocksize / entry_size;
inline constexpr std::size_t name_length = 8;
inline constexpr unsigned char empty_mark = ' ';
inline constexpr unsigned char type_mask = 0x07;
// DOS keeps and accepts types 0 to 127; types beyond 7 occur on real disks.
inline constexpr unsigned char whole_type_mask = 0x7F;
inline constexpr unsigned char density_flag = 0x80;

using EntryBuffer = std::array<unsigned char, entry_size>;

struct FloppyDirEntry {
  std::array<unsigned char, name_length> name{};
  int dskadd = 0;
  int dsklen = 0;
  int typ = 0;       // bits 0-2 of the type byte, as keldir and keldump show it
  int whole_typ = 0; // bits 0-6, as DOS keeps it
  bool double_density = false;
  int goadd = 0;
};

// A volume label is an entry at block 0 no longer than the directory: it
// names the disk and lies over the directory blocks. A blank disk carries one;
// system disks may carry several.
inline bool is_volume_label(const FloppyDirEntry& entry) {
  return entry.dskadd == 0 && entry.dsklen <= static_cast<int>(directory_blocks);
}

// Another system's disk (North Star CP/M, for one) carries a DOS directory
// whose one entry from block 0 covers the whole disk, so that DOS finds no
// room on it: a reserving entry.
inline bool is_reserving_entry(const FloppyDirEntry& entry, const FloppyGeometry& geometry) {
  return entry.dskadd == 0 && entry.dsklen >= geometry.disk_maxblocks;
}

// The disk a double-density image holds, one side or two, as its directory
// tells: an image no longer than a single-sided disk is one, unless a file
// reaches past that disk's last block (then it is a double-sided disk, cut).
// An entry from block 0 that covers a whole side settles it the other way: it
// keeps a single-sided disk from DOS as the image stands, whatever the other
// system's entries after it claim.
class DirectoryReach {
 public:
  // Takes the entries in use one by one.
  void consider(const FloppyDirEntry& in_use);
  // The geometry of the disk an image of `length` bytes and of `density`
  // (its geometry by length) holds.
  FloppyGeometry disk_geometry(const FloppyGeometry& density, long length) const;

 private:
  std::int64_t furthest_end_ = 0;
  bool side_reserved_ = false;
};

// What keeps a disk from DOS: the first reserving entry of its directory,
// and the system that the directory's names point to. North Star CP/M names
// its entries after itself ("CP/M 2.2", "CPM CCP").
struct Reservation {
  bool reserved = false;
  std::uint32_t index = 0;
  FloppyDirEntry entry;
  bool cpm_names = false;
  // Takes the entries in use one by one, in directory order.
  void consider(std::uint32_t at, const FloppyDirEntry& in_use, const FloppyGeometry& geometry);
  // "CP/M", or "unknown" where no name tells.
  const char* system() const { return cpm_names ? "CP/M" : "unknown"; }
  // The same in a sentence: "kept by CP/M" or "kept by another system".
  const char* keeper() const { return cpm_names ? "CP/M" : "another system"; }
};

// The disk format by which cpmtools (mkfs.cpm, cpmls, cpmcp) reads North
// Star CP/M disks of this geometry: "mdsad350" double-sided, "mdsad175"
// single-sided; nullptr for single density, which it has none for.
const char* cpmtools_format(const FloppyGeometry& geometry);

// What follows the sentence that another system keeps the disk: how to read
// its files, ". Read its files with cpmtools: cpmls -f mdsad350 IMAGE" with
// the image's path as given; "" where cpmtools has no format for the disk.
// An image that opened has a path shorter than PATH_MAX (4,096 bytes).
struct CpmtoolsAdvice {
  char text[4'200];
};
CpmtoolsAdvice cpmtools_advice(const FloppyGeometry& geometry, const char* image_path);

// The name as stored, without the spaces that pad it.
std::string_view stored_name(const FloppyDirEntry& entry);

// The name as keldir lists it: up to its first zero byte, without the spaces
// that pad it.
std::string_view listed_name(const FloppyDirEntry& entry);

bool entry_in_use(const EntryBuffer& dirbuff);
FloppyDirEntry decode_entry(const EntryBuffer& dirbuff);

// Reads entry `index` of the directory; false if the image does not hold a
// complete record there.
bool read_entry(std::FILE* nsfile, std::uint32_t index, EntryBuffer& dirbuff);

// Whether record `index`, read into `dirbuff`, lies in a block that the flux
// reader could not read and filled with its fill text (see unreadable.h):
// such a record is no entry.
bool entry_in_fill_block(std::FILE* nsfile, const FloppyGeometry& geometry, std::uint32_t index,
                         const EntryBuffer& dirbuff);

// Calls visit(index, entry) for every entry in use, in directory order.
// Records that can't be read whole are passed over like empty entries, so a
// truncated image yields the entries that lie within it; so are the records
// of a fill block.
template <typename Visit>
void walk_directory_indexed(std::FILE* nsfile, const FloppyGeometry& geometry,
                            Visit&& visit) {
  EntryBuffer dirbuff{};
  const auto dir_max = static_cast<std::uint32_t>(geometry.dir_max);
  for (std::uint32_t i = 0; i < dir_max; ++i) {
    if (!read_entry(nsfile, i, dirbuff) || !entry_in_use(dirbuff) ||
        entry_in_fill_block(nsfile, geometry, i, dirbuff))
      continue;
    visit(i, decode_entry(dirbuff));
  }
}

// The disk that the image open on `nsfile`, `length` bytes long, holds, its
// sides told by its directory, and what keeps that disk from DOS.
struct DiskKeeping {
  FloppyGeometry geometry;
  Reservation reservation;
};
DiskKeeping find_keeping(std::FILE* nsfile, long length);

// As walk_directory_indexed, calling visit(entry).
template <typename Visit>
void walk_directory(std::FILE* nsfile, const FloppyGeometry& geometry,
                    Visit&& visit) {
  walk_directory_indexed(nsfile, geometry,
                         [&](std::uint32_t, const FloppyDirEntry& entry) { visit(entry); });
}

// Lays the entry into a record: the inverse of decode_entry. The type byte
// takes bits 0-6 of typ, though keldir and keldump look at bits 0-2 only. Byte 15
// gets a space, as on every disk the blank image creator makes.
void encode_entry(const FloppyDirEntry& entry, EntryBuffer& dirbuff);

// keldump's host file name for an entry: the name bytes up to the first space
// or zero byte, '_' and the type as one hex digit, and for type 1 '_' and the
// go address as four hex digits, as in PROG_1_0100. A '/', a control byte,
// 0x7F and any byte from 0x80 in the name become '_', so that the host file
// lands in the current directory under a name a shell shows as it is. The
// longest name is 15 characters.
inline constexpr std::size_t host_name_size = 20;
using HostName = std::array<char, host_name_size>;
void format_host_name(const FloppyDirEntry& entry, HostName& nambuff);

// keldump's copy of one entry with at least one block into `ufile`: tells
// "Extracting File:" with the size and `name` on `messages`, then writes
// dsklen blocks from dskadd on, each of the image's own block size whatever
// the entry's density flag says, telling on `messages` every block that
// can't be read (it is written as zero bytes) or written. False if any
// block failed. `ufile` is best unbuffered, so that a failed write shows on
// the block it belongs to; closing it is the caller's.
bool extract_entry(std::FILE* nsfile, const FloppyGeometry& geometry,
                   const FloppyDirEntry& entry, const char* name, std::FILE* ufile,
                   std::FILE* messages);

// The volume label of a blank image, taken from the image file's own name:
// the characters after the last '/', with space, ',', '.' and ';' turned into
// '_', cut to 8 and padded with spaces. A path ending in '/' gives 8 spaces.
using VolumeLabel = std::array<unsigned char, name_length>;
VolumeLabel volume_label(std::string_view image_path);

// One block of the larger size; a single-density disk uses its first half.
using Block = std::array<unsigned char, max_blocksize>;
inline constexpr unsigned char blank_byte = ' ';

// Block 0 of a blank image: the label entry, which spans the four directory
// blocks and carries the disk's density flag, then spaces, so that every
// other entry is empty.
void lay_label_block(const FloppyGeometry& geometry, const VolumeLabel& label,
                     Block& block);

// keldir's line for one entry: the name bytes as stored up to a zero byte,
// the disk address, the length (counted in single-density blocks, so doubled
// for an entry flagged double density), the density letter, the type and, for
// type 1 only, the go address in upper-case hex. The longest line is 34
// characters.
inline constexpr std::size_t listing_line_size = 65;
using ListingLine = std::array<char, listing_line_size>;
void format_listing_line(const FloppyDirEntry& entry, ListingLine& linebuff);

}  // namespace floppy
