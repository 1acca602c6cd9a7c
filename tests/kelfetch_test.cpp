/*
 * Runs kelfetch, which copies one named file from a hard-disk image into a host file in the
 * working directory. The tests check its messages, status and bytes. dir_entry sets a name, a
 * sector count, a size factor and the group holding the file's DIB, and dib lists the following
 * groups, where 0xFFFF ends the list. The expected bytes show groups of 2^factor sectors starting
 * at the track their number names. The first group's logical sector 0 holds the DIB, and its data
 * starts at logical 1 through the skew. Later groups start at logical 0.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::hd_directory_start;
using kel_test::hd_sector;
using kel_test::hd_track;
using kel_test::HdImage;
using kel_test::Workdir;

// Distinct bytes in every sector, and an empty directory.
HdImage image_of(std::size_t tracks) {
  // Filling every sector with distinct bytes lets each expected sector be told apart from its
  // neighbours.
  HdImage image(tracks);
  image.bytes = kel_test::pattern(tracks * hd_track, 11);
  image.at(hd_directory_start, std::string(hd_directory_start, '\0'));
  return image;
}

// Reads physical sector p of a track without the skew.
std::string physical(const HdImage& image, std::size_t track, std::size_t p) {
  return image.bytes.substr(track * hd_track + p * hd_sector, hd_sector);
}

// Joins logical sectors from first on, where s / 16 moves to the next track. For example, first 1
// and count 31 from track 26 gives track 26's logical 1 to 15, then all 16 of track 27.
std::string logical(const HdImage& image, std::size_t track, std::size_t first,
                    std::size_t count) {
  std::string bytes;
  for (std::size_t s = first; s < first + count; ++s)
    bytes += image.bytes.substr(HdImage::skewed_offset(track + s / 16, s % 16), hd_sector);
  return bytes;
}

std::string found(const std::string& name) { return " Found file \"" + name + "\"\n"; }

TEST(Kelfetch, ReadsTheFirstGroupThroughTheSkewThenTheDibGroups) {
  Workdir work;
  HdImage image = image_of(24);
  image.dir_entry(0, "FIFTEEN", 15, 4, 16)
      .dir_entry(1, "THIRTYONE", 31, 4, 16)
      .dir_entry(2, "THIRTYTWO", 32, 4, 16)
      .dib(16, {20, 22, 0xFFFF});
  work.write("hd.img", image.bytes);

  auto result = work.run("kelfetch", {"hd.img", "FIFTEEN"});
  EXPECT_EQ(result.out, found("FIFTEEN"));
  EXPECT_EQ(result.status, 0);
  std::string first_group;
  // This is logical 1 to 15 of the first group, through the skew: logical 1 sits at physical 9,
  // and logical 2 at physical 2.
  for (std::size_t p : {9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12, 5, 14, 7})
    first_group += physical(image, 16, p);
  EXPECT_EQ(work.read("FIFTEEN"), first_group);

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "THIRTYONE"}).status, 0);
  // 31 sectors are the first group's 15 plus all 16 of group 20. THIRTYTWO's 32nd sector is
  // logical 0 of group 22.
  EXPECT_EQ(work.read("THIRTYONE"), first_group + logical(image, 20, 0, 16));

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "THIRTYTWO"}).status, 0);
  EXPECT_EQ(work.read("THIRTYTWO"),
            first_group + logical(image, 20, 0, 16) + physical(image, 22, 0));
  EXPECT_EQ(work.read("hd.img"), image.bytes);
}

TEST(Kelfetch, GroupsOfOneSectorAndGroupsAcrossTwoTracks) {
  Workdir work;
  HdImage image = image_of(40);
  // With factor 0 the first group is only the DIB sector. SINGLES' three sectors come one per
  // group, in the listed order 21, 20, 23.
  image.dir_entry(0, "SINGLES", 3, 0, 16).dib(16, {21, 20, 23})
      .dir_entry(1, "WIDE", 31, 5, 24).dib(24, {0xFFFF})  // ends with the first group
      .dir_entry(2, "WIDER", 40, 5, 26).dib(26, {30});
  work.write("hd.img", image.bytes);

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "SINGLES"}).status, 0);
  EXPECT_EQ(work.read("SINGLES"),
            physical(image, 21, 0) + physical(image, 20, 0) + physical(image, 23, 0));

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "WIDE"}).status, 0);
  // Factor 5 gives 32-sector groups over two tracks. WIDE's 31 sectors end in the first group,
  // before the end mark is read.
  EXPECT_EQ(work.read("WIDE"), logical(image, 24, 1, 31));

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "WIDER"}).status, 0);
  // WIDER's 40 sectors are 31 from the first group plus 9 from group 30.
  EXPECT_EQ(work.read("WIDER"), logical(image, 26, 1, 31) + logical(image, 30, 0, 9));
}

TEST(Kelfetch, MatchesNamesExactlyAndTakesTheFirstMatch) {
  Workdir work;
  HdImage image = image_of(20);
  // Entry 0 is not in use and entry 1 has 'X' right after its 14 characters. The test expects only
  // those 14 characters to be matched.
  image.dir_entry(0, "HIDDEN", 1, 4, 16, /*in_use=*/0)
      .dir_entry(1, "FOURTEEN_CHARS", 1, 4, 17, 1, /*after_name=*/'X')
      .dir_entry(2, "Twice", 1, 4, 18)
      .dir_entry(3, "Twice", 1, 4, 19)
      .dir_entry(4, "", 1, 4, 19)
      .dir_entry(5, "HIDDEN", 1, 4, 19)
      .dir_entry(6, "FOURTEEN_PLAIN", 1, 4, 18);  // byte 17 zero
  work.write("hd.img", image.bytes);

  auto result = work.run("kelfetch", {"hd.img", "FOURTEEN_CHARS"});
  EXPECT_EQ(result.out, found("FOURTEEN_CHARS"));
  EXPECT_EQ(work.read("FOURTEEN_CHARS"), logical(image, 17, 1, 1));
  EXPECT_EQ(work.run("kelfetch", {"hd.img", "FOURTEEN_PLAIN"}).out, found("FOURTEEN_PLAIN"));
  EXPECT_EQ(work.read("FOURTEEN_PLAIN"), logical(image, 18, 1, 1));

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "Twice"}).status, 0);
  // Both Twice entries match and the first one, with its DIB in group 18, is fetched.
  EXPECT_EQ(work.read("Twice"), logical(image, 18, 1, 1));

  EXPECT_EQ(work.run("kelfetch", {"hd.img", "HIDDEN"}).status, 0);  // entry 0 is not in use
  EXPECT_EQ(work.read("HIDDEN"), logical(image, 19, 1, 1));

  // Matching is exact and case-sensitive, and a trailing space counts. A name that is not found
  // still exits 0 and creates no file.
  for (const std::string name : {"FOURTEEN_CHARSX", "twice", "TWICE", "Twice ", ""}) {
    result = work.run("kelfetch", {"hd.img", name});
    EXPECT_EQ(result.out, "Could not find file \"" + name + "\"\n\n");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(work.names(), (std::vector<std::string>{"FOURTEEN_CHARS", "FOURTEEN_PLAIN",
                                                     "HIDDEN", "Twice", "hd.img"}));
}

TEST(Kelfetch, EmptyFilesAndImagesWithoutADirectory) {
  Workdir work;
  HdImage image = image_of(17);
  // With 0 sectors the DIB in group 0xFFFF is never read, and an empty host file is created.
  image.dir_entry(0, "EMPTY", 0, 4, 0xFFFF);  // its DIB is never needed
  work.write("hd.img", image.bytes);
  auto result = work.run("kelfetch", {"hd.img", "EMPTY"});
  EXPECT_EQ(result.out, found("EMPTY"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(work.read("EMPTY"), "");

  // An image that ends where the directory starts reports the name as not found, with status 0.
  work.write("small.img", image.bytes.substr(0, hd_directory_start));
  result = work.run("kelfetch", {"small.img", "EMPTY"});
  EXPECT_EQ(result.out, "Could not find file \"EMPTY\"\n\n");
  EXPECT_EQ(result.status, 0);
}

TEST(Kelfetch, StopsAtTheEndMarkAndAfterTheLastDibEntry) {
  Workdir work;
  HdImage image = image_of(20 + 128);
  std::vector<std::uint16_t> groups;
  for (std::uint16_t g = 20; g < 20 + 128; ++g) groups.push_back(g);
  // CUT wants 100 sectors but its list ends after group 18, so it gets 15 + 16 = 31 sectors and a
  // truncation error. EARLY stops at 15 sectors.
  image.dir_entry(0, "CUT", 100, 4, 16).dib(16, {18, 0xFFFF})
      .dir_entry(1, "EARLY", 100, 4, 17).dib(17, {0xFFFF})
      .dir_entry(2, "LONG", 129, 0, 19).dib(19, groups);
  work.write("hd.img", image.bytes);

  auto result = work.run("kelfetch", {"hd.img", "CUT"});
  EXPECT_EQ(result.out, found("CUT") + "truncation error\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("CUT"), logical(image, 16, 1, 15) + logical(image, 18, 0, 16));

  result = work.run("kelfetch", {"hd.img", "EARLY"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("EARLY").size(), 15 * hd_sector);

  result = work.run("kelfetch", {"hd.img", "LONG"});
  EXPECT_EQ(result.out, found("LONG") + "truncation error\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("LONG").size(), 128 * hd_sector);
}

TEST(Kelfetch, ReportsSectorsAndDibsMissingFromTheImage) {
  Workdir work;
  HdImage image = image_of(20);
  // HALF's 32-sector group starts on track 19, the image's last, so only logical 1 to 15 are
  // copied. NODIB's DIB lies past the end, so its file is empty.
  image.dir_entry(0, "HALF", 20, 5, 19).dib(19, {0xFFFF})  // its group's second track is missing
      .dir_entry(1, "NODIB", 1, 0, 40);
  work.write("hd.img", image.bytes);

  auto result = work.run("kelfetch", {"hd.img", "HALF"});
  EXPECT_EQ(result.out, found("HALF") + "read error\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("HALF"), logical(image, 19, 1, 15));

  result = work.run("kelfetch", {"hd.img", "NODIB"});
  EXPECT_EQ(result.out, found("NODIB") + "read error\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("NODIB"), "");
}

// Groups of 256 sectors span 16 tracks, more than are read at once: an image
// cut anywhere still yields exactly the logical sectors before the first one
// it does not hold whole, and the skew can keep a later one (logical 2 at
// physical 2) past an earlier one that is gone (logical 1 at physical 9).
TEST(Kelfetch, ImagesCutInsideLargeGroupsKeepEverySectorBeforeTheCut) {
  HdImage image = image_of(64);
  image.dir_entry(0, "BIG", 600, 8, 16).dib(16, {32, 48, 0xFFFF});
  // With factor 8, 600 sectors are 255 from group 16, 256 from group 32 and 89 from group 48.
  const std::string whole = logical(image, 16, 1, 255) + logical(image, 32, 0, 256) +
                            logical(image, 48, 0, 89);
  struct Cut {
    std::size_t length;
    std::size_t sectors;  // logical sectors copied
  };
  // At track 25's physical 9, which is logical 1, the copy stops after 9 × 16 = 144 sectors. Track
  // 40 keeps logical 2 but has lost logical 1, so the copy gives 255 + 128 + 1 = 384 sectors. One
  // byte of track 16 loses the DIB, giving 0 sectors. Physical 15 of track 53 is logical 7, giving
  // 255 + 256 + 87 = 598 sectors.
  for (const Cut cut : {Cut{64 * hd_track, 600}, Cut{(25 * 16 + 9) * hd_sector + 100, 144},
                        Cut{(40 * 16 + 2) * hd_sector + 100, 384}, Cut{16 * hd_track + 1, 0},
                        Cut{(53 * 16 + 15) * hd_sector, 598}}) {
    Workdir work;
    work.write("hd.img", image.bytes.substr(0, cut.length));
    const auto result = work.run("kelfetch", {"hd.img", "BIG"});
    const bool complete = cut.sectors == 600;
    EXPECT_EQ(result.out, found("BIG") + (complete ? "" : "read error\n")) << cut.length;
    EXPECT_EQ(result.status, complete ? 0 : 1) << cut.length;
    EXPECT_EQ(work.read("BIG"), whole.substr(0, cut.sectors * hd_sector)) << cut.length;
  }
}

TEST(Kelfetch, RefusesFactorsWithoutAGroupSize) {
  Workdir work;
  HdImage image = image_of(17);
  image.dir_entry(0, "F30", 0, 30, 16)
      .dir_entry(1, "F31", 1, 31, 16)
      .dir_entry(2, "F255", 1, 255, 16);
  work.write("hd.img", image.bytes);
  // Factor 30 is accepted, since zero sectors need no group. Factors 31 and 255 are refused with
  // status 1 and create no file.
  EXPECT_EQ(work.run("kelfetch", {"hd.img", "F30"}).status, 0);
  auto result = work.run("kelfetch", {"hd.img", "F31"});
  EXPECT_EQ(result.out, found("F31") + "DIB size factor 31 too large\n");
  EXPECT_EQ(result.status, 1);
  result = work.run("kelfetch", {"hd.img", "F255"});
  EXPECT_EQ(result.out, found("F255") + "DIB size factor 255 too large\n");
  EXPECT_EQ(work.names(), (std::vector<std::string>{"F30", "hd.img"}));
}

TEST(Kelfetch, UsageAndImagesThatCantBeOpened) {
  Workdir work;
  const std::string usage = "\nUsage:  kelfetch <hdimage> <name of file wanted>\n\n";
  // Anything but two arguments prints the usage with status 1. An image that can't be opened gives
  // status 2.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"hd.img"}, {"a", "b", "c"}}) {
    const auto result = work.run("kelfetch", args);
    EXPECT_EQ(result.out, usage);
    EXPECT_EQ(result.status, 1);
  }
  for (const std::string path : {"missing.img", "."}) {
    const auto result = work.run("kelfetch", {path, "X"});
    EXPECT_EQ(result.out, "Can't open \"" + path + "\".\n\n");
    EXPECT_EQ(result.status, 2);
  }

  // Fetching only reads: an image the user may not write is fetched as usual.
  HdImage image = image_of(17);
  image.dir_entry(0, "X", 2, 4, 16);
  work.write("ro.img", image.bytes, 0444);
  EXPECT_EQ(work.run("kelfetch", {"ro.img", "X"}).status, 0);
  EXPECT_EQ(work.read("X"), logical(image, 16, 1, 2));
}

TEST(Kelfetch, ReportsHostFilesThatCantBeWritten) {
  Workdir work;
  HdImage image = image_of(17);
  image.dir_entry(0, "ONE", 1, 4, 16).dir_entry(1, "MANY", 15, 4, 16).dir_entry(2, "DIR", 1, 4, 16);
  work.write("hd.img", image.bytes);
  ASSERT_EQ(::mkdir(work.path("DIR").c_str(), 0755), 0);

  // A disk that takes the messages and not a sector more.
  for (const std::string name : {"ONE", "MANY"}) {
    // A 100-byte limit leaves room for the messages but not a whole sector, so both files fail
    // with status 1.
    const auto result = work.run_with("kelfetch", {"hd.img", name}, {.file_size_limit = 100});
    EXPECT_EQ(result.out, found(name) + "Can't write unix file \"" + name + "\"\n\n");
    EXPECT_EQ(result.status, 1);
  }
  // An existing directory with the wanted name can't be opened as the new file.
  const auto result = work.run("kelfetch", {"hd.img", "DIR"});
  EXPECT_EQ(result.out, found("DIR") + "Can't open new unix file \"DIR\"\n\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Kelfetch, NeverOverwritesTheImageOrWritesOutsideTheDirectory) {
  Workdir work;
  HdImage image = image_of(17);
  image.dir_entry(0, "hd.img", 1, 4, 16).dir_entry(1, "link.img", 1, 4, 16)
      .dir_entry(2, "hard.img", 1, 4, 16).dir_entry(3, "../up", 1, 4, 16);
  work.write("hd.img", image.bytes);
  work.symlink("hd.img", "link.img");
  ASSERT_EQ(::link(work.path("hd.img").c_str(), work.path("hard.img").c_str()), 0);

  // The image, a symlink to it and a hard link to it are all refused, and the image stays
  // unchanged.
  for (const std::string name : {"hd.img", "link.img", "hard.img"}) {
    const auto result = work.run("kelfetch", {"hd.img", name});
    EXPECT_EQ(result.out, found(name) + "Can't open new unix file \"" + name + "\"\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(work.read("hd.img"), image.bytes);
  }

  // The slash in "../up" becomes an underscore, so the file lands as .._up in the working
  // directory.
  const auto result = work.run("kelfetch", {"hd.img", "../up"});
  EXPECT_EQ(result.out, found("../up"));
  EXPECT_EQ(work.read(".._up"), logical(image, 16, 1, 1));
  EXPECT_EQ(work.names(),
            (std::vector<std::string>{".._up", "hard.img", "hd.img", "link.img"}));
}

}  // namespace
