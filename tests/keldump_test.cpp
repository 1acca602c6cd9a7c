/*
 * Runs keldump, which unpacks each in-use floppy entry into a host file in the working directory,
 * and checks its messages, status and files. The host name is the entry name cut at a space or
 * zero byte, with slashes turned into underscores, then _type and, for type 1, _ plus the go
 * address in hex. The size column is rounded up to whole kilobytes: 768 bytes show as 1K and 1280
 * bytes as 2K. Block size follows the image's density, not the entry's flag. Failures still unpack
 * the other files but make the exit status 1.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::pattern;
using kel_test::Workdir;
using Names = std::vector<std::string>;

// The size text is passed exactly as printed, leading space included, so that " 1K" and "88K" line
// up.
std::string extracting(const std::string& size, const std::string& name) {
  return "\nExtracting File:\t" + size + "\t" + name;
}

// A run that gets through the directory ends its output with these two newlines.
const std::string ending = "\n\n";

TEST(Keldump, UnpacksTheLabelOfABlankImageOfEitherDensity) {
  Workdir work;
  FloppyImage dd(kel_test::double_density_length);
  dd.entry(0, "DISK1", 0, 4, 0x80);
  work.write("dd.img", dd.bytes);
  const auto result = work.run("keldump", {"dd.img"});
  EXPECT_EQ(result.out, extracting(" 2K", "DISK1_0") + ending);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // On a double-density image 4 blocks make 2048 bytes, while the single-density label below gets
  // 1024 bytes.
  EXPECT_EQ(work.read("DISK1_0"), dd.bytes.substr(0, 2048));

  FloppyImage sd(kel_test::single_density_length);
  sd.entry(0, "SD", 0, 4, 0x00);
  work.write("sd.img", sd.bytes);
  EXPECT_EQ(work.run("keldump", {"sd.img"}).out, extracting(" 1K", "SD_0") + ending);
  EXPECT_EQ(work.read("SD_0"), sd.bytes.substr(0, 1024));
  EXPECT_EQ(work.names(), (Names{"DISK1_0", "SD_0", "dd.img", "sd.img"}));
}

TEST(Keldump, CopiesBlocksOfTheImagesOwnSize) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  // Distinct bytes from block 10 onward let each extracted file be matched against its exact
  // range.
  image.block(10, pattern(20 * 256, 1));
  image.entry(0, "THREE", 10, 3, 0x02)
      .entry(1, "FOUR", 11, 4, 0x02)
      .entry(2, "FIVE", 12, 5, 0x03)
      .entry(3, "FLAGGED", 13, 2, 0x82)  // a double-density flag changes nothing
      .entry(4, "PROG", 14, 1, 0x01, 0x0100)
      .entry(5, "EMPTY", 15, 0, 0x02)     // no blocks: no file
      .entry(6, " HIDDEN", 16, 1, 0x02);  // not in use
  work.write("sd.img", image.bytes);

  const auto result = work.run("keldump", {"sd.img"});
  // FLAGGED keeps 256-byte blocks despite flag 0x82: 2 blocks make 512 bytes, shown as 1K. PROG's
  // go address becomes part of its name.
  EXPECT_EQ(result.out, extracting(" 1K", "THREE_2") + extracting(" 1K", "FOUR_2") +
                            extracting(" 2K", "FIVE_3") + extracting(" 1K", "FLAGGED_2") +
                            extracting(" 1K", "PROG_1_0100") + ending);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("THREE_2"), image.bytes.substr(10 * 256, 3 * 256));
  EXPECT_EQ(work.read("FOUR_2"), image.bytes.substr(11 * 256, 4 * 256));
  EXPECT_EQ(work.read("FIVE_3"), image.bytes.substr(12 * 256, 5 * 256));
  EXPECT_EQ(work.read("FLAGGED_2"), image.bytes.substr(13 * 256, 2 * 256));
  EXPECT_EQ(work.read("PROG_1_0100"), image.bytes.substr(14 * 256, 256));
  EXPECT_EQ(work.names(),
            (Names{"FIVE_3", "FLAGGED_2", "FOUR_2", "PROG_1_0100", "THREE_2", "sd.img"}));
  // Extraction must leave the image unchanged.
  EXPECT_EQ(work.read("sd.img"), image.bytes);
}

TEST(Keldump, NamesHostFilesWithinTheCurrentDirectory) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  // The expected names are "A BCDEFG" to A_2, "AB\0CD" to AB_2, "../../ab" to .._.._ab_2, and
  // "/tmp/x" to _tmp_x_1_BEEF. None of them can leave the working directory.
  image.entry(0, "A BCDEFG", 4, 1, 0x02)
      .entry(1, std::string("AB\0CD", 5), 5, 1, 0x02)
      .entry(2, "../../ab", 6, 1, 0x02)
      .entry(3, "/tmp/x", 7, 1, 0x01, 0xBEEF);
  work.write("sd.img", image.bytes);
  const auto result = work.run("keldump", {"sd.img"});
  EXPECT_EQ(result.out, extracting(" 1K", "A_2") + extracting(" 1K", "AB_2") +
                            extracting(" 1K", ".._.._ab_2") +
                            extracting(" 1K", "_tmp_x_1_BEEF") + ending);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.names(), (Names{".._.._ab_2", "AB_2", "A_2", "_tmp_x_1_BEEF", "sd.img"}));
}

// CPM CCP and CPM BDOS both give CPM_6: the first file stays whole, and a
// file that was there before the run is replaced.
TEST(Keldump, NeverOverwritesAFileWrittenInTheSameRun) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  // Both CPM entries are type 6 and their names end at the space, so both map to CPM_6.
  image.block(4, pattern(4 * 256, 5)).entry(0, "CPM CCP", 4, 2, 0x06);
  image.entry(1, "CPM BDOS", 6, 1, 0x06).entry(2, "OLD", 7, 1, 0x02);
  work.write("cpm.img", image.bytes);
  // OLD_2 exists before the run and is expected to be replaced by the entry's block.
  work.write("OLD_2", "there before");

  const auto result = work.run("keldump", {"cpm.img"});
  EXPECT_EQ(result.out, extracting(" 1K", "CPM_6") +
                            "\nSkipping \"CPM BDOS\": \"CPM_6\" was written for an earlier file" +
                            extracting(" 1K", "OLD_2") + ending);
  // The skipped entry alone makes the status 1.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("CPM_6"), image.bytes.substr(4 * 256, 2 * 256));
  EXPECT_EQ(work.read("OLD_2"), image.bytes.substr(7 * 256, 256));
  EXPECT_EQ(work.names(), (Names{"CPM_6", "OLD_2", "cpm.img"}));
}

TEST(Keldump, MakesUpBlocksPastTheEndWithZeroBytes) {
  Workdir work;
  // 6 whole blocks and 100 bytes of a seventh. RICH fills the block buffer
  // with data that must not show up in the blocks SHORT can't read.
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "RICH", 4, 1, 0x02).entry(1, "SHORT", 5, 4, 0x02);
  image.block(4, pattern(2 * 256, 3));
  // The image is cut to 1636 bytes. SHORT's blocks 5 to 8 become block 5 whole, 100 bytes of block
  // 6, and nothing of blocks 7 and 8.
  image.bytes.resize(6 * 256 + 100);
  image.block(6, std::string(100, 'x'));
  work.write("cut.img", image.bytes);

  const auto result = work.run("keldump", {"cut.img"});
  const std::string faulty = " Faulty read on NS-file SHORT_2\n";
  // Blocks 6, 7 and 8 each give one faulty-read line, so there are three lines.
  EXPECT_EQ(result.out, extracting(" 1K", "RICH_2") + extracting(" 1K", "SHORT_2") +
                            faulty + faulty + faulty + ending);
  EXPECT_EQ(result.status, 1);
  // The expected file is 256 + 100 + 156 + 512 = 1024 bytes. The missing parts are zeros, not
  // RICH's leftover bytes.
  EXPECT_EQ(work.read("SHORT_2"), image.bytes.substr(5 * 256, 256) + std::string(100, 'x') +
                                      std::string(156 + 2 * 256, '\0'));
  EXPECT_EQ(work.read("RICH_2"), image.bytes.substr(4 * 256, 256));
  EXPECT_EQ(work.read("cut.img"), image.bytes);
}

// A disk whose entry from block 0 covers the whole disk is kept by another
// system: its other entries are that system's, and nothing is unpacked. One
// block less keeps nothing. A single-sided disk is covered by 350 blocks,
// whatever the other system's entries claim past them.
TEST(Keldump, UnpacksNothingOfADiskAnotherSystemKeeps) {
  // Each row gives an image and the whole expected output. Whether a row is kept is read from that
  // output below.
  struct Row {
    std::string what;
    FloppyImage image;
    std::string out;
  };
  const std::string sd_kept = "\nThe disk is kept by another system: \"KEEP OUT\" (entry 2) covers ";
  const std::vector<Row> rows = {
      {"single density, one block short",
       FloppyImage(kel_test::single_density_length).entry(2, "KEEP OUT", 0, 349, 0x00),
       extracting("88K", "KEEP_0") + ending},
      {"single density",
       FloppyImage(kel_test::single_density_length).entry(2, "KEEP OUT", 0, 350, 0x00)
           .entry(5, "CODE", 4, 0xFFFF, 0x00),
       sd_kept + "blocks 0-349; nothing unpacked\n"},
      {"single-sided",
       FloppyImage(kel_test::single_sided_double_length).entry(0, "CP/M", 0, 4, 0x80)
           .entry(3, "CPM", 0, 350, 0x80).entry(28, "\xc3\x01\xe4", 300, 2'000, 0x80),
       "\nThe disk is kept by CP/M: \"CPM\" (entry 3) covers blocks 0-349; nothing unpacked. "
       "Read its files with cpmtools: cpmls -f mdsad175 disk.img\n"},
      {"double-sided, one block short",
       FloppyImage(kel_test::double_density_length).entry(0, "DISKETTE", 0, 699, 0x80),
       extracting("350K", "DISKETTE_0") + ending},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Workdir work;
    work.write("disk.img", row.image.bytes);
    const auto result = work.run("keldump", {"disk.img"});
    EXPECT_EQ(result.out, row.out);
    // A kept disk exits 1 and leaves only the image. Otherwise exactly one file is extracted and
    // the status is 0.
    const bool kept = row.out.find("kept") != std::string::npos;
    EXPECT_EQ(result.status, kept ? 1 : 0);
    EXPECT_EQ(work.names().size(), kept ? 1u : 2u);
  }
}

TEST(Keldump, ReportsHostFilesItCannotCreateOrWrite) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "DIR", 4, 1, 0x02)
      .entry(1, "FULL", 5, 2, 0x02)
      .entry(2, "GOOD", 6, 1, 0x02);
  image.block(4, pattern(3 * 256, 4));
  work.write("sd.img", image.bytes);
  // A directory already named DIR_2 makes creating that host file fail.
  ASSERT_EQ(::mkdir(work.path("DIR_2").c_str(), 0755), 0);

  // The disk takes one block of a file and no more: FULL_2's second fails.
  const auto result = work.run_with("keldump", {"sd.img"}, {.file_size_limit = 256});
  EXPECT_EQ(result.out, "\nCan't create Unix-file DIR_2" + extracting(" 1K", "FULL_2") +
                            " Faulty write on Unix-file FULL_2\n" +
                            extracting(" 1K", "GOOD_2") + ending);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("GOOD_2"), image.bytes.substr(6 * 256, 256));
  EXPECT_EQ(work.read("sd.img"), image.bytes);
}

TEST(Keldump, NeverWritesOverTheImage) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "HELLO", 4, 1, 0x02).entry(1, "LINKED", 4, 1, 0x02);
  // The image is named HELLO_2, which is also HELLO's host name, and LINKED_2 points to it. Both
  // are refused, so the image survives.
  work.write("HELLO_2", image.bytes);
  work.symlink("HELLO_2", "LINKED_2");

  const auto result = work.run("keldump", {"HELLO_2"});
  EXPECT_EQ(result.out,
            "\nCan't create Unix-file HELLO_2\nCan't create Unix-file LINKED_2" + ending);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("HELLO_2"), image.bytes);
}

TEST(Keldump, RefusesWrongArgumentsAndUnopenableImages) {
  Workdir work;
  work.write("a.img", FloppyImage().bytes);
  const std::string usage = "USAGE:keldump <nsdos-disk-image filename>\n";
  // No arguments, two plain arguments, -b without a report plus image, and the unknown -x all
  // print the usage and exit 1.
  for (const auto& args : {std::vector<std::string>{}, {"a.img", "a.img"}, {"-b", "a.img"},
                           {"-x", "r.csv", "a.img"}}) {
    const auto result = work.run("keldump", args);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.status, 1);
  }
  for (const std::string missing : {"missing.img", "", "."}) {
    const auto result = work.run("keldump", {missing});
    EXPECT_EQ(result.out, "Can't open " + missing + ".\n") << missing;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
  // A refused command line or an unopenable image creates no file.
  EXPECT_EQ(work.names(), (Names{"a.img"}));
}

// A file that holds unreadable blocks is still written whole, its blocks as
// the image holds them, and a line tells which; the other files' lines are
// as ever. A report that is not FluxEngine's unpacks nothing.
TEST(Keldump, TellsTheFilesThatHoldUnreadableBlocks) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "GAP", 4, 3, 0x02).entry(1, "WHOLE", 7, 1, 0x02).entry(2, "FLUX", 8, 2, 0x02)
      .block(4, pattern(6 * 256, 5)).unreadable(5);
  work.write("a.img", image.bytes);
  // Each row is cylinder, side, sector and status. The not-found sector 9 falls in FLUX's blocks 8
  // and 9, and the OK row adds nothing.
  work.write("r.csv", kel_test::flux_report({{0, 0, 9, "sector not found"}, {0, 0, 4, "OK"}}));
  const std::string gap = " NS-file GAP_2 holds 1 unreadable block: 5\n";
  const std::string whole_out = extracting(" 1K", "WHOLE_2") + extracting(" 1K", "FLUX_2");
  auto result = work.run("keldump", {"a.img"});
  EXPECT_EQ(result.out, extracting(" 1K", "GAP_2") + gap + whole_out + ending);
  EXPECT_EQ(result.status, 1);
  // With -b, FLUX's line is printed right after its own extraction line, and its file is still
  // written whole.
  result = work.run("keldump", {"-b", "r.csv", "a.img"});
  EXPECT_EQ(result.out, extracting(" 1K", "GAP_2") + gap + whole_out +
                            " NS-file FLUX_2 holds 1 unreadable block: 9\n" + ending);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("GAP_2"), image.bytes.substr(4 * 256, 3 * 256));
  EXPECT_EQ(work.read("FLUX_2"), image.bytes.substr(8 * 256, 2 * 256));

  Workdir other;
  other.write("a.img", image.bytes);
  other.write("r.csv", kel_test::flux_report({{0, 1, 0, "OK"}}));
  result = other.run("keldump", {"-b", "r.csv", "a.img"});
  // A report row that maps outside the image stops the run before any file is written, with status
  // 2.
  EXPECT_EQ(result.out, "keldump: r.csv line 2: cylinder 0, side 1, sector 0 is block 690, "
                        "outside the image (it holds 350 whole blocks)\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(other.names(), (Names{"a.img", "r.csv"}));
}

}  // namespace
