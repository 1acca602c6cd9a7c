// The single-sided double-density disk through every floppy tool, a disk of
// North Star CP/M as kelcheck, kelput, kelerase and kelinfo see it, and
// kelinfo over a folder of every kind, its JSON read back by a real parser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::pattern;
using kel_test::RunResult;
using kel_test::Workdir;
using Args = std::vector<std::string>;

constexpr std::size_t one_side_length = kel_test::single_sided_double_length;

bool has_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

void expect_clean(const Workdir& work, const std::string& image) {
  const RunResult check = work.run("kelcheck", {image});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_TRUE(has_line(check.out, "result: no errors, no notes")) << check.out;
}

// The lines of kelinfo -j as Python's json module reads them and writes them
// back, compact and in ASCII: equal to the input only if it was valid JSON
// and said exactly that.
std::string parsed_again(const Workdir& work, const std::string& json_lines) {
  work.write("lines.json", json_lines);
  const RunResult python = work.run_program(
      "/usr/bin/env",
      {"env", "python3", "-c",
       "import json, sys\n"
       "for line in open(sys.argv[1], encoding='ascii'):\n"
       "    print(json.dumps(json.loads(line), separators=(',', ':')))\n",
       work.path("lines.json")});
  EXPECT_EQ(python.err, "");
  return python.out;
}

TEST(SingleSidedDoubleDensity, MakePutDumpEraseAndDescribe) {
  Workdir work, dumped;
  ASSERT_EQ(work.run("kelblank", {"-1", "ss.img"}).status, 0);
  expect_clean(work, "ss.img");
  const std::string a = pattern(3'000, 1), prog = pattern(512, 2);
  work.write("A_2", a);
  work.write("PROG_1_2800", prog);
  // Blocks 4-349 hold the files: after A (6 blocks) and PROG (1), 339 are
  // left, and a file of 339 blocks and a byte is one block too many.
  work.write("FILL", pattern(339 * 512 + 1, 3));
  EXPECT_EQ(work.run("kelput", {"ss.img", "A_2", "PROG_1_2800", "FILL"}).out,
            "No room for FILL on ss.img: it takes 340 blocks, and no free run is that long.\n");
  const std::string fill = pattern(339 * 512, 3);
  work.write("FILL", fill);
  const RunResult put = work.run("kelput", {"ss.img", "A_2", "PROG_1_2800"});
  EXPECT_EQ(put.out,
            "Put A_2 as A, type 2, 6 blocks from block 4.\n"
            "Put PROG_1_2800 as PROG, type 1, 1 block from block 10.\n");
  EXPECT_EQ(work.run("kelput", {"-t", "8", "ss.img", "FILL"}).out,
            "Put FILL as FILL, type 8, 339 blocks from block 11.\n");
  expect_clean(work, "ss.img");
  ASSERT_EQ(work.read("ss.img").size(), one_side_length);

  dumped.write("ss.img", work.read("ss.img"));
  dumped.run("keldump", {"ss.img"});
  EXPECT_EQ(dumped.names(), (Args{"A_2", "FILL_0", "PROG_1_2800", "ss.img", "ss_img_0"}));
  EXPECT_TRUE(dumped.read("A_2") == a + std::string(6 * 512 - a.size(), '\0'));
  EXPECT_TRUE(dumped.read("PROG_1_2800") == prog);
  EXPECT_TRUE(dumped.read("FILL_0") == fill);  // keldump shows types 0 to 7 only

  EXPECT_EQ(work.run("kelerase", {"ss.img", "A"}).out, "Erased A.\n");
  expect_clean(work, "ss.img");
  const RunResult text = work.run("kelinfo", {"ss.img"});
  EXPECT_EQ(text.out,
            "ss.img: nsdos length=179200 density=double sides=1 blocks=350 block_size=512 "
            "full=yes label=\"ss_img\" files=2 blocks_used=344 blocks_free=6 "
            "largest_free_run=6 errors=0 notes=0 types=1:1,8:1\n");
  EXPECT_EQ(text.status, 0);
  const RunResult json = work.run("kelinfo", {"-j", "ss.img"});
  EXPECT_EQ(json.out,
            "{\"path\":\"ss.img\",\"kind\":\"nsdos\",\"length\":179200,\"density\":\"double\","
            "\"sides\":1,\"blocks\":350,\"block_size\":512,\"full\":true,\"label\":\"ss_img\","
            "\"files\":2,\"blocks_used\":344,\"blocks_free\":6,\"largest_free_run\":6,"
            "\"errors\":0,\"notes\":0,\"types\":{\"1\":1,\"8\":1}}\n");
  EXPECT_EQ(parsed_again(work, json.out), json.out);
}

// A disk of North Star CP/M as its DOS directory describes it: the system's
// pieces by name, and one entry from block 0 over the whole disk.
std::string cpm_disk(std::size_t length, int disk_blocks) {
  FloppyImage image(length);
  image.entry(0, "CP/M 2.2", 0, 4, 0x80).entry(1, "-SYSTEM-", 4, 10, 0x80)
      .entry(2, "BIOS", 14, 4, 0x80).entry(3, "CPM CCP", 18, 6, 0x80)
      .entry(4, "DIR.SEC1", 0, disk_blocks, 0x80);
  return image.bytes;
}

TEST(ForeignDisks, CpmDiskIsCheckedCleanRefusedByKelputAndGivenBackByKelerase) {
  for (const auto& [length, blocks] :
       std::vector<std::pair<std::size_t, int>>{{358'400, 700}, {one_side_length, 350}}) {
    SCOPED_TRACE(length);
    Workdir work;
    const std::string disk = cpm_disk(length, blocks);
    work.write("cpm.img", disk);
    work.write("NEW_2", "new");
    const RunResult check = work.run("kelcheck", {"cpm.img"});
    const std::string last = std::to_string(blocks - 1);
    EXPECT_TRUE(has_line(check.out, "note: the disk is kept by CP/M: \"DIR.SEC1\" (entry 4) "
                                    "covers blocks 0-" + last + ", so DOS finds no room on it"));
    EXPECT_TRUE(has_line(check.out, "  0 DDDD" + std::string(46, '=')));
    EXPECT_TRUE(has_line(check.out, "  = \"DIR.SEC1\" (entry 4), blocks 0-" + last));
    EXPECT_TRUE(has_line(check.out, "  - \"-SYSTEM-\" (entry 1), blocks 4-13"));
    EXPECT_TRUE(has_line(check.out, "summary: 1 label, 4 files; " + std::to_string(blocks) +
                                        " blocks in use, 0 free, no free block"));
    EXPECT_TRUE(has_line(check.out, "result: no errors, 1 note")) << check.out;
    EXPECT_EQ(check.status, 0);

    const RunResult put = work.run("kelput", {"cpm.img", "NEW_2"});
    EXPECT_EQ(put.out, "Can't put files on cpm.img: it is kept by CP/M; \"DIR.SEC1\" (entry 4) "
                       "covers the whole disk.\n");
    EXPECT_EQ(put.status, 1);
    EXPECT_TRUE(work.read("cpm.img") == disk);
    EXPECT_EQ(work.run("kelinfo", {"cpm.img"}).out,
              "cpm.img: foreign length=" + std::to_string(length) + " density=double sides=" +
                  (blocks == 700 ? "2" : "1") + " blocks=" + std::to_string(blocks) +
                  " block_size=512 full=yes system=CP/M reserved_by=\"DIR.SEC1\"\n");

    EXPECT_EQ(work.run("kelerase", {"cpm.img", "DIR.SEC1"}).status, 0);
    EXPECT_EQ(work.run("kelput", {"cpm.img", "NEW_2"}).out,
              "Put NEW_2 as NEW, type 2, 1 block from block 24.\n");
  }
}

// What kelinfo makes of an image, at the edges of each kind: the last length
// or entry that is one thing, and the first that is the next.
TEST(Kelinfo, TellsEachKindAtItsEdges) {
  const auto spaces = [](std::size_t length) { return std::string(length, ' '); };
  const auto with_entry = [](std::size_t length, std::string name, int dskadd, int dsklen) {
    return FloppyImage(length).entry(0, name, dskadd, dsklen, 0x80).bytes;
  };
  const std::string empty_sd = " density=single sides=1 blocks=350 block_size=256 full=no "
                               "label=none files=0 blocks_used=4 blocks_free=346 "
                               "largest_free_run=346 errors=0 notes=1 types=none";
  struct Case {
    const char* what;
    std::string image;
    std::string line;  // after "x.img: "
  };
  const std::vector<Case> cases = {
      {"empty", "", "unknown length=0 reason=\"the file is empty\""},
      {"cut inside the directory", spaces(1'023),
       "unknown length=1023 reason=\"shorter than a floppy directory (1024 bytes)\""},
      {"the directory whole", spaces(1'024), "nsdos length=1024" + empty_sd},
      {"a double-sided disk", spaces(358'400),
       "nsdos length=358400 density=double sides=2 blocks=700 block_size=512 full=yes "
       "label=none files=0 blocks_used=4 blocks_free=696 largest_free_run=696 errors=0 "
       "notes=0 types=none"},
      {"a byte longer", spaces(358'401),
       "unknown length=358401 reason=\"longer than 358400 bytes, without the hard-disk label "
       "mark\""},
      {"a run to the last block of one side", with_entry(one_side_length, "F", 300, 50),
       "nsdos length=179200 density=double sides=1 blocks=350 block_size=512 full=yes "
       "label=none files=1 blocks_used=54 blocks_free=296 largest_free_run=296 errors=0 "
       "notes=0 types=0:1"},
      {"a run one block further", with_entry(one_side_length, "F", 300, 51),
       "nsdos length=179200 density=double sides=2 blocks=700 block_size=512 full=no "
       "label=none files=1 blocks_used=55 blocks_free=645 largest_free_run=349 errors=1 "
       "notes=1 types=0:1"},
      {"one block short of reserving", with_entry(one_side_length, "CPM", 0, 349),
       "nsdos length=179200 density=double sides=1 blocks=350 block_size=512 full=yes "
       "label=none files=1 blocks_used=349 blocks_free=1 largest_free_run=1 errors=1 "
       "notes=0 types=0:1"},
      {"reserving a side", with_entry(one_side_length, "CPM", 0, 350),
       "foreign length=179200 density=double sides=1 blocks=350 block_size=512 full=yes "
       "system=CP/M reserved_by=\"CPM\""},
      {"reserving for a system no name tells", with_entry(89'600, "KEEP OUT", 0, 350),
       "foreign length=89600 density=single sides=1 blocks=350 block_size=256 full=yes "
       "system=unknown reserved_by=\"KEEP OUT\""},
      {"the last printable name byte", with_entry(89'600, "A~\"\\B", 0, 4),
       "nsdos length=89600 density=single sides=1 blocks=350 block_size=256 full=yes "
       "label=\"A~\"\\B\" files=0 blocks_used=4 blocks_free=346 largest_free_run=346 errors=0 "
       "notes=1 types=none"},
      {"the first that is not", with_entry(89'600, "A\x7f", 0, 4),
       "unknown length=89600 reason=\"entry 0 has a name byte that is not printable\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir work;
    work.write("x.img", c.image);
    const RunResult result = work.run("kelinfo", {"x.img"});
    EXPECT_EQ(result.out, "x.img: " + c.line + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(work.read("x.img") == c.image);
  }
}

// A folder as a user finds it: every kind of image, a file that is none, one
// that isn't there and a directory; each gets its line, in the order given.
TEST(Kelinfo, DescribesAFolderOfEveryKindInTextAndJson) {
  Workdir work;
  work.run("kelblank", {"-s", "games.sd"});
  FloppyImage cut(80'000);
  cut.entry(0, "WORK", 0, 4, 0x00).entry(1, "CHESS", 4, 6, 0x01, 0x2800)
      .entry(2, "GO", 8, 3, 0x02);
  work.write("cut.sd", cut.bytes);
  work.write("cpm.dd", cpm_disk(358'400, 700));
  kel_test::HdImage hd(40);
  kel_test::LabelFields label;
  label.total_sectors = 640;
  hd.at(0, kel_test::label_bytes(label)).dir_entry(0, "ONE", 31, 4, 16).dib(16, {17, 0xFFFF})
      .dir_entry(3, "TWO", 5, 4, 17);
  work.write("hd.img", hd.bytes);
  work.write("notes.txt", std::string(89'600, 'x').replace(3, 1, "\n"));
  ASSERT_EQ(::mkdir(work.path("folder").c_str(), 0755), 0);
  const std::string odd_path = "odd\x1b\xe9\"\\.img";
  work.write(odd_path, hd.bytes.substr(0, 30 * kel_test::hd_track));
  const Args images = {"games.sd", "cut.sd", "cpm.dd", "hd.img", "notes.txt", "missing.img",
                       "folder", odd_path};

  const RunResult text = work.run("kelinfo", images);
  EXPECT_EQ(text.out,
            "games.sd: nsdos length=89600 density=single sides=1 blocks=350 block_size=256 "
            "full=yes label=\"games_sd\" files=0 blocks_used=4 blocks_free=346 "
            "largest_free_run=346 errors=0 notes=0 types=none\n"
            "cut.sd: nsdos length=80000 density=single sides=1 blocks=350 block_size=256 "
            "full=no label=\"WORK\" files=2 blocks_used=11 blocks_free=339 "
            "largest_free_run=339 errors=1 notes=1 types=1:1,2:1\n"
            "cpm.dd: foreign length=358400 density=double sides=2 blocks=700 block_size=512 "
            "full=yes system=CP/M reserved_by=\"DIR.SEC1\"\n"
            "hd.img: harddisk length=327680 label_sectors=640 tracks=40 files=2 errors=1\n"
            "notes.txt: unknown length=89600 reason=\"entry 0 has a name byte that is not "
            "printable\"\n"
            "missing.img: can't open: No such file or directory\n"
            "folder: can't open: Is a directory\n" +
                odd_path + ": harddisk length=245760 label_sectors=640 tracks=30 files=2 "
                           "errors=1\n");
  EXPECT_EQ(text.status, 2);

  const RunResult json = work.run("kelinfo", [&] {
    Args args{"-j"};
    args.insert(args.end(), images.begin(), images.end());
    return args;
  }());
  EXPECT_EQ(json.status, 2);
  const std::string parsed = parsed_again(work, json.out);
  EXPECT_EQ(parsed, json.out);
  EXPECT_TRUE(has_line(parsed, "{\"path\":\"missing.img\",\"length\":null,\"kind\":null,"
                               "\"error\":\"No such file or directory\"}"));
  EXPECT_TRUE(has_line(parsed, "{\"path\":\"odd\\u001b\\u00e9\\\"\\\\.img\",\"kind\":"
                               "\"harddisk\",\"length\":245760,\"label_sectors\":640,"
                               "\"tracks\":30,\"files\":2,\"errors\":1}"))
      << parsed;
  // Every image read, whatever it is: status 0.
  EXPECT_EQ(work.run("kelinfo", {"-j", "notes.txt", "hd.img"}).status, 0);
}

TEST(Kelinfo, UsageWithoutAnImageOrWithAnUnknownOption) {
  Workdir work;
  for (const Args& args : std::vector<Args>{{}, {"-j"}, {"-x", "a.img"}}) {
    const RunResult result = work.run("kelinfo", args);
    EXPECT_EQ(result.out, "usage: kelinfo [-j] IMAGE...\n");
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
