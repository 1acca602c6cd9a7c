/*
 * Runs kelremap on images made of 16-sector tracks and checks that each odd sector trades places
 * with the sector eight on, even sectors staying put. The conversion is its own inverse, and a
 * short last track is padded with zero bytes to a whole track. Opening failures, including an
 * output that is the input under another name, print the message and the usage and exit with 2.
 * Failed reads and writes exit with 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::hd_sector;
using kel_test::hd_track;
using kel_test::Workdir;

// What kelremap prints after a successful conversion.
const std::string done = "\nDONE\n\n";

// Every opening refusal is followed by the same usage text.
std::string usage_after(const std::string& message) {
  return message +
         "\n   USAGE: kelremap  <northstar-hd-image> <unskewed image>\n"
         "      OR:  kelremap  <unskewed image> <northstar-hd-image>\n\n";
}

// Sector `position` of `track` lies at track * hd_track + position * hd_sector.
std::string sector_of(const std::string& image, std::size_t track, std::size_t position) {
  return image.substr(track * hd_track + position * hd_sector, hd_sector);
}

TEST(Kelremap, TradesTheOddSectorsEightApartInEveryTrack) {
  Workdir work;
  const std::string input = kel_test::pattern(3 * hd_track, 7);
  work.write("skewed.img", input);

  const auto result = work.run("kelremap", {"skewed.img", "plain.img"});
  EXPECT_EQ(result.out, done);
  EXPECT_EQ(result.status, 0);
  const std::string output = work.read("plain.img");
  ASSERT_EQ(output.size(), input.size());
  // Even positions keep their sector. Odd k takes sector (k + 8) % 16, so 1 and 9 trade, then 3
  // and 11, and so on.
  const std::size_t partner[16] = {0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12, 5, 14, 7};
  for (std::size_t track = 0; track < 3; ++track)
    for (std::size_t k = 0; k < 16; ++k)
      EXPECT_EQ(sector_of(output, track, k), sector_of(input, track, partner[k]))
          << "track " << track << " sector " << k;

  // The conversion is its own inverse.
  EXPECT_EQ(work.run("kelremap", {"plain.img", "again.img"}).status, 0);
  EXPECT_EQ(work.read("again.img"), input);
  // The input file is left as it was.
  EXPECT_EQ(work.read("skewed.img"), input);
}

TEST(Kelremap, EmptyInputGivesAnEmptyOutput) {
  Workdir work;
  work.write("empty.img", "");
  const auto result = work.run("kelremap", {"empty.img", "out.img"});
  EXPECT_EQ(result.out, done);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("out.img"), "");
}

TEST(Kelremap, PadsAPartialLastTrackWithZeroBytes) {
  Workdir work;
  // One whole track, then seven sectors and a 100-byte piece.
  const std::string input = kel_test::pattern(hd_track + 7 * hd_sector + 100, 3);
  work.write("cut.img", input);

  EXPECT_EQ(work.run("kelremap", {"cut.img", "out.img"}).out, done);
  const std::string output = work.read("out.img");
  // 1 whole track plus 7 sectors and 100 bytes round up to 2 tracks.
  ASSERT_EQ(output.size(), 2 * hd_track);
  // Position 9 (slot 1) lies beyond the input: zero. Slot 9 holds position 1.
  EXPECT_EQ(sector_of(output, 1, 1), std::string(hd_sector, '\0'));
  EXPECT_EQ(sector_of(output, 1, 9), sector_of(input, 1, 1));
  // Slot 15 holds position 7, the short piece, padded.
  EXPECT_EQ(sector_of(output, 1, 15),
            input.substr(hd_track + 7 * hd_sector, 100) + std::string(hd_sector - 100, '\0'));

  EXPECT_EQ(work.run("kelremap", {"out.img", "back.img"}).status, 0);
  // Converting back gives the input followed by the zero padding.
  EXPECT_EQ(work.read("back.img"), input + std::string(2 * hd_track - input.size(), '\0'));
}

// Far more tracks than are read at once, the last one cut short.
TEST(Kelremap, ConvertsLongImagesTrackByTrack) {
  Workdir work;
  // 70 whole tracks and a last one of 3 sectors and 5 bytes.
  const std::size_t tracks = 71;
  const std::string input = kel_test::pattern((tracks - 1) * hd_track + 3 * hd_sector + 5, 13);
  work.write("long.img", input);
  EXPECT_EQ(work.run("kelremap", {"long.img", "out.img"}).out, done);

  const std::string padded = input + std::string(tracks * hd_track - input.size(), '\0');
  std::string expected;
  for (std::size_t track = 0; track < tracks; ++track)
    for (std::size_t k = 0; k < 16; ++k)
      expected += sector_of(padded, track, k % 2 != 0 ? (k + 8) % 16 : k);
  EXPECT_EQ(work.read("out.img"), expected);
}

TEST(Kelremap, RefusesMissingInputsAndOutputsWithTheUsage) {
  Workdir work;
  // A missing input is refused before any output file is created.
  auto result = work.run("kelremap", {"missing.img", "out.img"});
  EXPECT_EQ(result.out, usage_after("Can't open disk \"missing.img\". Aborting.\n"));
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(work.exists("out.img"));

  // With no arguments, the input name is empty.
  result = work.run("kelremap", {});
  EXPECT_EQ(result.out, usage_after("Can't open disk \"\". Aborting.\n"));
  EXPECT_EQ(result.status, 2);

  work.write("disk.img", kel_test::pattern(hd_track, 1));
  result = work.run("kelremap", {"disk.img"});
  // With one argument, the output name is empty.
  EXPECT_EQ(result.out, usage_after("Can't open output disk \"\". Aborting.\n"));
  EXPECT_EQ(result.status, 2);

  // A directory as input is reported as a failure to open the disk.
  result = work.run("kelremap", {".", "out.img"});
  EXPECT_EQ(result.out, usage_after("Can't open disk \".\". Aborting.\n"));
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(work.exists("out.img"));

  result = work.run("kelremap", {"disk.img", "."});
  EXPECT_EQ(result.out, usage_after("Can't open output disk \".\". Aborting.\n"));
  EXPECT_EQ(result.status, 2);
  // Every message goes to standard output, none to standard error.
  EXPECT_EQ(result.err, "");
}

TEST(Kelremap, NeverTruncatesTheInputNamedAsOutput) {
  Workdir work;
  const std::string input = kel_test::pattern(2 * hd_track, 5);
  work.write("disk.img", input);
  work.symlink("disk.img", "link.img");
  ASSERT_EQ(::link(work.path("disk.img").c_str(), work.path("hard.img").c_str()), 0);

  // The input under four names: itself, a ./ path, a symbolic link and a hard link. Each is
  // refused, and the input keeps its bytes.
  for (const std::string output : {"disk.img", "./disk.img", "link.img", "hard.img"}) {
    const auto result = work.run("kelremap", {"disk.img", output});
    EXPECT_EQ(result.out,
              usage_after("Output disk \"" + output + "\" is the input disk. Aborting.\n"));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(work.read("disk.img"), input) << output;
  }
}

TEST(Kelremap, ReportsFailedReadsAndWrites) {
  Workdir work;
  work.write("disk.img", kel_test::pattern(4 * hd_track, 2));
  // Writing to /dev/full fails with "no space", which is reported with status 1, not the opening
  // status 2.
  auto result = work.run("kelremap", {"disk.img", "/dev/full"});
  EXPECT_EQ(result.out, "Can't write output disk \"/dev/full\". Aborting.\n");
  EXPECT_EQ(result.status, 1);

  // Reading a process's memory from address 0 fails with an I/O error rather
  // than an end of file.
  result = work.run("kelremap", {"/proc/self/mem", "out.img"});
  EXPECT_EQ(result.out, "Can't read disk \"/proc/self/mem\". Aborting.\n");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
