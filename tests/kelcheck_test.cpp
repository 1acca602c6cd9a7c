/*
 * Runs kelcheck on floppy and hard-disk images built in memory and checks its report: the whole
 * text for one image of each family, and elsewhere only the finding lines picked out by
 * findings_of, with the exit status: 0 when there are at most notes, 1 when there is an error, 2
 * when an image or report is refused. check() runs each image in a fresh folder and asserts that
 * it was left unchanged; expect_findings applies each Damage to a copy of a sound image before
 * checking it. Other cases cover FluxEngine's read report given with -b, unreadable blocks in the
 * map, images that end inside the directory, and the -F and -H options.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/report_lines.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::HdImage;
using kel_test::RunResult;
using kel_test::Workdir;

// Runs kelcheck on `image` and checks that it was only read.
RunResult check(const std::string& image, const std::vector<std::string>& options = {}) {
  // A new folder per run, so names() below proves kelcheck wrote no file beside the image.
  Workdir work;
  work.write("disk.img", image);
  std::vector<std::string> args = options;
  args.push_back("disk.img");
  RunResult result = work.run("kelcheck", args);
  // These expectations run inside every test that calls check, so a write to the image or any
  // output on standard error fails that test too.
  EXPECT_EQ(work.read("disk.img"), image) << "the image was changed";
  EXPECT_EQ(work.names(), std::vector<std::string>{"disk.img"});
  EXPECT_EQ(result.err, "");
  return result;
}

using kel_test::findings_of;
using kel_test::has_line;

// A hard-disk image of `tracks` tracks whose label counts them all.
HdImage hd_image(std::size_t tracks) {
  HdImage image(tracks);
  kel_test::LabelFields fields;
  // 16 sectors a track, so hd_image(70) gives a label of 1120 sectors, the count the full report
  // prints.
  fields.total_sectors = static_cast<std::uint16_t>(16 * tracks);
  image.at(0, kel_test::label_bytes(fields));
  return image;
}

TEST(Kelcheck, BlankAndWellFilledImagesAreClean) {
  Workdir work;
  ASSERT_EQ(work.run("kelblank", {"-s", "single.img"}).status, 0);
  ASSERT_EQ(work.run("kelblank", {"double.img"}).status, 0);
  // Files laid in as a writer that fills a disk would lay them: one right
  // after the directory, one after the last file, one in the gap between.
  FloppyImage filled(kel_test::double_density_length);
  filled.bytes = work.read("double.img");
  // FIRST covers blocks 4-6, GAP 7-19 and LAST 20-24, so they touch without overlapping; their
  // types have the top bit set, which the density-flag case below shows a double-density image
  // expects.
  filled.entry(1, "FIRST", 4, 3, 0x80).entry(2, "LAST", 20, 5, 0x81, 0x2800)
      .entry(3, "GAP", 7, 13, 0x82);
  HdImage hd = hd_image(20);
  // PROGRAM's first group is track 16, and the DIB there lists tracks 17 and 18 before the 0xFFFF
  // end.
  hd.dir_entry(0, "PROGRAM", 40, 4, 16).dib(16, {17, 18, 0xFFFF});
  for (const std::string& image :
       {work.read("single.img"), work.read("double.img"), filled.bytes, hd.bytes}) {
    const RunResult result = check(image);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(has_line(result.out, "result: no errors, no notes")) << result.out;
    EXPECT_EQ(findings_of(result.out), "");
  }
}

TEST(Kelcheck, PrintsTheWholeReportOfAFloppyImage) {
  // 80,000 bytes hold 312 whole blocks of 256 (79,872 bytes) and 128 bytes more, so the image is
  // cut.
  FloppyImage image(80'000);  // single density, 312 whole blocks
  // CHESS (4-9) and GO (8-10) overlap at 8-9, drawn '!'; SAVE (300-319) runs past block 311; GAMES
  // at block 0 is the label and is not drawn. The 290 in use are the directory's 4, blocks 4-10
  // once, DATA's 259 and SAVE's 20; free are 11-40 and 320-349, 30 blocks each, and the first is
  // named the largest.
  image.entry(0, "GAMES", 0, 4, 0x00).entry(1, "CHESS", 4, 6, 0x01, 0x2800)
      .entry(2, "GO", 8, 3, 0x02).entry(3, "SAVE", 300, 20, 0x00)
      .entry(4, "DATA", 41, 259, 0x00);  // two free runs of 30 blocks, the first the largest
  const RunResult result = check(image.bytes);
  EXPECT_EQ(result.out,
            "image: \"disk.img\"\n"
            "family: floppy, single density, single-sided, 350 blocks of 256 bytes\n"
            "length: 80000 bytes, cut (312 whole blocks of 350)\n"
            "error: \"CHESS\" (entry 1) and \"GO\" (entry 2) share blocks 8-9\n"
            "error: \"SAVE\" (entry 3) runs past the end of the image: blocks 312-319 (the "
            "image holds 312 whole blocks)\n"
            "note: the image is 80000 bytes long, not 89600, 179200 or 358400\n"
            "map:\n"
            "  0 DDDDaaaa!!b..............................ddddddddd\n"
            " 50 dddddddddddddddddddddddddddddddddddddddddddddddddd\n"
            "100 dddddddddddddddddddddddddddddddddddddddddddddddddd\n"
            "150 dddddddddddddddddddddddddddddddddddddddddddddddddd\n"
            "200 dddddddddddddddddddddddddddddddddddddddddddddddddd\n"
            "250 dddddddddddddddddddddddddddddddddddddddddddddddddd\n"
            "300 cccccccccccc??????????????????????????????????????\n"
            "legend:\n"
            "  D directory, blocks 0-3\n"
            "  - \"GAMES\" (entry 0), volume label\n"
            "  a \"CHESS\" (entry 1), blocks 4-9\n"
            "  b \"GO\" (entry 2), blocks 8-10\n"
            "  c \"SAVE\" (entry 3), blocks 300-319\n"
            "  d \"DATA\" (entry 4), blocks 41-299\n"
            "  . free, ! used twice, ? beyond the end of the image\n"
            "summary: 1 label, 4 files; 290 blocks in use, 60 free, largest free run 30 blocks "
            "(11-40)\n"
            "result: 2 errors, 1 note\n");
  // Two errors make status 1; the note alone would not.
  EXPECT_EQ(result.status, 1);
}

TEST(Kelcheck, PrintsTheWholeReportOfAHardDiskImage) {
  HdImage image = hd_image(70);
  // 70 tracks of 8,192 bytes are 573,440 bytes; the 100 more begin track 70, drawn '?' yet counted
  // in the summary's free run 22-70.
  image.bytes.resize(image.bytes.size() + 100);  // the partial track is drawn too
  // BASIC's groups are tracks 16 and 18, leaving 17 free, and NOTES with factor 5 takes tracks
  // 20-21; EMPTY, of size 0, draws no track. The 12 tracks in use are the directory's 8 and these
  // 4, so the tracks before the directory are not counted.
  image.dir_entry(0, "BASIC", 20, 4, 16).dib(16, {18, 0xFFFF})
      .dir_entry(5, "NOTES", 3, 5, 20).dir_entry(9, "EMPTY", 0, 4, 0);
  const RunResult result = check(image.bytes);
  EXPECT_EQ(result.out,
            "image: \"disk.img\"\n"
            "family: hard disk, tracks of 16 sectors of 512 bytes, label for 1120 sectors\n"
            "length: 573540 bytes, 70 whole tracks and 100 bytes, cut inside a track\n"
            "note: \"EMPTY\" (entry 9) has a size of 0\n"
            "map:\n"
            "    0 LLLLLLLLDDDDDDDDa.a.bb..........................................\n"
            "   64 ......?\n"
            "legend:\n"
            "  L before the directory, tracks 0-7\n"
            "  D directory, tracks 8-15\n"
            "  a \"BASIC\" (entry 0), 20 sectors, DIB size factor 4, first group at track 16\n"
            "  b \"NOTES\" (entry 5), 3 sectors, DIB size factor 5, first group at track 20\n"
            "  - \"EMPTY\" (entry 9), 0 sectors, DIB size factor 4, first group at track 0\n"
            "  . free, ! used twice, ? beyond the end of the image\n"
            "summary: 3 files in 3 groups; 12 tracks in use, 51 free, largest free run 49 tracks "
            "(22-70)\n"
            "result: no errors, 1 note\n");
  EXPECT_EQ(result.status, 0);
}

// One damage done to a copy of a sound image, the finding lines it must give and the exit status
// it must end with.
struct Damage {
  const char* what;
  std::function<void(std::string&)> damage;
  std::string findings;  // every finding line, each without its newline
  int status;
};

void expect_findings(const std::string& sound, const std::vector<Damage>& cases,
                     const std::vector<std::string>& options = {}) {
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, so damages never add up from one case to the next.
    std::string image = sound;
    c.damage(image);
    const RunResult result = check(image, options);
    // The expected lines get a final newline unless there are none, matching what findings_of
    // returns.
    EXPECT_EQ(findings_of(result.out), c.findings + (c.findings.empty() ? "" : "\n"));
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(Kelcheck, NamesEachDamageOfAFloppyImage) {
  FloppyImage sound(kel_test::double_density_length);
  const auto unreadable = [](std::vector<std::size_t> blocks) {
    return [=](std::string& bytes) {
      // A builder of length 0 whose bytes are then replaced lets its helpers edit an image made
      // elsewhere; entry and with below work the same way.
      FloppyImage image(0);
      image.bytes = bytes;
      for (const std::size_t block : blocks) image.unreadable(block);
      bytes = image.bytes;
    };
  };
  sound.entry(0, "DISK", 0, 4, 0x80).entry(1, "SYSTEM", 0, 2, 0x80)
      .entry(2, "PROG", 4, 3, 0x80);
  const auto entry = [](std::size_t index, std::string name, int dskadd, int dsklen,
                        unsigned char type) {
    return [=](std::string& bytes) {
      FloppyImage image(0);
      image.bytes = bytes;
      image.entry(index, name, dskadd, dsklen, type);
      bytes = image.bytes;
    };
  };
  // Cut to 390 whole blocks of a double-sided disk.
  const auto cut = [](std::function<void(std::string&)> change) {
    // 200,000 bytes hold 390 whole blocks of 512 (199,680 bytes); the cut comes first, so the
    // change lands on the shorter image.
    return [=](std::string& bytes) { bytes.resize(200'000), change(bytes); };
  };
  const std::string cut_note = "note: the image is 200000 bytes long, not 89600, 179200 or 358400";
  // BIG at 695 with 5 blocks ends on 699, the disk's last; with 6 it reaches 700. CUT at 380 with
  // 10 blocks ends on 389, inside 390 whole blocks. An entry at block 0 passes while it stays
  // within the four directory blocks; SYSTEM with 5 reaches PROG's block 4. Both later PROG
  // entries are tied to entry 2, the first holder of the name. Unreadable 349 and 350 join into
  // one range. Fill text one byte short leaves block 5 readable, so PROG earns no error.
  expect_findings(sound.bytes, {
      {"overlap", entry(3, "DATA", 6, 2, 0x80),
       "error: \"PROG\" (entry 2) and \"DATA\" (entry 3) share block 6", 1},
      {"to the disk's last block", entry(3, "BIG", 695, 5, 0x80), "", 0},
      {"past the disk", entry(3, "BIG", 695, 6, 0x80),
       "error: \"BIG\" (entry 3) runs past the end of the disk: block 700 (the disk has 700)", 1},
      {"to the image's last whole block", cut(entry(3, "CUT", 380, 10, 0x80)), cut_note, 0},
      {"past the image", cut(entry(3, "CUT", 380, 11, 0x80)),
       "error: \"CUT\" (entry 3) runs past the end of the image: block 390 (the image holds 390 "
       "whole blocks)\n" + cut_note, 1},
      {"wholly past the disk, on a cut image", cut(entry(3, "FAR", 750, 10, 0x80)),
       "error: \"FAR\" (entry 3) runs past the end of the disk: blocks 750-759 (the disk has "
       "700)\n" + cut_note, 1},
      {"in the directory", entry(3, "LOW", 3, 1, 0x80),
       "error: \"LOW\" (entry 3) starts inside the directory, at block 3", 1},
      {"label past four blocks", entry(1, "SYSTEM", 0, 5, 0x80),
       "error: \"SYSTEM\" (entry 1) starts inside the directory, at block 0\n"
       "error: \"SYSTEM\" (entry 1) and \"PROG\" (entry 2) share block 4", 1},
      {"cut image", cut([](std::string&) {}), cut_note, 0},
      {"density flag", entry(3, "SD", 9, 1, 0x00),
       "note: \"SD\" (entry 3) is flagged single density on a double-density image", 0},
      {"same name thrice",
       [&](std::string& b) { entry(3, "PROG", 9, 1, 0x80)(b), entry(4, "PROG", 10, 1, 0x80)(b); },
       "note: \"PROG\" (entry 3) has the same name as entry 2\n"
       "note: \"PROG\" (entry 4) has the same name as entry 2", 0},
      {"odd byte", entry(3, "A\x1b[2J", 9, 1, 0x80),
       "note: \"A\\x1b[2J\" (entry 3) has a name byte that is not printable", 0},
      {"inner space", entry(3, "A B", 9, 1, 0x80),
       "note: \"A B\" (entry 3) has a space inside its name", 0},
      {"length 0", entry(3, "NONE", 9, 0, 0x80), "note: \"NONE\" (entry 3) has a length of 0", 0},
      {"unreadable block in a file", unreadable({5}),
       "error: \"PROG\" (entry 2) holds 1 unreadable block: 5", 1},
      {"unreadable block in the directory", unreadable({1}),
       "error: the directory holds 1 unreadable block: 1; the files it lists may be wrong", 1},
      // Its 16-byte records are the fill text: none of them is an entry.
      {"unreadable block over the entries", unreadable({0}),
       "error: the directory holds 1 unreadable block: 0; the files it lists may be wrong", 1},
      {"unreadable blocks in free space, on both sides", unreadable({7, 349, 350, 699}),
       "note: 4 unreadable blocks in free space: 7, 349-350, 699", 0},
      {"a byte short of the fill text", [](std::string& b) { b.replace(5 * 512, 511,
       FloppyImage().unreadable(0).bytes.substr(0, 511)); }, "", 0},
  });
}

// FluxEngine's report, checked whole before anything else: on a double-sided
// image holding PROG (blocks 4-6), the findings of a sound report, or the
// one line that tells what is wrong with it.
TEST(Kelcheck, TakesFluxEnginesReport) {
  FloppyImage sound(kel_test::double_density_length);
  sound.entry(0, "DISK", 0, 4, 0x80).entry(2, "PROG", 4, 3, 0x80);
  const std::string& head = kel_test::flux_header;
  // A well-formed line for cylinder 0, side 0, sector 5, placed after headers that must be refused
  // before any line is read.
  const std::string line_5 = "0,0,5,0,0,2000,1,2,3,4,0,512,bad checksum\n";
  // 400 bytes and its newline: the longest line taken.
  const std::string longest = "0,0,5,0,0," + std::string(400 - 28, '0') + "2,1,2,3,4,0,512,OK\n";
  // Side 0 counts up ten sectors a track, so 1,0,0 is block 10; side 1 counts back from the disk's
  // end, so 0,1,0 is block 690 and 34,1,9 is block 359. A later OK for sector 7 does not clear its
  // earlier failure.
  const struct {
    std::string what;
    std::string report;
    std::string out;  // the findings, or the whole output of a refused report
    int status;
    std::size_t length = kel_test::double_density_length;
  } rows[] = {
      {"each status but OK",
       kel_test::flux_report({{0, 0, 5, "bad checksum"}, {0, 0, 6, "OK"},
                              {0, 0, 7, "sector not found"}, {1, 0, 0, "present but no data found"},
                              {0, 1, 0, "conflicting data"}, {0, 0, 7, "OK"}}),
       "error: \"PROG\" (entry 2) holds 1 unreadable block: 5\n"
       "note: 3 unreadable blocks in free space: 7, 10, 690\n", 1},
      {"the last sector of each side",
       kel_test::flux_report({{34, 0, 9, "bad checksum"}, {34, 1, 9, "bad checksum"}}),
       "note: 2 unreadable blocks in free space: 349, 359\n", 0},
      {"CR LF, a quoted status, times with fractions",
       head.substr(0, head.size() - 1) + "\r\n0,0,5,0,0,2000.5,1,2,3,4.25,0,512,\"bad checksum\"\r\n",
       "error: \"PROG\" (entry 2) holds 1 unreadable block: 5\n", 1},
      {"no line after the header", head, "", 0},
      {"the longest line", head + longest, "", 0},
      {"a line longer", head + "0" + longest,
       "kelcheck: r.csv line 2: longer than 400 bytes\n", 2},
      {"empty", "", "kelcheck: r.csv line 1: the report is empty, without FluxEngine's CSV header\n",
       2},
      {"another CSV", "block,status\n5,bad\n",
       "kelcheck: r.csv line 1: not FluxEngine's CSV header: 2 fields, not 13\n", 2},
      {"a column renamed", "\"Physical track\",\"Physical side\",\"Sector\"" +
       head.substr(head.find(",\"Logical track")) + line_5,
       "kelcheck: r.csv line 1: not FluxEngine's CSV header: field 3 is not \"Logical sector\"\n",
       2},
      {"a field short", head + line_5 + "0,0,6,0,0,2000,1,2,3,4,0,OK\n",
       "kelcheck: r.csv line 3: 12 fields, not 13\n", 2},
      {"a time that is no number", head + "0,0,5,0,0,2O00,1,2,3,4,0,512,OK\n",
       "kelcheck: r.csv line 2: \"Clock (ns)\" is \"2O00\", not a number\n", 2},
      {"a cylinder with a fraction", head + "0,0,5,1.5,0,2000,1,2,3,4,0,512,OK\n",
       "kelcheck: r.csv line 2: \"Logical track\" is \"1.5\", not a whole number\n", 2},
      {"an unknown status", head + "0,0,5,0,0,2000,1,2,3,4,0,512,fine\n",
       "kelcheck: r.csv line 2: \"Status\" is \"fine\", none of OK, bad checksum, sector not "
       "found, present but no data found, conflicting data\n", 2},
      {"cylinder 35", kel_test::flux_report({{35, 0, 0, "OK"}}),
       "kelcheck: r.csv line 2: cylinder 35, side 0, sector 0 is on no North Star disk\n", 2},
      {"sector 10", kel_test::flux_report({{0, 0, 10, "OK"}}),
       "kelcheck: r.csv line 2: cylinder 0, side 0, sector 10 is on no North Star disk\n", 2},
      {"side 2", kel_test::flux_report({{0, 2, 0, "OK"}}),
       "kelcheck: r.csv line 2: cylinder 0, side 2, sector 0 is on no North Star disk\n", 2},
      {"side 1 of a single-sided disk", kel_test::flux_report({{34, 0, 9, "OK"}, {0, 1, 0, "OK"}}),
       "kelcheck: r.csv line 3: cylinder 0, side 1, sector 0 is block 690, outside the image (it "
       "holds 350 whole blocks)\n", 2, 179'200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Workdir work;
    FloppyImage image = sound;
    // resize keeps the double-sided length or cuts to 179,200, leaving 350 whole blocks, so side 1
    // lies outside.
    image.bytes.resize(row.length, ' ');
    work.write("disk.img", image.bytes);
    work.write("r.csv", row.report);
    const RunResult result = work.run("kelcheck", {"-b", "r.csv", "disk.img"});
    // A refused report must print only its one line, so the whole output is compared; otherwise
    // only the findings.
    EXPECT_EQ(row.status == 2 ? result.out : findings_of(result.out), row.out);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, "");
  }
}

// The map draws an unreadable block as '*' over whatever holds it, and the
// legend counts them; the tallies stay those of the directory.
TEST(Kelcheck, DrawsUnreadableBlocksInTheMap) {
  FloppyImage image(kel_test::single_density_length);
  // PROG covers 4-6, so unreadable block 5 is an error, while block 49 lies in free space.
  image.entry(0, "DISK", 0, 4, 0x00).entry(1, "PROG", 4, 3, 0x00).unreadable(5).unreadable(49);
  const RunResult result = check(image.bytes);
  EXPECT_TRUE(has_line(result.out, "  0 DDDDa*a..........................................*")) << result.out;
  EXPECT_TRUE(has_line(result.out, "  * unreadable (2 blocks)"));
  // The tallies ignore the unreadable marks: 7 in use are the directory's 4 and PROG's 3, and the
  // free run 7-349 still includes block 49.
  EXPECT_TRUE(has_line(result.out, "summary: 1 label, 1 file; 7 blocks in use, 343 free, largest "
                                   "free run 343 blocks (7-349)"));
  EXPECT_EQ(result.status, 1);
  // With no unreadable block the legend line is left out rather than printed with 0.
  EXPECT_FALSE(has_line(check(FloppyImage(89'600).bytes).out, "  * unreadable (0 blocks)"));
}

TEST(Kelcheck, NamesEachDamageOfAHardDiskImage) {
  // ONE holds 31 sectors from track 16 with factor 4, and its DIB lists track 17.
  HdImage sound = hd_image(40);
  sound.dir_entry(0, "ONE", 31, 4, 16).dib(16, {17, 0xFFFF});
  const auto with = [](std::function<void(HdImage&)> change) {
    return [=](std::string& bytes) {
      HdImage image(0);
      image.bytes = bytes;
      change(image);
      bytes = image.bytes;
    };
  };
  const auto file = [&](std::size_t index, std::string name, int size, int factor, int first) {
    return with([=](HdImage& image) { image.dir_entry(index, name, size, factor, first); });
  };
  // Factor 30 is the largest accepted. Track 39 is the last of 40 whole tracks and 40 the first
  // outside. THREE with factor 5 takes tracks 17-18, meeting ONE on 17 and TWO on 18. A group
  // shorter than a track still counts as using all of track 16. DIR with factor 5 from track 8
  // takes 8-9 in the directory. Groups before the directory earn only notes. 30 tracks hold 480
  // sectors and 41 hold 656, against the label's 640.
  expect_findings(sound.bytes, {
      {"factor 30", file(1, "HUGE", 5, 30, 20), "", 0},
      {"factor 31", file(1, "HUGE", 5, 31, 20),
       "error: \"HUGE\" (entry 1) has a DIB size factor of 31, above 30", 1},
      {"first group on the last track", file(1, "FAR", 5, 4, 39), "", 0},
      {"first group at the image's end", file(1, "FAR", 5, 4, 40),
       "error: \"FAR\" (entry 1) has a group outside the image: track 40 (the image holds 40 "
       "whole tracks)", 1},
      {"DIB group outside", with([](HdImage& i) { i.dib(16, {40, 0xFFFF}); }),
       "error: \"ONE\" (entry 0) has a group outside the image: track 40 (the image holds 40 "
       "whole tracks)", 1},
      {"tracks shared with two files",
       with([](HdImage& i) { i.dir_entry(1, "TWO", 5, 4, 18).dir_entry(2, "THREE", 5, 5, 17); }),
       "error: \"ONE\" (entry 0) and \"THREE\" (entry 2) share track 17\n"
       "error: \"TWO\" (entry 1) and \"THREE\" (entry 2) share track 18", 1},
      {"a group shorter than a track", file(1, "SMALL", 1, 3, 16),
       "error: \"ONE\" (entry 0) and \"SMALL\" (entry 1) share track 16", 1},
      {"a group twice", with([](HdImage& i) { i.dib(16, {16, 0xFFFF}); }),
       "error: \"ONE\" (entry 0) uses track 16 twice", 1},
      {"in the directory", file(1, "DIR", 20, 5, 8),
       "error: \"DIR\" (entry 1) has a group inside the directory: tracks 8-9", 1},
      {"end mark", with([](HdImage& i) { i.dir_entry(0, "ONE", 40, 4, 16); }),
       "error: \"ONE\" (entry 0) has a DIB that ends before the file does: 31 of 40 sectors "
       "placed", 1},
      {"DIB used up", with([](HdImage& i) {
         // Factor 0 and 128 DIB entries all naming track 20 give both the repeat and a shortfall,
         // 128 of 200 sectors placed.
         i.dir_entry(0, "ONE", 200, 0, 16).dib(16, std::vector<std::uint16_t>(128, 20));
       }),
       "error: \"ONE\" (entry 0) uses track 20 twice\n"
       "error: \"ONE\" (entry 0) has a DIB that ends before the file does: 128 of 200 sectors "
       "placed", 1},
      {"before the directory, two files",
       with([](HdImage& i) { i.dir_entry(1, "LOW", 5, 4, 3).dir_entry(2, "LOWER", 5, 4, 4); }),
       "note: \"LOW\" (entry 1) has a group before the directory: track 3\n"
       "note: \"LOWER\" (entry 2) has a group before the directory: track 4", 0},
      {"label count above", [](std::string& b) { b.resize(30 * kel_test::hd_track); },
       "note: the label counts 640 sectors, the image holds 480", 0},
      {"label count below", [](std::string& b) { b.resize(41 * kel_test::hd_track); },
       "note: the label counts 640 sectors, the image holds 656", 0},
      {"size 0", file(1, "NONE", 0, 4, 20), "note: \"NONE\" (entry 1) has a size of 0", 0},
  });
  // Clearing byte 1 removes the label mark; with -H the image is still checked as a hard disk, so
  // this note is the only finding.
  expect_findings(sound.bytes, {{"no mark", [](std::string& b) { b[1] = 0; },
                                 "note: the image has no label mark", 0}},
                  {"-H"});
}

// An image that ends before its directory does holds no disk: the last
// length that is short and the first that is whole, of either family.
TEST(Kelcheck, AnImageThatEndsInsideItsDirectoryIsAnError) {
  // Each lambda replaces the image whole, so the sound image passed in is empty.
  const auto bytes = [](std::string contents) {
    return [=](std::string& image) { image = contents; };
  };
  const auto hd = [](std::size_t length) {
    // A 16-track image ends right after its directory, tracks 8-15 or bytes 65,536-131,071;
    // 131,071 bytes hold 255 whole sectors of 512.
    return [=](std::string& image) { image = hd_image(16).bytes.substr(0, length); };
  };
  const auto floppy_note = [](const char* length) {
    return std::string("\nnote: the image is ") + length +
           " bytes long, not 89600, 179200 or 358400";
  };
  // On a floppy the directory is bytes 0-1023, so 1,024 bytes leave only the length note, whose
  // leading newline substr(1) drops.
  expect_findings("", {
      {"empty", bytes(""),
       "error: the image ends at byte 0, inside the directory (bytes 0-1023)" +
           floppy_note("0"), 1},
      {"a line of text", bytes("hello world\n"),
       "error: the image ends at byte 12, inside the directory (bytes 0-1023)" +
           floppy_note("12"), 1},
      {"a byte short", bytes(std::string(1'023, ' ')),
       "error: the image ends at byte 1023, inside the directory (bytes 0-1023)" +
           floppy_note("1023"), 1},
      {"the directory whole", bytes(std::string(1'024, ' ')), floppy_note("1024").substr(1), 0},
      {"hard disk, a byte short", hd(131'071),
       "error: the image ends at byte 131071, inside the directory (bytes 65536-131071)\n"
       "note: the label counts 256 sectors, the image holds 255", 1},
      {"hard disk, cut to 100 bytes", hd(100),
       "error: the image ends at byte 100, inside the directory (bytes 65536-131071)\n"
       "note: the label counts 256 sectors, the image holds 0", 1},
      {"hard disk, the directory whole", hd(131'072), "", 0},
  });
}

TEST(Kelcheck, OptionsAndImagesThatCantBeOpened) {
  Workdir work;
  work.write("hd.img", hd_image(16).bytes);
  // -F makes kelcheck read the hard-disk image as a floppy.
  EXPECT_TRUE(has_line(work.run("kelcheck", {"-F", "hd.img"}).out,
                       "family: floppy, double density, single-sided, 350 blocks of 512 bytes"));
  for (const auto& [path, reason] : {std::pair{"missing.img", "No such file or directory"},
                                     std::pair{".", "Is a directory"}}) {
    const RunResult result = work.run("kelcheck", {path});
    EXPECT_EQ(result.out, std::string("kelcheck: can't open ") + path + ": " + reason + "\n");
    EXPECT_EQ(result.status, 2);
  }
  // A report is of a floppy's read; one that isn't there checks nothing.
  work.write("r.csv", kel_test::flux_header);
  work.write("fd.img", FloppyImage().bytes);
  for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-b", "r.csv", "hd.img"},
            "kelcheck: hd.img is a hard-disk image; -b takes the report of a floppy's read\n"},
           {{"-b", "none.csv", "fd.img"},
            "kelcheck: can't open none.csv: No such file or directory\n"}}) {
    const RunResult result = work.run("kelcheck", args);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, 2);
  }
}

}  // namespace
