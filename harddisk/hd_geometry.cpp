/*
 * Holds the sector arithmetic and track reordering. pow2 and get_int16 decode directory and DIB
 * fields. SectorCursor turns a run's byte offset into a track and logical sector, then seeks to
 * each sector's skewed place in turn. remap_image streams an image through a chunk buffer and
 * swaps each whole track's skew pairs with remap_tracks.
 */
#include "harddisk/hd_geometry.h"

#include <cstring>

namespace harddisk {

std::int32_t pow2(std::int32_t n) {
  // Shifting to 2^31 would reach the sign bit, so 0 marks the absent size.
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
  // For example, offset 9,216 gives track 1 and a remainder of 1,024, which is logical sector 2.
  sector_num = (offset - track_num * track_size) / sector_size;
}

std::int64_t SectorCursor::calc_skew() {
  phys_sector = skew(sector_num);
  const std::int64_t offset = physical_offset(track_num, phys_sector);
  const bool refused =
      hdf != nullptr && std::fseek(hdf, static_cast<long>(offset), SEEK_SET) != 0;
  // The cursor moves on even when the seek was refused, so the next call still targets the next
  // sector.
  if (++sector_num >= sectors_per_track) {
    ++track_num;
    sector_num = 0;
  }
  return refused ? -1 : offset;
}

void remap_tracks(unsigned char* tracks, std::size_t count) {
  for (unsigned char* track = tracks; track != tracks + count * track_size; track += track_size)
    for (std::int32_t j = 0; j < sectors_per_track; ++j)
      // The skew is its own inverse: each pair is traded once, from its lower end.
      if (skew(j) > j) {
        unsigned char* low = track + j * sector_size;
        unsigned char* high = track + skew(j) * sector_size;
        std::array<unsigned char, sector_size> held;
        std::memcpy(held.data(), low, sector_size);
        std::memcpy(low, high, sector_size);
        std::memcpy(high, held.data(), sector_size);
      }
}

RemapOutcome remap_image(std::FILE* dsk, std::FILE* outf, RemapChunk& chunk) {
  const auto track = static_cast<std::size_t>(track_size);
  for (;;) {
    const std::size_t delivered = std::fread(chunk.data(), 1, chunk.size(), dsk);
    const bool read_failed = std::ferror(dsk) != 0;
    // After a read error only fully delivered tracks count; at end of file a part track rounds up,
    // so 10,000 bytes give 2 tracks, 6,384 of them zeroed.
    const std::size_t tracks =
        read_failed ? delivered / track : (delivered + track - 1) / track;
    const std::size_t length = tracks * track;
    if (delivered < length) std::memset(chunk.data() + delivered, 0, length - delivered);
    remap_tracks(chunk.data(), tracks);
    if (std::fwrite(chunk.data(), 1, length, outf) != length) return RemapOutcome::write_error;
    if (read_failed) return RemapOutcome::read_error;
    // A short read without an error means end of file.
    if (delivered < chunk.size()) return RemapOutcome::done;
  }
}

}  // namespace harddisk
