// kelhdir and kelhdump on one image of several files: groups of 1, 16 and 32
// sectors, a name met twice, two names that give one host name, escape bytes
// in a name, a file past a DIB's end mark, files cut by the end of the image.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::hd_directory_start;
using kel_test::HdImage;
using kel_test::Workdir;
using Names = std::vector<std::string>;

// Holds an ESC byte and a 0xFF byte, which kelhdir prints as \x1b and \xff escapes and kelhdump
// turns into '_' in the host name "E_[2J_".
const std::string escaped_name = "E\x1b[2J\xff";

HdImage several_files() {
  HdImage image(40);
  // The pattern goes in first and the label and directory are written over it, so file data comes
  // from varied bytes and a wrong sector shows up in the comparisons.
  image.bytes = kel_test::pattern(image.bytes.size(), 16);
  // The two-byte label mark 00 FF goes at offset 0, and the directory area is zeroed so that only
  // the entries written below exist.
  image.at(0, std::string("\x00\xFF", 2))
      .at(hd_directory_start, std::string(hd_directory_start, '\0'));
  // The dir_entry arguments are index, name, sectors, factor and group, as in kelhdir's columns.
  // Factors 0, 4 and 5 give groups of 1, 16 and 32 sectors. HIDDEN (not in use) and the empty name
  // are never listed. B/G's factor 31 is refused, which leaves "B_G" free for entry 13.
  image.dir_entry(0, "FOUR", 31, 4, 16).dib(16, {17})
      .dir_entry(1, "ONES", 3, 0, 18).dib(18, {21, 19, 20})
      .dir_entry(2, "WIDE", 40, 5, 22).dib(22, {24})
      .dir_entry(3, "HIDDEN", 1, 4, 26, /*in_use=*/0)
      .dir_entry(4, "FOUR", 1, 4, 26)
      .dir_entry(5, "A/B", 2, 4, 26)
      .dir_entry(6, "A_B", 1, 30, 27)
      .dir_entry(7, "", 1, 4, 27)
      .dir_entry(8, escaped_name, 1, 4, 27)
      .dir_entry(9, "FOURTEEN_CHARS", 20000, 4, 28).dib(28, {0xFFFF})
      .dir_entry(10, "B/G", 1, 31, 28)
      .dir_entry(11, "CUT", 20, 5, 39)  // the group's second track is missing
      .dir_entry(12, "FAR", 2, 4, 40)
      .dir_entry(13, "B_G", 1, 4, 27)  // B/G was skipped, so its host name is free
      .dir_entry(2047, "EMPTY", 0, 4, 0xFFFF);
  return image;
}

// The names kelfetch can reach, one for each host name, in directory order.
const Names fetchable = {"FOUR",           "ONES", "WIDE", "A/B", escaped_name,
                         "FOURTEEN_CHARS", "B/G",  "CUT",  "FAR", "B_G", "EMPTY"};

// The image is checked unchanged afterwards, so listing must not write to it.
TEST(Kelhdir, ListsEveryFileInFixedColumnsAndMarksWhatCantBeRight) {
  Workdir work;
  const HdImage image = several_files();
  work.write("hd.img", image.bytes);
  const std::string header =
      "\nNorth Star hard-disk image \"hd.img\" files:\n\n"
      "Name           Sectors    KiB Factor  Group\n";
  const std::string first = "FOUR                31     16      4     16\n";
  auto result = work.run("kelhdir", {"hd.img"});
  // KiB is half the sector count rounded up, so 31 gives 16 and 20000 gives 10000. The 13 listed
  // files add up to 31+3+40+1+2+1+1+20000+1+20+2+1+0 = 20103 sectors.
  EXPECT_EQ(result.out,
            header + first +
                "ONES                 3      2      0     18\n"
                "WIDE                40     20      5     22\n"
                "FOUR                 1      1      4     26\n"
                "A/B                  2      1      4     26\n"
                "A_B                  1      1     30     27\n"
                "E\\x1b[2J\\xff         1      1      4     27\n"
                "FOURTEEN_CHARS   20000  10000      4     28\n"
                "B/G                  1      1     31     28  DIB size factor too large\n"
                "CUT                 20     10      5     39\n"
                "FAR                  2      1      4     40  first group past the end of the image\n"
                "B_G                  1      1      4     27\n"
                "EMPTY                0      0      4  65535  first group past the end of the image\n"
                "\n13 files, 20103 sectors\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("hd.img"), image.bytes);

  // Without the label mark, and cut inside the second directory entry.
  std::string cut = image.bytes.substr(0, hd_directory_start + 32 + 20);
  // The cut keeps the directory start plus one whole 32-byte entry and 20 bytes of the next, so
  // only FOUR is listed and its group now lies past the end. Zeroing byte 1 removes the FF of the
  // label mark.
  cut[1] = '\0';
  work.write("cut.img", cut);
  result = work.run("kelhdir", {"cut.img"});
  const std::string no_mark = "The label mark is missing; the directory is listed all the same.\n";
  // Taking the header from "Name" on puts the missing-mark note between the title and the column
  // heads.
  EXPECT_EQ(result.out, "\nNorth Star hard-disk image \"cut.img\" files:\n\n" + no_mark +
                            header.substr(header.find("Name")) +
                            "FOUR                31     16      4     16"
                            "  first group past the end of the image\n\n1 file, 31 sectors\n");
  EXPECT_EQ(result.status, 0);
  // Only the two images are present, so kelhdir wrote no file.
  EXPECT_EQ(work.names(), (Names{"cut.img", "hd.img"}));
}

// Each tool runs in its own Workdir, so the files each one writes can be compared name by name.
TEST(Kelhdump, CopiesEachFileAsKelfetchDoesInEitherSectorOrder) {
  Workdir dump, fetch, plain;
  const HdImage image = several_files();
  for (const Workdir* work : {&dump, &fetch, &plain}) work->write("hd.img", image.bytes);

  const auto result = dump.run("kelhdump", {"hd.img"});
  // "/" and unprintable bytes become '_'. A_B is skipped because A/B already took that host name.
  // Ten files are extracted and three of them are copied in part, which leaves 7 whole and makes
  // the status 1.
  EXPECT_EQ(result.out,
            "Extracting \"FOUR\" into \"FOUR\"\n"
            "Extracting \"ONES\" into \"ONES\"\n"
            "Extracting \"WIDE\" into \"WIDE\"\n"
            "Skipping \"FOUR\": an earlier file has the same name\n"
            "Extracting \"A/B\" into \"A_B\"\n"
            "Skipping \"A_B\": \"A_B\" was written for an earlier file\n"
            "Extracting \"E\\x1b[2J\\xff\" into \"E_[2J_\"\n"
            "Extracting \"FOURTEEN_CHARS\" into \"FOURTEEN_CHARS\"\n"
            "  truncation error: \"FOURTEEN_CHARS\" copied in part\n"
            "Skipping \"B/G\": DIB size factor 31 too large\n"
            "Extracting \"CUT\" into \"CUT\"\n"
            "  read error: \"CUT\" copied in part\n"
            "Extracting \"FAR\" into \"FAR\"\n"
            "  read error: \"FAR\" copied in part\n"
            "Extracting \"B_G\" into \"B_G\"\n"
            "Extracting \"EMPTY\" into \"EMPTY\"\n"
            "\nFiles copied whole: 7 of 12\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dump.read("hd.img"), image.bytes);

  // Each name in fetchable is fetched once, so its host names should match kelhdump's set.
  for (const std::string& name : fetchable) fetch.run("kelfetch", {"hd.img", name});
  const Names written = dump.names();
  EXPECT_EQ(written, fetch.names());
  for (const std::string& name : written)
    EXPECT_TRUE(dump.read(name) == fetch.read(name)) << name;

  // kelremap writes the image in the other sector order, and -p makes kelhdump read that order.
  // The report and every file must come out the same as from hd.img.
  ASSERT_EQ(plain.run("kelremap", {"hd.img", "plain.img"}).status, 0);
  const auto from_plain = plain.run("kelhdump", {"-p", "plain.img"});
  EXPECT_EQ(from_plain.out, result.out);
  EXPECT_EQ(from_plain.status, 1);
  for (const std::string& name : written) {
    if (name == "hd.img") continue;
    EXPECT_TRUE(plain.read(name) == dump.read(name)) << name;
  }
}

// The 512-byte file size limit lets a one-sector file through but fails FULL's second sector with
// "File too large". The entry named hd.img is refused so the image itself is never replaced.
TEST(Kelhdump, NeverOverwritesTheImageAndTellsFailedWrites) {
  Workdir work;
  HdImage image(17);
  image.at(0, std::string("\x00\xFF", 2)).dir_entry(0, "hd.img", 1, 4, 16)
      .dir_entry(1, "FULL", 2, 4, 16).dir_entry(2, "OK", 1, 4, 16).logical_sector(16, 1, "data");
  work.write("hd.img", image.bytes);
  // The disk takes one sector of a file and no more.
  const auto result = work.run_with("kelhdump", {"hd.img"}, {.file_size_limit = 512});
  EXPECT_EQ(result.out,
            "Extracting \"hd.img\" into \"hd.img\"\n"
            "  kelhdump: can't open hd.img: it is the image being read\n"
            "Extracting \"FULL\" into \"FULL\"\n"
            "  kelhdump: can't write FULL: File too large\n"
            "Extracting \"OK\" into \"OK\"\n"
            "\nFiles copied whole: 1 of 3\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("hd.img"), image.bytes);
  // OK is a single 512-byte sector, so its four data bytes are followed by 508 zeros.
  EXPECT_EQ(work.read("OK"), "data" + std::string(508, '\0'));
}

// Each case gives the command words, the expected stdout and the expected status. A directory
// gives status 2. The bare mark gives an empty report with status 0. A swapped mark, or an empty
// file read with -p, is refused with status 1.
TEST(KelhdirKelhdump, UsageAndImagesThatCantBeOpened) {
  Workdir work;
  work.write("hd.img", "");
  work.write("mark.img", std::string("\x00\xFF", 2));
  work.write("swapped.img", std::string("\xFF\x00", 2));
  const auto no_mark = [](const std::string& image) {
    return "kelhdump: " + image + " has no hard-disk label mark (00 FF); not unpacked. kelinfo " +
           image + " tells what it is.\n";
  };
  const std::string dir_cant_open = "kelhdir: can't open .: Is a directory\n";
  const std::string dump_cant_open = "kelhdump: can't open .: Is a directory\n";
  const std::vector<std::tuple<Names, std::string, int>> cases = {
      {{"kelhdir", "."}, dir_cant_open, 2},  {{"kelhdump", "-p", "."}, dump_cant_open, 2},
      {{"kelhdump", "mark.img"}, "\nFiles copied whole: 0 of 0\n", 0},
      {{"kelhdump", "swapped.img"}, no_mark("swapped.img"), 1},
      {{"kelhdump", "-p", "hd.img"}, no_mark("hd.img"), 1}};
  for (const auto& [words, out, status] : cases) {
    const auto result = work.run(words[0], {words.begin() + 1, words.end()});
    // The word count tells which case failed.
    EXPECT_EQ(result.out, out) << words.size();
    EXPECT_EQ(result.status, status) << words.size();
  }
  // None of the cases created a file.
  EXPECT_EQ(work.names(), (Names{"hd.img", "mark.img", "swapped.img"}));
}

}  // namespace
