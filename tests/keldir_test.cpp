/*
 * Runs keldir on floppy images built in a scratch directory and checks its output, error text and
 * exit status. Each test sets directory entries with FloppyImage::entry and writes the image with
 * Workdir::write. It then compares the listing with header(), one line per entry in use and a
 * final empty line.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::Workdir;

// The banner quotes the path exactly as it was passed, so each expected listing must use the same
// argument that was given to run.
std::string header(const std::string& arg) {
  return "\nNorth Star DOS disk-image \"" + arg + "\" files:\n\n";
}

TEST(Keldir, ListsTheWorkedExamples) {
  Workdir work;
  FloppyImage image(kel_test::double_density_length);
  // Flag 0x80 shows D and twice the block count, so 4 blocks list as 8.
  image.entry(0, "DISK1", 0, 4, 0x80);
  work.write("dd.img", image.bytes);

  const auto result = work.run("keldir", {"dd.img"});
  EXPECT_EQ(result.out, header("dd.img") + "DISK1       0    8 D   0 \n\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  FloppyImage sd(kel_test::single_density_length);
  // Only type 1 lines show the go address, as four hex digits. Other lines end with a space after
  // the type.
  sd.entry(0, "PROG", 12, 3, 0x01, 0x0100);
  work.write("sd.img", sd.bytes);
  EXPECT_EQ(work.run("keldir", {"sd.img"}).out,
            header("sd.img") + "PROG       12    3 S   1 0100\n\n");
}

TEST(Keldir, ListsEveryEntryInUseInDirectoryOrder) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "LABEL", 0, 4, 0x00)
      .entry(1, " GHOST", 9, 9, 0x01, 0x1234)        // space in byte 0: empty
      .entry(5, std::string("AB\0CD", 5), 7, 2, 0x02)  // zero byte ends the name
      .entry(6, "TYPE1", 8, 1, 0x81, 0x00AB)
      .entry(7, "TYPE7", 9, 1, 0x0F, 0xFFFF)          // no go address unless type 1
      .entry(63, "LAST", 65535, 65535, 0x80);         // widths beyond three digits
  work.write("disk.img", image.bytes);

  const auto result = work.run("keldir", {"disk.img"});
  // Type 0x0F lists as 7, and 0x81 lists as 1 with D. LAST's 65535 blocks are doubled to 131070.
  EXPECT_EQ(result.out, header("disk.img") +
                            "LABEL       0    4 S   0 \n"
                            "AB    7    2 S   2 \n"
                            "TYPE1       8    2 D   1 00AB\n"
                            "TYPE7       9    1 S   7 \n"
                            "LAST      65535  131070 D   0 \n"
                            "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("disk.img"), image.bytes);
}

// The image length alone picks the directory. At 99,999 bytes entry 64 is not read, and at 100,000
// bytes it is.
TEST(Keldir, DensityFollowsTheImageLength) {
  Workdir work;
  // Entry 64 exists only in the double-density directory.
  FloppyImage small(99'999);
  small.entry(64, "SECOND", 1, 1, 0);
  work.write("small.img", small.bytes);
  EXPECT_EQ(work.run("keldir", {"small.img"}).out, header("small.img") + "\n");

  FloppyImage large(100'000);
  large.entry(64, "SECOND", 1, 1, 0);
  work.write("large.img", large.bytes);
  EXPECT_EQ(work.run("keldir", {"large.img"}).out,
            header("large.img") + "SECOND      1    1 S   0 \n\n");
}

TEST(Keldir, ListsWhatATruncatedImageHolds) {
  Workdir work;
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "WHOLE", 4, 1, 0).entry(1, "CUT", 5, 1, 0);
  // Only 26 bytes are kept, so only the entry they hold whole is listed. An empty image prints
  // just the banner, and both runs exit 0.
  work.write("cut.img", image.bytes.substr(0, 16 + 10));
  work.write("empty.img", "");

  const auto cut = work.run("keldir", {"cut.img"});
  EXPECT_EQ(cut.out, header("cut.img") + "WHOLE       4    1 S   0 \n\n");
  EXPECT_EQ(cut.status, 0);
  const auto empty = work.run("keldir", {"empty.img"});
  EXPECT_EQ(empty.out, header("empty.img") + "\n");
  EXPECT_EQ(empty.status, 0);
}

TEST(Keldir, RefusesWrongArgumentsAndUnopenableImages) {
  Workdir work;
  work.write("a.img", FloppyImage().bytes);
  const std::string usage = "USAGE: keldir <nsdos-disk-image filename>\n";
  for (const auto& args : {std::vector<std::string>{}, {"a.img", "a.img"}}) {
    const auto result = work.run("keldir", args);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.status, 1);
  }
  // A missing path, an empty path and a directory all print the same message and leave standard
  // error empty.
  for (const std::string missing : {"missing.img", "", "."}) {
    const auto result = work.run("keldir", {missing});
    EXPECT_EQ(result.out, "Can't open " + missing + ".\n") << missing;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

TEST(Keldir, ReadsAnImageItMayNotWrite) {
  Workdir work;
  FloppyImage image;
  image.entry(0, "RO", 4, 2, 0x80);
  // Mode 0444 checks that keldir only needs read access to the image.
  work.write("ro.img", image.bytes, 0444);
  const auto result = work.run("keldir", {"ro.img"});
  EXPECT_EQ(result.out, header("ro.img") + "RO          4    4 D   0 \n\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
