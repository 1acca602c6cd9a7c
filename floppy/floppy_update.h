// Changing a floppy image in place, as DOS does: a new file takes one run of
// free blocks, a deleted file is an entry of spaces, and the directory is
// changed in memory and written back whole, after the data, so that a run
// stopped at any moment leaves either the old directory or the new one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "floppy/floppy_image.h"

namespace floppy {

// The four directory blocks of either density, read and written whole.
struct Directory {
  FloppyGeometry geometry;
  std::array<unsigned char, directory_blocks * max_blocksize> dirbuff{};

  std::uint32_t entries() const { return static_cast<std::uint32_t>(geometry.dir_max); }
  std::size_t bytes() const { return entries() * entry_size; }
  EntryBuffer record(std::uint32_t index) const;
  void set_record(std::uint32_t index, const EntryBuffer& record);
  // Writes an entry of spaces, the way DOS deletes a file.
  void blank(std::uint32_t index);
};

// Opens a full-length image (89,600, 179,200 or 358,400 bytes) for update and
// reads its directory. Where it can't, it prints why ("PROGRAM: can't open
// IMAGE: REASON", "Can't change IMAGE: it is read-only." or "Can't change
// IMAGE: it holds LENGTH bytes, not 89600, 179200 or 358400.") and returns
// null. An image that no one may write (no write permission bit) counts as
// read-only even where the system would let the caller write it: the tools
// honour it like a floppy's write-protect tab. `failure_status` is set to the
// run's status where it returns null: 2 where the image can't be opened or
// read, 1 where it is refused.
std::FILE* open_for_update(const char* path, Directory& directory, int& failure_status);

// The disk's reserving entry, if another system keeps it: DOS finds no room
// on such a disk, and nothing may be put on it.
Reservation find_reservation(const Directory& directory);

// Tells why nothing is done to a disk another system keeps, and how to read
// it instead: "PROGRAM: can't VERB IMAGE: it is kept by CP/M; "NAME" (entry
// N) covers the whole disk", then cpmtools_advice. A DOS change on such a
// disk would overwrite the other system's code, which its DOS entries after
// the reserving one describe.
void tell_kept(const char* verb, const char* image_path, const Reservation& reservation,
               const FloppyGeometry& geometry);

// Writes the directory with one write at offset 0 and flushes it to the disk.
bool write_directory(std::FILE* nsfile, const Directory& directory);

// Pushes every write made so far through to the disk, so that the data of new
// files are there before a directory that names them.
bool sync_image(std::FILE* nsfile);

// The blocks that the directory blocks and the entries in use cover. An entry
// whose run reaches past the end of the disk covers the blocks up to the end.
class BlockMap {
 public:
  explicit BlockMap(const Directory& directory);
  void mark(int dskadd, int dsklen);
  // Where a file of `dsklen` blocks goes, as DOS puts it: right after the
  // last block in use, or else in the first gap between files large enough;
  // -1 if there is no such room.
  int place(int dsklen) const;

 private:
  std::int32_t disk_maxblocks_;
  std::array<bool, max_disk_blocks> used_{};
};

// Whether an entry's name, as keldir and keldump show it (up to its first
// space or zero byte), is `name`.
bool names_file(const EntryBuffer& record, std::string_view name);

// What is wrong with a name for a new entry, worded for a message ("a name
// holds no space or comma"), or null for a good one: 1 to 8 characters from
// 0x21 to 0x7E other than ','. A name other tools would show escaped or
// flag as damaged never goes onto a disk.
const char* name_fault(std::string_view name);

// The name padded with spaces, as an entry holds it; `name` must be valid.
std::array<unsigned char, name_length> padded_name(std::string_view name);

// A host file name read back the way format_host_name writes it: NAME_T for
// type T (0 to 7), NAME_1_GGGG for type 1 with go address GGGG (four
// upper-case hex digits). NAME_1 alone is type 1 without a go address. Any
// other name is the name itself with type 0.
struct HostNameParts {
  std::string_view name;
  int typ = 0;
  bool has_goadd = false;
  int goadd = 0;
};
HostNameParts parse_host_name(std::string_view host_name);

// What DOS keeps in bytes 13-14 of a file that is not of type 1: its length
// in 256-byte units, rounded up.
int length_in_pages(long bytes);

}  // namespace floppy
