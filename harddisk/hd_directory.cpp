#include "harddisk/hd_directory.h"

#include <algorithm>
#include <cstring>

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
    if (c == '/') c = '_';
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

CopyOutcome copy_file(std::FILE* hdf, const HdDirEntry& entry, std::FILE* uf,
                      SectorOrder order) {
  DibBuffer dib{};
  const bool dib_read = read_dib(hdf, entry, dib);
  FileLayout layout(entry, dib, dib_read);
  SectorCursor cursor;
  cursor.hdf = hdf;
  cursor.order = order;
  SectorBuffer xferbuff{};
  for (SectorRun run;;) {
    switch (layout.next(run)) {
      case FileLayout::Step::done: return CopyOutcome::copied;
      case FileLayout::Step::truncated: return CopyOutcome::truncated;
      case FileLayout::Step::dib_unread: return CopyOutcome::read_error;
      case FileLayout::Step::run: break;
    }
    cursor.imgoffset = group_offset(run.track) + std::int64_t{run.first_sector} * sector_size;
    cursor.calc_start();
    for (std::int32_t i = 0; i < run.count; ++i) {
      if (cursor.calc_skew() < 0 ||
          std::fread(xferbuff.data(), 1, xferbuff.size(), hdf) != xferbuff.size())
        return CopyOutcome::read_error;
      if (std::fwrite(xferbuff.data(), 1, xferbuff.size(), uf) != xferbuff.size())
        return CopyOutcome::write_error;
    }
  }
}

}  // namespace harddisk
