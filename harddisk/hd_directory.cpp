#include "harddisk/hd_directory.h"

#include <algorithm>
#include <cstring>

#include "common/printable.h"

namespace harddisk {

HdDirEntry decode_dir_entry(const DirEntryBuffer& entry) {
  HdDirEntry decoded;
  decoded.in_use = entry[dir_field::in_use] != 0;
  for (std::size_t i = 0; i < dir_name_length; ++i) {
    const unsigned char byte = entry[dir_field::name + i];
    if (byte == 0) break;
    decoded.name[i] = static_cast<char>(byte);
  }
  decoded.filesize = get_int16(&entry[dir_field::filesize]);
  decoded.dib_factor = entry[dir_field::dib_factor];
  decoded.first_group = get_int16(&entry[dir_field::first_group]);
  return decoded;
}

bool read_dir_entry(std::FILE* hdf, std::size_t index, DirEntryBuffer& entry) {
  const std::int64_t offset = directory_start + static_cast<std::int64_t>(index * dir_entry_size);
  return std::fseek(hdf, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(entry.data(), 1, entry.size(), hdf) == entry.size();
}

bool find_entry(std::FILE* hdf, const char* wanted, HdDirEntry& found) {
  bool matched = false;
  // A name of 14 characters fills its field; one of 15 or more never matches.
  walk_directory(hdf, [&](std::size_t, const HdDirEntry& entry) {
    matched = std::strcmp(entry.name.data(), wanted) == 0;
    if (matched) found = entry;
    return !matched;
  });
  return matched;
}

std::array<char, dir_name_length + 1> host_file_name(const HdDirEntry& entry) {
  auto name = entry.name;
  for (char& c : name)
    if (c != '\0') c = kel::host_name_byte(static_cast<unsigned char>(c));
  return name;
}

namespace {

std::int64_t group_offset(int group_address) {
  return static_cast<std::int64_t>(group_address) * track_size;
}

}  // namespace

FileLayout::FileLayout(const HdDirEntry& entry, const DibBuffer& dib, bool dib_read)
    : dib_(dib),
      dib_read_(dib_read),
      dib_size_(pow2(entry.dib_factor)),
      remaining_(entry.filesize),
      first_group_(entry.first_group) {}

FileLayout::Step FileLayout::next(SectorRun& run) {
  if (remaining_ == 0) return Step::done;
  if (first_) {
    first_ = false;
    // A group of one sector is all DIB: the file's data start in the next.
    if (dib_size_ > 1) {
      run = {first_group_, 1, std::min(dib_size_ - 1, remaining_)};
      remaining_ -= run.count;
      return Step::run;
    }
  }
  // A file that ends exactly at a group's end needs no end mark.
  if (!dib_read_) return Step::dib_unread;
  if (next_dib_entry_ == dib_entries) return Step::truncated;
  const int dibaddress = get_int16(&dib_[2 * next_dib_entry_++]);
  if (dibaddress == dib_end_mark) return Step::truncated;
  run = {dibaddress, 0, std::min(dib_size_, remaining_)};
  remaining_ -= run.count;
  return Step::run;
}

bool read_dib(std::FILE* hdf, const HdDirEntry& entry, DibBuffer& dib) {
  return std::fseek(hdf, static_cast<long>(group_offset(entry.first_group)), SEEK_SET) == 0 &&
         std::fread(dib.data(), 1, dib.size(), hdf) == dib.size();
}

namespace {

// A file's sectors move a few tracks per system call: whole tracks are read
// into one buffer, put in logical order in a second, and written from there.
constexpr std::int32_t tracks_per_chunk = 8;
using ChunkBuffer = std::array<unsigned char, tracks_per_chunk * track_size>;

// Copies one run, chunk by chunk. Sectors are taken in logical order; the
// first one the image does not hold whole ends the copy, after every sector
// before it has been written.
CopyOutcome copy_run(std::FILE* hdf, const SectorRun& run, SectorOrder order, std::FILE* uf,
                     ChunkBuffer& tracks, ChunkBuffer& sectors) {
  // A seek that fails leaves the stream where it was: nothing may be read.
  if (std::fseek(hdf, static_cast<long>(group_offset(run.track)), SEEK_SET) != 0)
    return CopyOutcome::read_error;
  // Logical sectors are counted from sector 0 of the run's first track.
  std::int32_t sector = run.first_sector;
  const std::int32_t end = run.first_sector + run.count;
  while (sector < end) {
    const std::int32_t chunk_start = sector - sector % sectors_per_track;
    const std::int32_t chunk_tracks =
        std::min(tracks_per_chunk, (end - 1) / sectors_per_track - sector / sectors_per_track + 1);
    const std::size_t delivered =
        std::fread(tracks.data(), 1, static_cast<std::size_t>(chunk_tracks * track_size), hdf);
    const std::int32_t chunk_end = std::min(end, chunk_start + chunk_tracks * sectors_per_track);
    std::size_t filled = 0;
    bool whole = true;
    for (; sector < chunk_end; ++sector) {
      const std::int32_t track = (sector - chunk_start) / sectors_per_track;
      const auto at = static_cast<std::size_t>(
          physical_offset(track, place_of(sector % sectors_per_track, order)));
      if (at + sector_size > delivered) {
        whole = false;
        break;
      }
      std::memcpy(sectors.data() + filled, tracks.data() + at, sector_size);
      filled += sector_size;
    }
    if (filled > 0 && std::fwrite(sectors.data(), 1, filled, uf) != filled)
      return CopyOutcome::write_error;
    if (!whole) return CopyOutcome::read_error;
  }
  return CopyOutcome::copied;
}

}  // namespace

CopyOutcome copy_file(std::FILE* hdf, const HdDirEntry& entry, std::FILE* uf,
                      SectorOrder order) {
  DibBuffer dib{};
  const bool dib_read = read_dib(hdf, entry, dib);
  FileLayout layout(entry, dib, dib_read);
  ChunkBuffer tracks;
  ChunkBuffer sectors;
  for (SectorRun run;;) {
    switch (layout.next(run)) {
      case FileLayout::Step::done: return CopyOutcome::copied;
      case FileLayout::Step::truncated: return CopyOutcome::truncated;
      case FileLayout::Step::dib_unread: return CopyOutcome::read_error;
      case FileLayout::Step::run: break;
    }
    const CopyOutcome outcome = copy_run(hdf, run, order, uf, tracks, sectors);
    if (outcome != CopyOutcome::copied) return outcome;
  }
}

}  // namespace harddisk
