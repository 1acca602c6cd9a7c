// North Star hard-disk images: 512-byte sectors, 16 to a track, tracks back
// to back from offset 0. Within a track the sectors are interleaved: logical
// sector s (the order a file's data run through the track) lies at physical
// sector skew(s). The skew swaps 1/9, 3/11, 5/13 and 7/15 and leaves the even
// sectors in place, so it is its own inverse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace harddisk {

inline constexpr std::int32_t sector_size = 512;
inline constexpr std::int32_t sectors_per_track = 16;
inline constexpr std::int32_t track_size = sector_size * sectors_per_track;

constexpr std::int32_t skew(std::int32_t sector) {
  return sector % 2 != 0 ? (sector + 8) % sectors_per_track : sector;
}

// Byte offset of physical sector `phys_sector` of track `track_num`.
constexpr std::int64_t physical_offset(std::int32_t track_num, std::int32_t phys_sector) {
  return (static_cast<std::int64_t>(track_num) * sectors_per_track + phys_sector) * sector_size;
}

// 2 to the power n: 1 for n of 0 or less. Group sizes are powers of two up
// to 2^30; for n of 31 or more no such size fits and the result is 0.
std::int32_t pow2(std::int32_t n);

// 16-bit fields are stored low byte first.
int get_int16(const unsigned char* bytes);

// The two orders an image may hold a track's sectors in: the disk's own
// (logical sector s at physical sector skew(s)), or plain logical order, as
// kelremap writes it.
enum class SectorOrder { skewed, plain };

constexpr std::int32_t place_of(std::int32_t logical, SectorOrder order) {
  return order == SectorOrder::skewed ? skew(logical) : logical;
}

// Walks a run of consecutive logical sectors and positions the image on the
// physical place of each. Set imgoffset to the run's start, call calc_start,
// then call calc_skew before each 512-byte read from hdf.
struct SectorCursor {
  std::FILE* hdf = nullptr;
  std::int64_t imgoffset = 0;
  std::int32_t track_num = 0;
  std::int32_t sector_num = 0;
  std::int32_t phys_sector = 0;

  // Sets track_num and sector_num from imgoffset; a part sector is dropped.
  void calc_start();
  // Seeks hdf to the current logical sector's physical place, records that
  // sector in phys_sector, and moves on to the next logical sector. Returns
  // the offset sought to, or -1 when hdf refused the seek (a stream may refuse
  // to go past its end), since a read from where it stands would come from
  // the wrong sector.
  std::int64_t calc_skew();
};

// Reorders `count` whole tracks at `tracks` in place, trading the sector at
// position j of each track with the one at skew(j): a skewed track comes out
// in logical order and a logical one in skewed order.
void remap_tracks(unsigned char* tracks, std::size_t count);

enum class RemapOutcome { done, read_error, write_error };

// The image moves a chunk of whole tracks per system call: read straight into
// the buffer (a read this large bypasses the stream's own buffer), reordered
// in place, written from there.
inline constexpr std::size_t remap_chunk_tracks = 32;
using RemapChunk = std::array<unsigned char, remap_chunk_tracks * track_size>;

// kelremap's conversion: every track of `dsk` reordered by remap_tracks and
// written to `outf`, a last track cut short padded with zero bytes, so the
// output is a whole number of tracks. A read error loses the track it
// struck, after the whole tracks before it are written; the conversion stops
// at the first failed read or write.
RemapOutcome remap_image(std::FILE* dsk, std::FILE* outf, RemapChunk& chunk);

}  // namespace harddisk
