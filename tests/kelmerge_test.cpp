// kelmerge end to end: merged images byte for byte with what each block came
// from, and refusals that write nothing and leave every read as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::flux_report;
using kel_test::pattern;
using kel_test::RunResult;
using kel_test::Workdir;
using Args = std::vector<std::string>;

// A disk whose every block differs from every other, so that a block taken
// from the wrong place or the wrong read shows.
FloppyImage disk(std::size_t length = kel_test::double_density_length) {
  FloppyImage image(length);
  const std::size_t block = image.block_size();
  // The pattern fills every block from 4 to the end, and the two entries are then written over the
  // first blocks. For the default 358400 bytes with 512-byte blocks, that is 696 patterned blocks
  // of the 700.
  image.block(4, pattern(length - 4 * block, 11)).entry(0, "LEDGER", 0, 4, 0x80)
      .entry(1, "ACCOUNTS", 100, 40, 0x83);
  return image;
}

// Repeats the 16-character fill text until it reaches at least size bytes. For 256 that is exactly
// 16 copies, and a caller can cut it shorter to make a block that only almost matches.
std::string fill_block(std::size_t size) {
  std::string fill;
  while (fill.size() < size) fill += "-=[BAD SECTOR]=-";
  return fill;
}

// One read of the disk: the file name, the image bytes, and an optional FluxEngine report.
struct Read {
  std::string name;
  std::string bytes;
  std::string report;  // "": none given
};

// Writes the reads, runs kelmerge into out.img with every report given, and
// checks that no read changed.
RunResult merge(Workdir& work, const std::vector<Read>& reads) {
  // Arguments are built in this order: the "-b NAME=NAME.csv" options first, then OUT, then the
  // reads in row order. That order decides which copy wins a conflict.
  Args args;
  Args images;
  for (const Read& read : reads) {
    work.write(read.name, read.bytes);
    images.push_back(read.name);
    // A read with an empty report gets neither a CSV file nor a -b option.
    if (read.report.empty()) continue;
    work.write(read.name + ".csv", read.report);
    args.insert(args.end(), {"-b", read.name + "=" + read.name + ".csv"});
  }
  args.push_back("out.img");
  args.insert(args.end(), images.begin(), images.end());
  const RunResult result = work.run("kelmerge", args);
  // Uses == inside EXPECT_TRUE so that a failure does not print two whole images.
  for (const Read& read : reads) EXPECT_TRUE(work.read(read.name) == read.bytes) << read.name;
  // Every message, refusals included, is expected on standard output, so standard error must stay
  // empty in each row.
  EXPECT_EQ(result.err, "");
  return result;
}

TEST(Kelmerge, TakesEachBlockFromAReadThatCouldReadIt) {
  const FloppyImage whole = disk();
  // One double-density block of zero bytes. FluxEngine's image holds these where its report marks
  // the sector bad.
  const std::string zeros(512, '\0');
  FloppyImage fill_at_118 = disk(), fill_at_402 = disk(), changed = disk();
  // The two reads lose disjoint blocks, so together they cover the disk and the merge must equal
  // whole.
  fill_at_118.unreadable(118).unreadable(131);
  fill_at_402.unreadable(402).unreadable(699);
  // Block 200 is rewritten as "X" and block 5 is lost. Against an intact a.img, this gives one
  // conflict (200) and one block taken from a.img (5).
  changed.block(200, "X").unreadable(5);
  FloppyImage lost_10 = disk(), lost_20 = disk(), flux = disk();
  // Block 10 is lost in both a.img and b.img, and c.img's report marks it bad, so it stays
  // unreadable. Block 20 is lost only in a.img, so it comes from b.img.
  lost_10.unreadable(10).unreadable(20);
  lost_20.unreadable(10);
  // The report rows land on blocks 10, 30 and 690, as the expected lines show. Without the report,
  // these zero blocks count as readable data.
  flux.block(10, zeros).block(30, zeros).block(690, zeros);
  FloppyImage expected_10 = disk();
  // The expected merge: whole, except block 10, which is written as fill text.
  expected_10.unreadable(10);
  FloppyImage single = disk(kel_test::single_density_length), single_cut = single;
  // Single density has 350 blocks of 256 bytes. Block 348 gets 255 bytes of fill text; being one
  // byte short of the full fill, it still counts as data, so only block 349 is reported.
  single_cut.unreadable(349).block(348, fill_block(256).substr(0, 255));  // a byte short of the fill is data
  const struct {
    std::string what;
    std::vector<Read> reads;
    std::string out;
    int status;
    std::string merged;
  } rows[] = {
      {"two reads that cover each other",
       {{"a.img", fill_at_118.bytes, ""}, {"b.img", fill_at_402.bytes, ""}},
       "block 118: from b.img; unreadable in a.img (fill text)\n"
       "block 131: from b.img; unreadable in a.img (fill text)\n"
       "block 402: from a.img; unreadable in b.img (fill text)\n"
       "block 699: from a.img; unreadable in b.img (fill text)\n"
       "out.img: 700 blocks, 700 readable, 0 still unreadable, 0 conflicts\n",
       0, whole.bytes},
      {"three reads, one of them FluxEngine's with its report, that leave block 10",
       {{"a.img", lost_10.bytes, ""},
        {"b.img", lost_20.bytes, ""},
        {"c.img", flux.bytes,
         flux_report({{1, 0, 0, "bad checksum"}, {3, 0, 0, "conflicting data"},
                      {0, 1, 0, "present but no data found"}, {4, 0, 0, "OK"}})}},
       "block 10: unreadable in every read: a.img (fill text), b.img (fill text), "
       "c.img (bad checksum); written as fill text\n"
       "block 20: from b.img; unreadable in a.img (fill text)\n"
       "block 30: from a.img; unreadable in c.img (conflicting data)\n"
       "block 690: from a.img; unreadable in c.img (present but no data found)\n"
       "out.img: 700 blocks, 699 readable, 1 still unreadable (block 10), 0 conflicts\n",
       1, expected_10.bytes},
      {"readable copies that differ: the first read's is taken",
       {{"a.img", whole.bytes, ""}, {"b.img", changed.bytes, ""}, {"c.img", changed.bytes, ""}},
       "block 5: from a.img; unreadable in b.img (fill text), c.img (fill text)\n"
       "block 200: conflict: b.img, c.img differ from a.img; took a.img\n"
       "out.img: 700 blocks, 700 readable, 0 still unreadable, 1 conflict\n",
       1, whole.bytes},
      {"without its report, FluxEngine's zero bytes count as read",
       {{"a.img", flux.bytes, ""}, {"b.img", whole.bytes, ""}},
       "block 10: conflict: b.img differs from a.img; took a.img\n"
       "block 30: conflict: b.img differs from a.img; took a.img\n"
       "block 690: conflict: b.img differs from a.img; took a.img\n"
       "out.img: 700 blocks, 700 readable, 0 still unreadable, 3 conflicts\n",
       1, flux.bytes},
      {"single density, the last block unreadable in both",
       {{"a.img", single_cut.bytes, ""}, {"b.img", single_cut.bytes, ""}},
       "block 349: unreadable in every read: a.img (fill text), b.img (fill text); written as "
       "fill text\n"
       "out.img: 350 blocks, 349 readable, 1 still unreadable (block 349), 0 conflicts\n",
       1, single_cut.bytes},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh work directory per row, so no file from an earlier row is seen.
    Workdir work;
    const RunResult result = merge(work, row.reads);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.status, row.status);
    EXPECT_TRUE(work.read("out.img") == row.merged);
  }
}

TEST(Kelmerge, RefusesWithoutWritingAnything) {
  const std::string whole = disk().bytes;
  // Only the FluxEngine header; a row appends its data lines to it.
  const std::string report = kel_test::flux_header;
  // No merged bytes are expected here, because out.img must not exist after any of these rows.
  const struct {
    std::string what;
    std::vector<Read> reads;
    std::string out;
    int status;
  } rows[] = {
      {"reads of different lengths",
       {{"a.img", whole, ""}, {"b.img", disk(179'200).bytes, ""}},
       "kelmerge: can't merge a.img and b.img: they hold 358400 and 179200 bytes, not the "
       "same\n",
       1},
      {"reads of no full length",
       {{"a.img", whole.substr(0, 358'399), ""}, {"b.img", whole.substr(0, 358'399), ""}},
       "kelmerge: can't merge a.img: it holds 358399 bytes, not 89600, 179200 or 358400\n", 1},
      {"a report that names a block past the image",
       {{"a.img", disk(179'200).bytes, report + "0,1,0,0,1,2000,1,2,3,4,0,512,OK\n"},
        {"b.img", disk(179'200).bytes, ""}},
       "kelmerge: a.img.csv line 2: cylinder 0, side 1, sector 0 is block 690, outside the "
       "image (it holds 350 whole blocks)\n",
       2},
      {"a report that is not FluxEngine's",
       {{"a.img", whole, ""}, {"b.img", whole, "block,status\n118,bad\n"}},
       "kelmerge: b.img.csv line 1: not FluxEngine's CSV header: 2 fields, not 13\n", 2},
  };
  // Image-length refusals end with status 1, report refusals with status 2. merge() has already
  // checked that each read is unchanged.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Workdir work;
    const RunResult result = merge(work, row.reads);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.status, row.status);
    EXPECT_FALSE(work.exists("out.img"));
  }
}

TEST(Kelmerge, NeverWritesOverARead) {
  Workdir work;
  const std::string a = disk().bytes;
  FloppyImage b = disk();
  b.unreadable(50);
  work.write("a.img", a);
  work.write("b.img", b.bytes);
  // link.img is a symbolic link to b.img and hard.img is a hard link to a.img. Each OUT below
  // reaches one of the reads by another path, and the refusal names that read.
  work.symlink("b.img", "link.img");
  ASSERT_EQ(::link(work.path("a.img").c_str(), work.path("hard.img").c_str()), 0);
  for (const std::string out : {"link.img", "hard.img", "./b.img"}) {
    const RunResult result = work.run("kelmerge", {out, "a.img", "b.img"});
    EXPECT_EQ(result.out, "kelmerge: can't write " + out + ": it is " +
                              (out == "hard.img" ? "a.img" : "b.img") + " itself\n");
    EXPECT_EQ(result.status, 1);
  }
  // A read-only OUT stays as it is; so does one whose folder refuses the new file.
  work.write("ro.img", "old", 0444);
  EXPECT_EQ(work.run("kelmerge", {"ro.img", "a.img", "b.img"}).out,
            "kelmerge: can't change ro.img: it is read-only\n");
  EXPECT_EQ(work.read("ro.img"), "old");
  EXPECT_TRUE(work.read("a.img") == a && work.read("b.img") == b.bytes);
  // An OUT that exists is replaced whole, keeping its permission bits.
  work.write("old.img", "old", 0640);
  // b.img is named first, but its block 50 is lost, so that block comes from a.img. Every other
  // block agrees, so there are no conflicts and the result equals a.
  const RunResult result = work.run("kelmerge", {"old.img", "b.img", "a.img"});
  EXPECT_EQ(result.out, "block 50: from a.img; unreadable in b.img (fill text)\n"
                        "old.img: 700 blocks, 700 readable, 0 still unreadable, 0 conflicts\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(work.read("old.img") == a);
  struct stat info {};
  ASSERT_EQ(::stat(work.path("old.img").c_str(), &info), 0);
  // The replaced OUT keeps the 0640 bits it had, not the mode of a newly created file.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Only the files made here remain, so no temporary file was left beside OUT.
  EXPECT_EQ(work.names(), (Args{"a.img", "b.img", "hard.img", "link.img", "old.img", "ro.img"}));
}

}  // namespace
