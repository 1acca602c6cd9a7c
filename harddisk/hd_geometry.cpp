#include "harddisk/hd_geometry.h"

namespace harddisk {

std::int32_t pow2(std::int32_t n) {
  if (n >= 31) return 0;
  std::int32_t value = 1;
  for (std::int32_t i = 0; i < n; ++i) value <<= 1;
  return value;
}

int get_int16(const unsigned char* bytes) {
  return bytes[0] + 256 * bytes[1];
}

void SectorCursor::calc_start() {
  // Offsets in use stay below 2^31 (track numbers are 16-bit), so the low
  // 32 bits carry the whole offset.
  const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(imgoffset));
  track_num = offset / track_size;
  sector_num = (offset - track_num * track_size) / sector_size;
}

std::int64_t SectorCursor::calc_skew() {
  phys_sector = place_of(sector_num, order);
  const std::int64_t offset = physical_offset(track_num, phys_sector);
  const bool refused =
      hdf != nullptr && std::fseek(hdf, static_cast<long>(offset), SEEK_SET) != 0;
  if (++sector_num >= sectors_per_track) {
    ++track_num;
    sector_num = 0;
  }
  return refused ? -1 : offset;
}

std::size_t read_track_remapped(std::FILE* dsk, TrackBuffer& sector) {
  sector.fill(0);
  std::size_t delivered = 0;
  for (std::int32_t j = 0; j < sectors_per_track; ++j) {
    unsigned char* slot = sector.data() + skew(j) * sector_size;
    const std::size_t got = std::fread(slot, 1, sector_size, dsk);
    delivered += got;
    if (got < static_cast<std::size_t>(sector_size)) break;
  }
  return delivered;
}

RemapOutcome remap_image(std::FILE* dsk, std::FILE* outf, TrackBuffer& sector) {
  for (;;) {
    const std::size_t delivered = read_track_remapped(dsk, sector);
    if (std::ferror(dsk)) return RemapOutcome::read_error;
    if (delivered == 0) return RemapOutcome::done;
    if (std::fwrite(sector.data(), 1, sector.size(), outf) != sector.size())
      return RemapOutcome::write_error;
    if (delivered < sector.size()) return RemapOutcome::done;
  }
}

}  // namespace harddisk
