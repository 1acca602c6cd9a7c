#include "harddisk/hd_directory.h"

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

CopyOutcome copy_file(std::FILE* hdf, const HdDirEntry& entry, std::FILE* uf) {
  const std::int32_t dib_size = pow2(entry.dib_factor);

  DibBuffer dib{};
  const bool dib_read =
      std::fseek(hdf, static_cast<long>(group_offset(entry.first_group)), SEEK_SET) == 0 &&
      std::fread(dib.data(), 1, dib.size(), hdf) == dib.size();

  // The first group's sector 0 is the DIB itself; its data start at sector 1.
  SectorCursor cursor;
  cursor.hdf = hdf;
  cursor.imgoffset = group_offset(entry.first_group) + sector_size;
  cursor.calc_start();
  std::int32_t dib_sectors = dib_size - 1;
  std::size_t next_dib_entry = 0;
  std::int32_t filesize = entry.filesize;

  SectorBuffer xferbuff{};
  for (;;) {
    for (std::int32_t i = 0; i < dib_sectors && filesize > 0; ++i) {
      if (cursor.calc_skew() < 0 ||
          std::fread(xferbuff.data(), 1, xferbuff.size(), hdf) != xferbuff.size())
        return CopyOutcome::read_error;
      if (std::fwrite(xferbuff.data(), 1, xferbuff.size(), uf) != xferbuff.size())
        return CopyOutcome::write_error;
      --filesize;
    }
    // A file that ends exactly at a group's end needs no end mark.
    if (filesize == 0) return CopyOutcome::copied;
    if (!dib_read) return CopyOutcome::read_error;
    if (next_dib_entry == dib_entries) return CopyOutcome::truncated;
    const int dibaddress = get_int16(&dib[2 * next_dib_entry++]);
    if (dibaddress == dib_end_mark) return CopyOutcome::truncated;
    cursor.imgoffset = group_offset(dibaddress);
    cursor.calc_start();
    dib_sectors = dib_size;
  }
}

}  // namespace harddisk
