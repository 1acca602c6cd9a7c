/*
 * Checks the hard-disk geometry helpers. A track holds 16 sectors of 512 bytes (8,192 bytes), and
 * skew reorders the sectors within a track. SectorCursor turns imgoffset into a track and sector
 * through calc_start. Each later calc_skew returns the byte offset of the physical sector for the
 * current logical one and then steps forward, seeking hdf when it is set. So calc_start has to
 * follow each change of imgoffset before sectors are walked. pow2 and the 16-bit reader are
 * checked for their edge values.
 */
#include "harddisk/hd_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using harddisk::SectorCursor;

// Even sectors stay in place and odd ones swap with the sector 8 away (1↔9, 3↔11), so applying
// skew twice gives back s.
TEST(Skew, SwapsOddSectorsEightApartAndIsItsOwnInverse) {
  const int expected[16] = {0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12, 5, 14, 7};
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(harddisk::skew(s), expected[s]) << s;
    EXPECT_EQ(harddisk::skew(harddisk::skew(s)), s) << s;
  }
}

// track = offset / 8192 and sector = (offset % 8192) / 512. For example, 25,088 = 3·8192 + 512
// gives track 3, sector 1, while 25,000 leaves 424 bytes, which is still sector 0.
TEST(Cursor, StartsAtTheTrackAndSectorOfAnOffset) {
  SectorCursor cursor;
  const struct { std::int64_t offset; int track, sector; } cases[] = {
      {65'536, 8, 0}, {25'088, 3, 1}, {25'000, 3, 0}, {0, 0, 0},
      {65'535LL * 8'192 + 512, 65'535, 1}};
  for (const auto& c : cases) {
    cursor.imgoffset = c.offset;
    cursor.calc_start();
    EXPECT_EQ(cursor.track_num, c.track) << c.offset;
    EXPECT_EQ(cursor.sector_num, c.sector) << c.offset;
  }
}

// At track 3, logical sector 15 is physical sector skew(15) = 7, at (3·16 + 7)·512 = 28,160.
// Stepping past sector 15 wraps to track 4, sector 0.
TEST(Cursor, WalksLogicalSectorsThroughTheSkewAcrossTracks) {
  SectorCursor cursor;
  cursor.track_num = 3;
  cursor.sector_num = 15;
  EXPECT_EQ(cursor.calc_skew(), 28'160);
  EXPECT_EQ(cursor.phys_sector, 7);
  EXPECT_EQ(cursor.track_num, 4);
  EXPECT_EQ(cursor.sector_num, 0);

  // From track 5, sector 1, the physical sectors are 9, 2, 11 and 4, at (80 + p)·512: 45,568,
  // 41,984, 46,592 and 43,008.
  cursor.imgoffset = 5 * 8'192 + 512;
  cursor.calc_start();
  std::vector<std::int64_t> visited;
  for (int i = 0; i < 4; ++i) visited.push_back(cursor.calc_skew());
  EXPECT_EQ(visited, (std::vector<std::int64_t>{45'568, 41'984, 46'592, 43'008}));
}

// Track 2, sector 3 is physical sector 11, so the stream is left at (32 + 11)·512. Seeking past
// the end of the empty tmpfile is allowed, and ftell reports that position.
TEST(Cursor, PositionsTheImageStream) {
  std::FILE* image = std::tmpfile();
  ASSERT_NE(image, nullptr);
  SectorCursor cursor;
  cursor.hdf = image;
  cursor.imgoffset = 2 * 8'192 + 3 * 512;
  cursor.calc_start();
  cursor.calc_skew();
  EXPECT_EQ(std::ftell(image), (2 * 16 + 11) * 512);
  std::fclose(image);
}

// Negative exponents give 1. Exponents of 31 or more give 0 instead of overflowing int.
TEST(Pow2, DoublesFromOneAndNeverOverflows) {
  EXPECT_EQ(harddisk::pow2(0), 1);
  EXPECT_EQ(harddisk::pow2(4), 16);
  EXPECT_EQ(harddisk::pow2(9), 512);
  EXPECT_EQ(harddisk::pow2(30), 1 << 30);
  EXPECT_EQ(harddisk::pow2(-1), 1);
  EXPECT_EQ(harddisk::pow2(INT_MIN), 1);
  EXPECT_EQ(harddisk::pow2(31), 0);
  EXPECT_EQ(harddisk::pow2(255), 0);
}

// Low byte first and unsigned: FF FF gives 65,535, and 00 01 gives 256.
TEST(HdInt16, IsUnsigned) {
  const unsigned char bytes[] = {0xFF, 0xFF, 0x00, 0x01};
  EXPECT_EQ(harddisk::get_int16(bytes), 65'535);
  EXPECT_EQ(harddisk::get_int16(bytes + 2), 256);
}

}  // namespace
