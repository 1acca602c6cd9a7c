// The single-sided double-density disk through every floppy tool, a disk of
// North Star CP/M as kelcheck, kelput and kelerase see it, and kelinfo over a
// folder of every kind at the edges of each, its JSON read back by a real parser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/report_lines.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::pattern;
using kel_test::RunResult;
using kel_test::Workdir;
using Args = std::vector<std::string>;

constexpr std::size_t one_side = kel_test::single_sided_double_length;

using kel_test::findings_of;
using kel_test::has_line;

// The keys of a line in either form, in order: "path" and "kind" first in
// text, where they stand before the first key=value; a JSON line's keys that
// start with a letter (the counts' keys are numbers).
Args keys_of(const std::string& line, bool json) {
  const char opening = json ? '"' : ' ';
  const std::string closing = json ? "\":" : "=";
  Args keys = json ? Args{} : Args{"path", "kind"};
  for (std::size_t at = 0; (at = line.find(opening, at)) != std::string::npos; ++at) {
    const std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz_", at + 1);
    if (end != std::string::npos && end > at + 1 && line.compare(end, closing.size(), closing) == 0)
      keys.push_back(line.substr(at + 1, end - at - 1));
  }
  return keys;
}

// Python's json module reads each line and writes it back compact and in
// ASCII: the input again only if it was valid JSON and said exactly that.
std::string parsed_again(const Workdir& work, const std::string& json_lines) {
  work.write("lines.json", json_lines);
  const char* reprint = "import json, sys\nfor line in open(sys.argv[1], encoding='ascii'):\n"
                        "    print(json.dumps(json.loads(line), separators=(',', ':')))\n";
  return work.run_program("/usr/bin/env", {"env", "python3", "-c", reprint,
                                           work.path("lines.json")}).out;
}

TEST(SingleSidedDoubleDensity, MakePutDumpEraseAndDescribe) {
  Workdir work, dumped;
  const auto clean = [&] {
    EXPECT_TRUE(has_line(work.run("kelcheck", {"ss.img"}).out, "result: no errors, no notes"));
  };
  ASSERT_EQ(work.run("kelblank", {"-1", "ss.img"}).status, 0);
  clean();
  const std::string a = pattern(3'000, 1), prog = pattern(512, 2), fill = pattern(339 * 512, 3);
  work.write("A_2", a);
  work.write("PROG_1_2800", prog);
  // Blocks 4-349 hold the files: after A (6 blocks) and PROG (1), 339 are
  // left, and a byte more is one block too many.
  work.write("FILL", fill + "x");
  EXPECT_EQ(work.run("kelput", {"ss.img", "A_2", "PROG_1_2800", "FILL"}).out,
            "kelput: no room for FILL on ss.img: it takes 340 blocks, and no free run is that long\n");
  work.write("FILL", fill);
  EXPECT_EQ(work.run("kelput", {"ss.img", "A_2", "PROG_1_2800"}).out,
            "Put A_2 as A, type 2, 6 blocks from block 4.\n"
            "Put PROG_1_2800 as PROG, type 1, 1 block from block 10.\n");
  EXPECT_EQ(work.run("kelput", {"-t", "8", "ss.img", "FILL"}).out,
            "Put FILL as FILL, type 8, 339 blocks from block 11.\n");
  clean();

  dumped.write("ss.img", work.read("ss.img"));
  dumped.run("keldump", {"ss.img"});
  EXPECT_EQ(dumped.names(), (Args{"A_2", "FILL_0", "PROG_1_2800", "ss.img", "ss_img_0"}));
  EXPECT_TRUE(dumped.read("A_2") == a + std::string(6 * 512 - a.size(), '\0'));
  EXPECT_TRUE(dumped.read("PROG_1_2800") == prog);
  EXPECT_TRUE(dumped.read("FILL_0") == fill);  // keldump shows types 0 to 7 only

  EXPECT_EQ(work.run("kelerase", {"ss.img", "A"}).out, "Erased A.\n");
  clean();
  EXPECT_EQ(work.run("kelinfo", {"ss.img"}).out,
            "ss.img: nsdos length=179200 density=double sides=1 blocks=350 block_size=512 "
            "full=yes unreadable=0 label=\"ss_img\" files=2 blocks_used=344 blocks_free=6 "
            "largest_free_run=6 errors=0 notes=0 types=1:1,8:1\n");
  EXPECT_EQ(work.run("kelinfo", {"-j", "ss.img"}).out,
            "{\"path\":\"ss.img\",\"kind\":\"nsdos\",\"length\":179200,\"density\":\"double\","
            "\"sides\":1,\"blocks\":350,\"block_size\":512,\"full\":true,\"unreadable\":0,\"label\":\"ss_img\","
            "\"files\":2,\"blocks_used\":344,\"blocks_free\":6,\"largest_free_run\":6,"
            "\"errors\":0,\"notes\":0,\"types\":{\"1\":1,\"8\":1}}\n");
}

// A disk of North Star CP/M as its DOS directory describes it: the system's
// pieces by name, one entry from block 0 over the whole disk, and the
// loader's code read as an entry that runs far past the disk.
std::string cpm_disk(std::size_t length) {
  return FloppyImage(length).entry(0, "CP/M 2.2", 0, 4, 0x80).entry(1, "-SYSTEM-", 4, 10, 0x80)
      .entry(2, "BIOS", 14, 4, 0x80).entry(3, "CPM CCP", 18, 6, 0x80)
      .entry(4, "DIR.SEC1", 0, static_cast<int>(length / 512), 0x80)
      .entry(28, "\xc3\x5c\xe4", 340, 40'000, 0xCD).bytes;
}

TEST(ForeignDisks, CpmDiskIsCheckedCleanRefusedByKelputAndGivenBackByKelerase) {
  for (const std::size_t length : {kel_test::double_density_length, one_side}) {
    SCOPED_TRACE(length);
    Workdir work;
    const std::string disk = cpm_disk(length), last = std::to_string(length / 512 - 1);
    work.write("cpm.img", disk);
    work.write("NEW_2", "new");
    const RunResult check = work.run("kelcheck", {"cpm.img"});
    const std::string format = length == one_side ? "mdsad175" : "mdsad350";
    for (const std::string& line :
         {"note: the disk is kept by CP/M: \"DIR.SEC1\" (entry 4) covers blocks 0-" + last +
              ", so DOS finds no room on it. Read its files with cpmtools: cpmls -f " + format +
              " cpm.img",
          "  0 DDDD" + std::string(46, '='), "  = \"DIR.SEC1\" (entry 4), blocks 0-" + last,
          "summary: 1 label, 5 files; " + std::to_string(length / 512) +
              " blocks in use, 0 free, no free block",
          std::string("result: no errors, 1 note")})
      EXPECT_TRUE(has_line(check.out, line)) << check.out;
    EXPECT_EQ(check.status, 0);

    const RunResult put = work.run("kelput", {"cpm.img", "NEW_2"});
    EXPECT_EQ(put.out, "kelput: can't put files on cpm.img: it is kept by CP/M; \"DIR.SEC1\" "
                       "(entry 4) covers the whole disk\n");
    EXPECT_EQ(put.status, 1);
    EXPECT_TRUE(work.read("cpm.img") == disk);
    EXPECT_EQ(work.run("kelerase", {"cpm.img", "DIR.SEC1"}).status, 0);
    EXPECT_EQ(work.run("kelput", {"cpm.img", "NEW_2"}).out,
              "Put NEW_2 as NEW, type 2, 1 block from block 24.\n");
  }
}

// cpmtools reads what the CP/M side of these disks holds. A machine without
// it skips the checks that need it; CI installs it, so there they fail.
bool cpmtools_missing() {
  const Workdir work;
  if (work.run_program("/bin/sh", {"sh", "-c", "command -v mkfs.cpm && command -v cpmcp && "
                                               "command -v cpmls"}).status == 0)
    return false;
  const char* ci = std::getenv("CI");
  EXPECT_FALSE(ci != nullptr && std::string(ci) == "true")
      << "cpmtools (mkfs.cpm, cpmcp, cpmls) is not installed";
  return true;
}

RunResult cpmtools(const Workdir& work, Args argv) {
  argv.insert(argv.begin(), "env");
  return work.run_program("/usr/bin/env", argv);
}

// A disk as North Star's CP/M lays it out: cpmtools makes the file system and
// puts the files, and the DOS directory in blocks 0-3 (inside CP/M's system
// tracks) names the system's pieces, keeps the whole disk with one entry, and
// from entry 28 on holds the loader's code. kelinfo, kelcheck and keldump
// leave it to cpmtools, which still finds its files there.
TEST(ForeignDisks, CpmDisksMadeByCpmtoolsAreLeftToCpmtools) {
  if (cpmtools_missing()) GTEST_SKIP() << "cpmtools is not installed";
  struct Row {
    std::size_t length;
    std::string format, fields;
  };
  for (const Row& row : std::vector<Row>{
           {358'400, "mdsad350", "sides=2 blocks=700"}, {one_side, "mdsad175", "sides=1 blocks=350"}}) {
    SCOPED_TRACE(row.format);
    Workdir work;
    work.write("cpm.img", std::string(row.length, '\xE5'));
    ASSERT_EQ(cpmtools(work, {"mkfs.cpm", "-f", row.format, "cpm.img"}).status, 0);
    work.write("HELLO.TXT", "hello\r\n\x1a");
    const std::string data = pattern(4'096, 9);
    work.write("DATA.BIN", data);
    ASSERT_EQ(cpmtools(work, {"cpmcp", "-f", row.format, "cpm.img", "HELLO.TXT", "DATA.BIN", "0:"})
                  .status, 0);
    FloppyImage image(0);
    image.bytes = work.read("cpm.img");
    image.bytes.resize(row.length, '\xE5');
    const int blocks = static_cast<int>(row.length / 512);
    image.at(0, std::string(28 * 16, ' ')).at(28 * 16, pattern(100 * 16, 4))
        .entry(1, "CP/M 2.2", 0, 4, 0x80).entry(2, "CPM CCP", 4, 4, 0x80)
        .entry(3, "CPM BDOS", 8, 8, 0x80).entry(6, "DISKETTE", 0, blocks, 0x80);
    work.write("cpm.img", image.bytes);

    EXPECT_EQ(work.run("kelinfo", {"cpm.img"}).out,
              "cpm.img: foreign length=" + std::to_string(row.length) + " density=double " +
                  row.fields + " block_size=512 full=yes unreadable=0 system=CP/M cpmtools=" + row.format +
                  " reserved_by=\"DISKETTE\"\n");
    const RunResult check = work.run("kelcheck", {"cpm.img"});
    EXPECT_EQ(findings_of(check.out),
              "note: the disk is kept by CP/M: \"DISKETTE\" (entry 6) covers blocks 0-" +
                  std::to_string(blocks - 1) + ", so DOS finds no room on it. Read its files "
                  "with cpmtools: cpmls -f " + row.format + " cpm.img\n");
    EXPECT_EQ(check.status, 0);
    const RunResult dump = work.run("keldump", {"cpm.img"});
    EXPECT_EQ(dump.out, "\nThe disk is kept by CP/M: \"DISKETTE\" (entry 6) covers blocks 0-" +
                            std::to_string(blocks - 1) + "; nothing unpacked. Read its files "
                            "with cpmtools: cpmls -f " + row.format + " cpm.img\n");
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(work.names(), (Args{"DATA.BIN", "HELLO.TXT", "cpm.img"}));

    EXPECT_EQ(cpmtools(work, {"cpmls", "-f", row.format, "cpm.img"}).out,
              "0:\ndata.bin\nhello.txt\n");
    ASSERT_EQ(::mkdir(work.path("back").c_str(), 0755), 0);
    EXPECT_EQ(cpmtools(work, {"cpmcp", "-f", row.format, "cpm.img", "0:data.bin", "back/"})
                  .status, 0);
    EXPECT_TRUE(work.read("back/data.bin") == data);
  }
}

// A folder as a user finds it: each kind of image at its edges (the last
// length or entry that is one thing, and the first that is the next), a file
// that isn't there and a directory; each gets its line, in the order given.
TEST(Kelinfo, DescribesAFolderOfEveryKindInTextAndJson) {
  const auto with_entry = [](std::size_t length, std::string name, int dskadd, int dsklen) {
    return FloppyImage(length).entry(0, name, dskadd, dsklen, 0x80).bytes;
  };
  // A label of any bytes (set aside), a name ended by zero bytes, one with
  // DEL in it, one that starts inside the directory.
  FloppyImage odd_files(89'600);
  odd_files.entry(0, "\xc3\xa9", 0, 4, 0).entry(1, std::string("AB\0\0", 4), 4, 1, 0)
      .entry(2, "X\x7f", 5, 1, 0).entry(3, "LOW", 3, 1, 0).entry(4, "OK", 6, 1, 0);
  const std::string sd = " density=single sides=1 blocks=350 block_size=256 full=";
  const std::string ss = "length=179200 density=double sides=1 blocks=350 block_size=512 full=yes unreadable=0 ";
  kel_test::HdImage hd(40);
  hd.at(0, kel_test::label_bytes({.total_sectors = 640})).dir_entry(0, "ONE", 31, 4, 16)
      .dib(16, {17, 0xFFFF}).dir_entry(3, "TWO", 5, 4, 17);
  struct Row {
    std::string name;
    std::optional<std::string> image;  // none: not a file
    std::string line;                  // after "NAME: "
  };
  const std::vector<Row> rows = {
      {"empty.img", "", "unknown length=0 reason=\"the file is empty\""},
      {"short.img", std::string(1'023, ' '),
       "unknown length=1023 reason=\"shorter than a floppy directory (1024 bytes)\""},
      {"dir.img", std::string(1'024, ' '),
       "nsdos length=1024" + sd + "no unreadable=0 label=none files=0 blocks_used=4 blocks_free=346 "
       "largest_free_run=346 errors=0 notes=1 types=none"},
      {"missing.img", std::nullopt, "can't open: No such file or directory"},
      {"long.img", std::string(358'401, ' '),  // a byte longer than cpm.dd
       "unknown length=358401 reason=\"longer than 358400 bytes, without the hard-disk label "
       "mark\""},
      // To the last block of one side; a volume label not in entry 0 is no
      // label of the disk.
      {"side.img",
       FloppyImage(one_side).entry(0, "F", 300, 50, 0x80).entry(1, "VOL", 0, 4, 0x80).bytes,
       "nsdos " + ss + "label=none files=1 blocks_used=54 blocks_free=296 "
       "largest_free_run=296 errors=0 notes=0 types=0:1"},
      {"over.img", with_entry(one_side, "F", 300, 51),
       "nsdos length=179200 density=double sides=2 blocks=700 block_size=512 full=no unreadable=0 "
       "label=none files=1 blocks_used=55 blocks_free=645 largest_free_run=349 errors=1 "
       "notes=1 types=0:1"},
      {"folder", std::nullopt, "can't open: Is a directory"},
      {"nearly.img",  // one block short of reserving
       FloppyImage(one_side).entry(0, "CPM", 0, 349, 0x80).entry(1, "F", 349, 1, 0x80).bytes,
       "nsdos " + ss + "label=none files=2 blocks_used=350 blocks_free=0 largest_free_run=0 "
       "errors=1 notes=0 types=0:2"},
      {"kept.img", with_entry(one_side, "CPM", 0, 350),
       "foreign " + ss + "system=CP/M cpmtools=mdsad175 reserved_by=\"CPM\""},
      {"cpm.dd", cpm_disk(358'400),
       "foreign length=358400 density=double sides=2 blocks=700 block_size=512 full=yes unreadable=0 "
       "system=CP/M cpmtools=mdsad350 reserved_by=\"DIR.SEC1\""},
      {"keep.sd", with_entry(89'600, "KEEP OUT", 0, 350),  // no name tells the system
       "foreign length=89600" + sd + "yes unreadable=0 system=unknown cpmtools=none reserved_by=\"KEEP OUT\""},
      {"over.sd", with_entry(89'601, "L", 0, 4),  // a byte more than a whole disk
       "nsdos length=89601" + sd + "no unreadable=0 label=\"L\" files=0 blocks_used=4 blocks_free=346 "
       "largest_free_run=346 errors=0 notes=2 types=none"},
      {"tilde.sd", with_entry(89'600, "A~\"\\B", 0, 4),  // the last printable name byte
       "nsdos length=89600" + sd + "yes unreadable=0 label=\"A~\\\"\\\\B\" files=0 blocks_used=4 "
       "blocks_free=346 largest_free_run=346 errors=0 notes=1 types=none"},
      // Half the files odd is a DOS disk with errors; more than half, not one.
      {"half.sd", odd_files.bytes,
       "nsdos length=89600" + sd + "yes unreadable=0 label=\"\\u00c3\\u00a9\" files=4 blocks_used=7 "
       "blocks_free=343 largest_free_run=343 errors=1 notes=3 types=0:4"},
      // Unreadable blocks in a file and the directory: the directory block's
      // records name no file.
      {"fill.sd", FloppyImage(89'600).entry(0, "F", 4, 2, 0).unreadable(3).unreadable(5)
                      .unreadable(349).bytes,
       "nsdos length=89600" + sd + "yes unreadable=3 label=none files=1 blocks_used=6 "
       "blocks_free=344 largest_free_run=344 errors=2 notes=1 types=0:1"},
      {"most.sd", FloppyImage(odd_files).entry(5, "FAR", 349, 2, 0).bytes,
       "unknown length=89600 reason=\"3 of 5 entries in use are not North Star DOS files\""},
      {"hd.img", hd.bytes, "harddisk length=327680 label_sectors=640 tracks=40 files=2 errors=1"},
      {"odd\x1b\xe9\"\\.img", hd.bytes.substr(0, 30 * kel_test::hd_track + 100),
       "harddisk length=245860 label_sectors=640 tracks=30 files=2 errors=1"},
  };
  Workdir work;
  ASSERT_EQ(::mkdir(work.path("folder").c_str(), 0755), 0);
  Args names;
  std::string text;
  for (const Row& row : rows) {
    if (row.image) work.write(row.name, *row.image);
    names.push_back(row.name);
    text += row.name + ": " + row.line + "\n";
  }
  RunResult result = work.run("kelinfo", names);
  EXPECT_EQ(result.out, text);
  EXPECT_EQ(result.status, 2);
  const std::string text_out = result.out;

  names.insert(names.begin(), "-j");
  result = work.run("kelinfo", names);
  EXPECT_EQ(result.status, 2);
  const std::string parsed = parsed_again(work, result.out);
  EXPECT_EQ(parsed, result.out);
  EXPECT_TRUE(has_line(parsed, "{\"path\":\"keep.sd\",\"kind\":\"foreign\",\"length\":89600,"
                               "\"density\":\"single\",\"sides\":1,\"blocks\":350,"
                               "\"block_size\":256,\"full\":true,\"unreadable\":0,\"system\":\"unknown\","
                               "\"cpmtools\":null,\"reserved_by\":\"KEEP OUT\"}"));
  EXPECT_TRUE(has_line(parsed, "{\"path\":\"missing.img\",\"kind\":null,\"length\":null,"
                               "\"error\":\"No such file or directory\"}"));
  EXPECT_TRUE(has_line(parsed, "{\"path\":\"odd\\u001b\\u00e9\\\"\\\\.img\",\"kind\":"
                               "\"harddisk\",\"length\":245860,\"label_sectors\":640,"
                               "\"tracks\":30,\"files\":2,\"errors\":1}"))
      << parsed;
  // Each kind's keys in the same order in both forms.
  std::istringstream text_lines(text_out), json_lines(result.out);
  for (std::string text_line, json_line;
       std::getline(text_lines, text_line) && std::getline(json_lines, json_line);) {
    if (text_line.find(": can't open: ") != std::string::npos) continue;
    EXPECT_EQ(keys_of(text_line, false), keys_of(json_line, true)) << text_line;
  }
  for (const Row& row : rows)
    EXPECT_TRUE(!row.image || work.read(row.name) == *row.image) << row.name;

  // Every image read, whatever it is: status 0.
  EXPECT_EQ(work.run("kelinfo", {"-j", "most.sd", "hd.img"}).status, 0);
}

}  // namespace
