/*
 * Reads a full-length image's directory into memory for update, finds any entry by which another
 * system reserves the disk, maps which blocks are taken and picks where a new run goes, then
 * writes the changed directory back with one write and a sync. open_for_update must succeed before
 * write_directory. The Directory it fills is the state that find_reservation, BlockMap and the
 * record accessors read, and that set_record and blank change. Name checks, padding, host-name
 * parsing and page counts serve the tools that add files.
 */
#include "floppy/floppy_update.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"

namespace floppy {

// Entry `index` starts at index * entry_size in dirbuff; nothing here checks the bound, so callers
// keep index below entries().
EntryBuffer Directory::record(std::uint32_t index) const {
  EntryBuffer record{};
  std::copy_n(dirbuff.begin() + index * entry_size, entry_size, record.begin());
  return record;
}

void Directory::set_record(std::uint32_t index, const EntryBuffer& record) {
  std::copy(record.begin(), record.end(), dirbuff.begin() + index * entry_size);
}

void Directory::blank(std::uint32_t index) {
  std::fill_n(dirbuff.begin() + index * entry_size, entry_size, empty_mark);
}

namespace {

enum class OpenStatus { opened, cant_open, read_only, wrong_length };

// Seeks to the end to learn the length, and only a full length picks a geometry; then exactly
// bytes() (dir_max entries) are read from offset 0, and a short read counts as cant_open. `length`
// stays set for the wrong_length message.
OpenStatus read_directory(std::FILE* nsfile, Directory& directory, long& length) {
  if (std::fseek(nsfile, 0, SEEK_END) != 0) return OpenStatus::cant_open;
  length = std::ftell(nsfile);
  if (!geometry_for_full_length(length, directory.geometry)) return OpenStatus::wrong_length;
  if (std::fseek(nsfile, 0, SEEK_SET) != 0 ||
      std::fread(directory.dirbuff.data(), 1, directory.bytes(), nsfile) != directory.bytes())
    return OpenStatus::cant_open;
  return OpenStatus::opened;
}

OpenStatus try_open(const char* path, std::FILE*& nsfile, Directory& directory,
                    long& length) {
  // -1 stays in `length` where the open itself fails.
  length = -1;
  nsfile = std::fopen(path, "r+b");
  if (nsfile == nullptr) {
    // A refused open of a file that can still be read is reported as read-only, not as an open
    // failure.
    const bool refused = errno == EACCES || errno == EROFS || errno == EPERM;
    return refused && access(path, R_OK) == 0 ? OpenStatus::read_only
                                              : OpenStatus::cant_open;
  }
  OpenStatus status =
      kel::write_protected(nsfile) ? OpenStatus::read_only : read_directory(nsfile, directory, length);
  if (status != OpenStatus::opened) {
    // fclose may change errno, so the cause is saved first and put back for report_open_failure.
    const int reason = errno;
    std::fclose(nsfile);
    nsfile = nullptr;
    errno = reason;  // for the message
  }
  return status;
}

void report_open_failure(OpenStatus status, const char* path, long length, int reason) {
  switch (status) {
    case OpenStatus::cant_open:
      kel::tell_cant(stdout, "open", path, kel::reason_of(reason));
      break;
    case OpenStatus::read_only:
      std::printf("%s: can't change %s: it is read-only\n", kel::program_name(), path);
      break;
    case OpenStatus::wrong_length:
      std::printf("%s: can't change %s: it holds %ld bytes, not %s\n", kel::program_name(), path,
                  length,
                  full_lengths_text);
      break;
    case OpenStatus::opened:
      break;
  }
}

}  // namespace

bool sync_image(std::FILE* nsfile) {
  // Every step must succeed: fflush hands stdio's buffer to the system, ferror catches an earlier
  // failed write, and fsync pushes the system's copy to the device.
  return std::fflush(nsfile) == 0 && std::ferror(nsfile) == 0 && fsync(fileno(nsfile)) == 0;
}

std::FILE* open_for_update(const char* path, Directory& directory, int& failure_status) {
  std::FILE* nsfile = nullptr;
  long length = 0;
  // Cleared so that errno tells only of this attempt.
  errno = 0;
  const OpenStatus opened = try_open(path, nsfile, directory, length);
  if (opened == OpenStatus::opened) return nsfile;
  // cant_open ends the run with 2; read_only and wrong_length end it with 1.
  failure_status = opened == OpenStatus::cant_open ? 2 : 1;
  report_open_failure(opened, path, length, errno);
  return nullptr;
}

bool write_directory(std::FILE* nsfile, const Directory& directory) {
  return std::fseek(nsfile, 0, SEEK_SET) == 0 &&
         std::fwrite(directory.dirbuff.data(), 1, directory.bytes(), nsfile) ==
             directory.bytes() &&
         sync_image(nsfile);
}

Reservation find_reservation(const Directory& directory) {
  Reservation reservation;
  for (std::uint32_t i = 0; i < directory.entries(); ++i) {
    const EntryBuffer record = directory.record(i);
    // Each entry in use is offered to the Reservation, which keeps its choice from one call to the
    // next.
    if (entry_in_use(record)) reservation.consider(i, decode_entry(record), directory.geometry);
  }
  return reservation;
}

void tell_kept(const char* verb, const char* image_path, const Reservation& reservation,
               const FloppyGeometry& geometry) {
  std::printf("%s: can't %s %s: it is kept by %s; \"%s\" (entry %u) covers the whole disk%s\n",
              kel::program_name(), verb, image_path, reservation.keeper(),
              kel::printable<name_length>(stored_name(reservation.entry)).data(),
              reservation.index, cpmtools_advice(geometry, image_path).text);
}

BlockMap::BlockMap(const Directory& directory)
    : disk_maxblocks_(directory.geometry.disk_maxblocks) {
  // The directory blocks at the start are always taken.
  mark(0, static_cast<int>(directory_blocks));
  for (std::uint32_t i = 0; i < directory.entries(); ++i) {
    const EntryBuffer record = directory.record(i);
    if (!entry_in_use(record)) continue;
    const FloppyDirEntry entry = decode_entry(record);
    mark(entry.dskadd, entry.dsklen);
  }
}

void BlockMap::mark(int dskadd, int dsklen) {
  // Clamped to the disk's end: on a disk of 100 blocks, dskadd 95 with dsklen 10 marks blocks 95
  // to 99 only.
  const int end = std::min(dskadd + dsklen, static_cast<int>(disk_maxblocks_));
  for (int block = dskadd; block < end; ++block) used_[static_cast<std::size_t>(block)] = true;
}

int BlockMap::place(int dsklen) const {
  const auto maxblocks = static_cast<int>(disk_maxblocks_);
  // after_last ends one past the highest used block; free blocks below it are left to the gap
  // search.
  int after_last = 0;
  for (int block = 0; block < maxblocks; ++block)
    if (used_[static_cast<std::size_t>(block)]) after_last = block + 1;
  // With 100 blocks and block 39 the highest used, after_last is 40: a 60-block file goes at 40,
  // while a 61-block file falls to the gap search.
  if (dsklen <= maxblocks - after_last) return after_last;

  int run = 0;
  // Counts the current run of free blocks after the directory, restarting at each used block; with
  // 10 to 12 free and 13 used, dsklen 3 reaches run 3 at block 12 and returns 10.
  for (int block = static_cast<int>(directory_blocks); block < maxblocks; ++block) {
    run = used_[static_cast<std::size_t>(block)] ? 0 : run + 1;
    if (run == dsklen) return block + 1 - dsklen;
  }
  return -1;
}

bool names_file(const EntryBuffer& record, std::string_view name) {
  // An empty name, or one longer than the name field, never matches.
  if (!entry_in_use(record) || name.empty() || name.size() > name_length) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // A space or zero byte in `name` would end the shown name early, so such a name can't match.
    if (byte == ' ' || byte == '\0' || record[entry_field::name + i] != byte) return false;
  }
  // A shorter name must be followed by a space or zero byte, so "AB" does not match a stored
  // "ABC".
  if (name.size() == name_length) return true;
  const unsigned char after = record[entry_field::name + name.size()];
  return after == ' ' || after == '\0';
}

const char* name_fault(std::string_view name) {
  if (name.empty() || name.size() > name_length) return "a name is 1 to 8 characters";
  if (name.find_first_of(" ,") != std::string_view::npos) return "a name holds no space or comma";
  for (const char c : name)
    if (!kel::plain_byte(static_cast<unsigned char>(c)))
      return "a name holds only characters from 0x20 to 0x7E";
  return nullptr;
}

std::array<unsigned char, name_length> padded_name(std::string_view name) {
  std::array<unsigned char, name_length> padded{};
  // Longer names are cut at name_length; the rest of the field is spaces.
  padded.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), name_length), padded.begin());
  return padded;
}

namespace {

// Upper case only: that is how format_host_name writes the go address.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HostNameParts parse_host_name(std::string_view host_name) {
  HostNameParts parts;
  parts.name = host_name;
  const std::size_t size = host_name.size();
  constexpr std::string_view go_mark = "_1_";
  constexpr std::size_t go_suffix = go_mark.size() + 4;
  // The size must exceed the seven suffix characters, so at least one name character remains.
  if (size > go_suffix && host_name.substr(size - go_suffix, go_mark.size()) == go_mark) {
    int goadd = 0;
    bool hex = true;
    // Builds the address from the last four characters, high digit first: "1A2F" gives 6703. A
    // character that is no hex digit clears `hex`, and the name falls through to the _T check.
    for (const char c : host_name.substr(size - 4)) {
      hex = hex && hex_digit(c) >= 0;
      goadd = goadd * 16 + std::max(hex_digit(c), 0);
    }
    if (hex) {
      parts = {host_name.substr(0, size - go_suffix), 1, true, goadd};
      return parts;
    }
  }
  // For "GAME_3", with 3 no more than type_mask, the name is "GAME" and the type is 3.
  if (size > 2 && host_name[size - 2] == '_' && host_name[size - 1] >= '0' &&
      host_name[size - 1] <= '0' + type_mask) {
    parts.name = host_name.substr(0, size - 2);
    parts.typ = host_name[size - 1] - '0';
  }
  return parts;
}

// Rounds up: 256 bytes give 1 page, 257 give 2 and 0 give 0.
int length_in_pages(long bytes) { return static_cast<int>((bytes + 255) / 256); }

}  // namespace floppy
