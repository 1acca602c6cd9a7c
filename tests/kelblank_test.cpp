/*
 * Runs kelblank end to end and checks its announcement on standard output, its exit status, the
 * files left in the folder and every byte of the image against blank(), which rebuilds the
 * expected image from a label and a density. The cases cover the density options -s, -1 and -n in
 * any form or place, the last word naming the image with or without POSIXLY_CORRECT, the usage
 * screen, labels made from base names, and failures to open or write. Some results are read back
 * through keldir and keldump.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Printed to standard output, not standard error, when no word is left to name the image, and also
// after an unknown option.
const std::string usage =
    "\n Usage: kelblank [-s] <disk-image filename>\n"
    "\n\n   Include -s option if Single-Density Disk (88K)  wanted"
    "\n   else default usage will give   DQ   Disk (350K) image."
    "\n\n   Up to 8 characters of <disk-image file-name>"
    "\n   will be inserted into the first entry of the file"
    "\n   directory as the disk's volume label.\n\n\n";

// Printed before the image is written, so it also appears when the write then fails.
std::string single(const std::string& path) {
  return "\n Preparing SS-SD Disk (88K) : " + path + "\n\n";
}
std::string dbl(const std::string& path) {
  return "\n Preparing DS-DD Disk (350K) : " + path + "\n\n";
}

// A whole blank image: the label entry, then spaces to the end.
std::string blank(const std::string& label, bool single_density) {
  // The label must already be eight bytes, so callers pad short ones with spaces. With the 4 + 1 +
  // 3 bytes after it this makes one 16-byte entry, whose thirteenth byte is 0 for single density
  // and 0x80 for double.
  std::string bytes = label + std::string("\0\0\x04\0", 4) +
                      (single_density ? '\0' : '\x80') + std::string("\0\0 ", 3);
  // 89,600 bytes are 350 blocks of 256 and 358,400 are 700 blocks of 512; everything after the
  // entry is spaces.
  bytes.resize(single_density ? 89'600 : 358'400, ' ');
  return bytes;
}

TEST(Kelblank, WritesADoubleDensityImageByDefault) {
  Workdir work;
  const auto result = work.run("kelblank", {"disk.img"});
  EXPECT_EQ(result.out, dbl("disk.img"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // "disk.img" gives the label "disk_img": the dot becomes '_' and the eight characters fit
  // without padding.
  EXPECT_EQ(work.read("disk.img"), blank("disk_img", false));

  EXPECT_EQ(work.run("keldir", {"disk.img"}).out,
            "\nNorth Star DOS disk-image \"disk.img\" files:\n\n"
            "disk_img    0    8 D   0 \n\n");
}

TEST(Kelblank, WritesASingleDensityImageWithDashS) {
  Workdir work;
  const auto result = work.run("kelblank", {"-s", "disk.img"});
  EXPECT_EQ(result.out, single("disk.img"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("disk.img"), blank("disk_img", true));

  EXPECT_EQ(work.run("keldir", {"disk.img"}).out,
            "\nNorth Star DOS disk-image \"disk.img\" files:\n\n"
            "disk_img    0    4 S   0 \n\n");
  const auto dump = work.run("keldump", {"disk.img"});
  // The label entry spans 4 blocks of 256 bytes, so keldump extracts the image's first 1024 bytes.
  EXPECT_EQ(dump.out, "\nExtracting File:\t 1K\tdisk_img_0\n\n");
  EXPECT_EQ(work.read("disk_img_0"), blank("disk_img", true).substr(0, 1024));
}

TEST(Kelblank, TakesTheDensityFromAnyOptionWord) {
  // Option letters count in either case, alone or combined with -n, and after the image name too;
  // "x.img" gives the label "x_img" and three spaces.
  const std::vector<Args> single_density = {
      {"-S", "x.img"}, {"-sn", "x.img"}, {"-s", "-n", "x.img"}, {"-n", "-s", "x.img"},
      {"-Ns", "x.img"}, {"x.img", "-s"}};
  for (const auto& args : single_density) {
    Workdir work;
    const auto result = work.run("kelblank", args);
    EXPECT_EQ(result.out, single("x.img")) << args[0];
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(work.read("x.img"), blank("x_img   ", true)) << args[0];
  }
  for (const auto& args : std::vector<Args>{{"-n", "x.img"}, {"-N", "x.img"}}) {
    Workdir work;
    EXPECT_EQ(work.run("kelblank", args).out, dbl("x.img"));
    EXPECT_EQ(work.read("x.img"), blank("x_img   ", false));
  }
}

// -1 makes a double-density disk of one side; -s wins over it wherever it
// stands, and -n changes nothing.
TEST(Kelblank, WritesASingleSidedDoubleDensityImageWithDashOne) {
  const std::string one_side = "\n Preparing SS-DD Disk (175K) : x.img\n\n";
  // One side is 179,200 bytes, the first half of the double-sided blank.
  const std::string one_side_image = blank("x_img   ", false).substr(0, 179'200);
  const std::vector<std::pair<Args, bool>> cases = {
      {{"-1", "x.img"}, false}, {{"-1n", "x.img"}, false}, {{"-11", "x.img"}, false},
      {{"x.img", "-1"}, false}, {{"-1s", "x.img"}, true},  {{"-S", "-1", "x.img"}, true}};
  for (const auto& [args, single_density] : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    Workdir work;
    const auto result = work.run("kelblank", args);
    EXPECT_EQ(result.out, single_density ? single("x.img") : one_side);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(work.read("x.img") == (single_density ? blank("x_img   ", true) : one_side_image));
  }
}

TEST(Kelblank, TakesTheLastWordAsTheImageInAnyEnvironment) {
  struct Case {
    Args args;
    std::string image;
    std::string label;
    bool single_density;
  };
  // In {"-s", "-n"} and {"-n", "-s"} the last word is the image and -s still sets single density;
  // after "--" the -s is only a name and the density stays double.
  const std::vector<Case> cases = {
      {{"disk.img", "-s"}, "disk.img", "disk_img", true}, {{"-s", "-n"}, "-n", "-n      ", true},
      {{"-n", "-s"}, "-s", "-s      ", true},             {{"--", "-s"}, "-s", "-s      ", false},
      {{"a.img", "-s", "b.img"}, "b.img", "b_img   ", true}};
  // The empty string runs a case without POSIXLY_CORRECT in the environment; neither run may
  // change the image chosen or its density.
  for (const char* posixly_correct : {"", "1"}) {
    kel_test::RunOptions options;
    if (*posixly_correct) options.env = {{"POSIXLY_CORRECT", posixly_correct}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args[1] + (*posixly_correct ? " POSIXLY_CORRECT" : ""));
      Workdir work;
      const auto result = work.run_with("kelblank", c.args, options);
      EXPECT_EQ(result.out, c.single_density ? single(c.image) : dbl(c.image));
      EXPECT_EQ(work.names(), Names{c.image});
      EXPECT_TRUE(work.read(c.image) == blank(c.label, c.single_density));
    }
  }
}

TEST(Kelblank, ShowsUsageAndCreatesNothingWithoutAnImageName) {
  // None of these leaves a word for the image, so usage comes with status 1 and no file is made.
  for (const auto& args : std::vector<Args>{{}, {"-s"}, {"-"}, {"--"}, {"-sn"}, {"-1"}}) {
    Workdir work;
    const auto result = work.run("kelblank", args);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(work.names(), Names{});
  }
  Workdir work;
  // An unknown letter also prints usage, while the diagnostic naming the letter goes to standard
  // error.
  const auto result = work.run("kelblank", {"-x", "disk.img"});
  EXPECT_EQ(result.out, usage);
  EXPECT_NE(result.err.find("-- 'x'"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.names(), Names{});
}

TEST(Kelblank, WritesOnlyTheLastWordAndOverwritesIt) {
  Workdir work;
  // 400,000 bytes are more than any blank, so the equality below shows the old file is truncated,
  // not written over in place.
  work.write("b.img", std::string(400'000, 'q'));
  const auto result = work.run("kelblank", {"a.img", "b.img"});
  EXPECT_EQ(result.out, dbl("b.img"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.names(), Names{"b.img"});
  EXPECT_EQ(work.read("b.img"), blank("b_img   ", false));
}

TEST(Kelblank, LabelsTheImageFromItsBaseNameWhateverThePathsLength) {
  Workdir work;
  const std::string deep(200, 'd');
  ASSERT_EQ(::mkdir(work.path("a.b").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(work.path(deep).c_str(), 0755), 0);
  // Commas, semicolons and dots, a leading dot included, become '_'; a long base name is cut to
  // eight characters, and a path over 400 characters long still works.
  const std::vector<std::pair<std::string, std::string>> examples = {
      {"a.b/x,y;z", "x_y_z   "}, {"./.hidden", "_hidden "},
      {deep + "/" + std::string(200, 'f') + ".img", "ffffffff"}};
  for (const auto& [path, label] : examples) {
    const auto result = work.run("kelblank", {"-s", path});
    EXPECT_EQ(result.out, single(path));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(work.read(path), blank(label, true));
  }
}

TEST(Kelblank, ReportsImagesItCannotOpenOrWrite) {
  Workdir work;
  ASSERT_EQ(::mkdir(work.path("dir").c_str(), 0755), 0);
  // An empty path, a directory and a path under a missing folder all fail to open, and nothing but
  // the folder made here is left.
  for (const std::string path : {"", "dir/", "missing/x.img"}) {
    const auto result = work.run("kelblank", {path});
    EXPECT_EQ(result.out, "\nSorry. Can't open " + path + ". Aborting\n");
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(work.names(), Names{"dir"});

  // /dev/full opens but refuses writes, so the announcement is printed first, then the write
  // failure with status 1, at both densities.
  const auto full = work.run("kelblank", {"/dev/full"});
  EXPECT_EQ(full.out, dbl("/dev/full") + "\nSorry. Can't write /dev/full. Aborting\n");
  EXPECT_EQ(full.status, 1);
  const auto full_sd = work.run("kelblank", {"-s", "/dev/full"});
  EXPECT_EQ(full_sd.out, single("/dev/full") + "\nSorry. Can't write /dev/full. Aborting\n");
  EXPECT_EQ(full_sd.status, 1);
}

}  // namespace
