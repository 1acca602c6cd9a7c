// kelput and kelerase end to end: what they write, byte for byte, and that
// every refusal leaves the image as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "floppy/floppy_image.h"
#include "floppy/floppy_update.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::pattern;
using kel_test::Workdir;
using Args = std::vector<std::string>;

// Takes `args` by value, so the caller's list is untouched, and returns it with `more` appended:
// with({"-f"}, {"ns.img", "X"}) gives {"-f", "ns.img", "X"}.
Args with(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A round trip through keldump: files it unpacks, put back by kelput on a fresh image of the same
// density and dumped again, must come out byte for byte as they went in. The expected listing
// shows that the type, and for type 1 the go address, comes from the end of the host name. A name
// such as A_1_2 comes back as A_1_2_7.
TEST(Kelput, PutsBackWhatKeldumpUnpacksInEitherDensity) {
  // `single` is derived from the length so that kelblank gets -s only for the single density
  // image.
  for (const std::size_t length : {kel_test::single_density_length,
                                   kel_test::double_density_length}) {
    FloppyImage source(length);
    const bool single = length == kel_test::single_density_length;
    // One patterned run of 12 blocks from block 4 covers every entry's data: blocks 4, 5-9, 10-11
    // and 12-15.
    source.block(4, pattern(12 * source.block_size(), 7))
        .entry(0, "HELLO", 4, 1, 0x02)
        .entry(3, "PROG", 5, 5, 0x81, 0x0100)
        .entry(4, "A_1_2", 10, 2, 0x07)  // names that end like a suffix
        .entry(9, "X_1_00AB", 12, 4, 0x00);
    // Separate directories keep the first dump, the rebuilt image and the second dump apart, so
    // names from one run can't be mistaken for another's.
    Workdir dumped, image, again;
    dumped.write("src.img", source.bytes);
    dumped.run("keldump", {"src.img"});
    Args files;
    // Every unpacked file except the source image is copied to `image` and listed, in the order
    // names() gives, as an argument for kelput.
    for (const auto& name : dumped.names())
      if (name != "src.img") files.push_back(name), image.write(name, dumped.read(name));

    // The blank image holds an entry named NEW, as the erase message shows. Erasing it leaves the
    // second dump with only the files put.
    image.run("kelblank", single ? Args{"-s", "NEW"} : Args{"NEW"});
    EXPECT_EQ(image.run("kelerase", {"NEW", "NEW"}).out, "Erased NEW.\n");
    // All files go in one kelput run.
    const auto put = image.run("kelput", with({"NEW"}, files));
    EXPECT_EQ(put.status, 0) << put.out;
    again.write("NEW", image.read("NEW"));
    again.run("keldump", {"NEW"});
    // The image itself is listed too, because names() includes it; the loop below skips it.
    files.push_back("NEW");
    // ASSERT_EQ returns from the test on a mismatch, so the byte comparisons run only when every
    // expected file exists.
    ASSERT_EQ(again.names(), (Args{"A_1_2_7", "HELLO_2", "NEW", "PROG_1_0100", "X_1_00AB_0"}));
    for (const auto& name : files)
      if (name != "NEW") {
        EXPECT_EQ(again.read(name), dumped.read(name)) << name;
      }
  }
}

// One host file of a placement case and where kelput must put it: `slot` is the directory entry,
// `dskadd` the first block. `size` is in bytes and also seeds the file's pattern.
struct Incoming {
  std::string host;  // NAME_2
  std::size_t size;
  std::size_t slot;
  int dskadd;
  // With -1, the expected go address is the size rounded up to 256-byte pages.
  int goadd = -1;  // -1: the length in pages
};

// A case for the placement test: its label, the starting image, the options placed before the
// image name and the files in argument order.
struct Placement {
  const char* what;
  FloppyImage image;
  Args options;
  std::vector<Incoming> files;
  std::vector<std::size_t> blanked{};  // further entries of a name replaced
};

// Pads to 8 bytes with zero bytes: "OLD" becomes "OLD" and five zeros. Callers pass names of at
// most 8 characters. It lets a case store a name padded with zeros instead of spaces and check
// that it still matches.
std::string zero_padded(std::string name) { return name + std::string(8 - name.size(), '\0'); }

// Fills slots 0 to 126 with entries of length 0. No block is taken, and slot 127 is the only free
// entry.
FloppyImage all_entries_but_the_last() {
  FloppyImage image;
  for (std::size_t i = 0; i + 1 < 128; ++i) image.entry(i, "E" + std::to_string(i), 4, 0, 0x80);
  return image;
}

// A gap of 6 blocks, 4-9, and 5 free blocks after the last file.
const FloppyImage gap_and_tail =
    FloppyImage().entry(0, "DISK", 0, 4, 0x80).entry(1, "A", 10, 5, 0x82)
        .entry(2, "B", 690, 5, 0x82);

// Every run here is checked against the whole image it must leave: the data
// in their runs, padded with zero bytes, and the entries in their slots.
TEST(Kelput, PlacesEachFileAsDosWould) {
  // Blocks here are 512 bytes and the disk ends at block 699. After A (10-14), an 1100-byte file
  // takes 3 blocks from 15, although the 4-9 gap would hold it. With B at 690-709 running past the
  // end, F (3 blocks) goes to 4. G (6 blocks) skips the 3 left at 7-9 and goes to 15. With B at
  // 690-694, 2560 bytes fill 695-699 exactly, while 2561 bytes need 6 blocks and take the gap at
  // 4. Under -f, OLD's replacement goes after the last file at 8, and blocks 4-6 keep their
  // pattern.
  const std::vector<Placement> cases = {
      {"an empty directory: after the directory blocks", FloppyImage(), {}, {{"F_2", 1, 0, 4}}},
      {"after the last file, not in the gap before it",
       FloppyImage().entry(0, "DISK", 0, 4, 0x80).entry(1, "A", 10, 5, 0x82),
       {},
       {{"F_2", 1100, 2, 15}}},
      {"no room after the last file (it runs past the end): the first gaps large enough",
       FloppyImage().entry(0, "DISK", 0, 4, 0x80).entry(1, "A", 10, 5, 0x82)
           .entry(5, "B", 690, 20, 0x82),
       {},
       {{"F_2", 1536, 2, 4}, {"G_2", 3000, 3, 15}}},
      {"the last free entry", all_entries_but_the_last(), {}, {{"F_2", 1, 127, 4}}},
      {"exactly the room after the last file", gap_and_tail, {}, {{"F_2", 2560, 3, 695}}},
      {"a block more than the room after the last file: the gap", gap_and_tail, {},
       {{"F_2", 2561, 3, 4}}},
      {"-g 0", FloppyImage(), {"-g", "0"}, {{"F_2", 1, 0, 4, 0}}},
      {"-f: the old entry's slot (its name padded with zero bytes), the old blocks kept, the "
       "name's further entries blanked",
       FloppyImage().entry(0, "DISK", 0, 4, 0x80).entry(1, zero_padded("OLD"), 4, 3, 0x82)
           .entry(2, "Z", 7, 1, 0x82).entry(3, "OLD", 7, 1, 0x82).block(4, pattern(4 * 512, 3)),
       {"-f"},
       {{"OLD_2", 700, 1, 8}},
       {3}},
  };
  // Each case starts from a copy of its image and applies the writes kelput must make, building
  // the whole expected image and the expected messages.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir work;
    work.write("ns.img", c.image.bytes);
    FloppyImage expected = c.image;
    // Options precede the image name; host files follow in order.
    Args args = with(c.options, {"ns.img"});
    std::string out;
    for (const auto& file : c.files) {
      // Seeding the pattern with the size gives each file of a case different bytes.
      const std::string data = pattern(file.size, static_cast<unsigned>(file.size));
      work.write(file.host, data);
      args.push_back(file.host);
      // The name on disk is the host name up to its first underscore: "OLD_2" gives "OLD".
      const std::string name = file.host.substr(0, file.host.find('_'));
      // 1100 bytes round up to 3 blocks of 512 and 5 pages of 256, and the pages are the default
      // go address.
      const std::size_t blocks = (file.size + 511) / 512;
      const int pages = static_cast<int>((file.size + 255) / 256);
      // The data is padded with zero bytes to a whole block. The entry gets type byte 0x82, as
      // these type 2 files are reported.
      expected.block(static_cast<std::size_t>(file.dskadd),
                     data + std::string(blocks * 512 - file.size, '\0'))
          .entry(file.slot, name, file.dskadd, static_cast<int>(blocks), 0x82,
                 file.goadd >= 0 ? file.goadd : pages);
      // One block is reported as "block", any other count as "blocks".
      out += "Put " + file.host + " as " + name + ", type 2, " + std::to_string(blocks) +
             (blocks == 1 ? " block" : " blocks") + " from block " +
             std::to_string(file.dskadd) + ".\n";
    }
    // Entries are 16 bytes each, and a blanked entry is 16 spaces.
    for (const std::size_t slot : c.blanked) expected.at(16 * slot, std::string(16, ' '));
    const auto result = work.run("kelput", args);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, 0);
    // Compared with ==, so a mismatch prints no whole images.
    EXPECT_TRUE(work.read("ns.img") == expected.bytes);
  }
}

// -f of a data file by one that fits keeps the old file's run, its blocks
// past the new data spaces, so that a program finds the room it had; one
// that does not fit, or a file of another type on either side, is put as
// any file is, after the last file. SCORES is 8 blocks from block 4.
TEST(Kelput, ADataFileReplacedByOneThatFitsKeepsItsBlocks) {
  // SCORES is type 3, at blocks 4-11, with go address 32, and Z at 12 makes 13 the first block
  // after the last file. The pattern spans blocks 4-12, Z's included.
  const FloppyImage image = FloppyImage()
                                .entry(0, "DISK", 0, 4, 0x80)
                                .entry(1, "SCORES", 4, 8, 0x83, 32)
                                .entry(2, "Z", 12, 1, 0x82)
                                .block(4, pattern(9 * 512, 4));
  // Each row gives the host file, its size and options, and the run expected: first block, length
  // in blocks, type and any note after the Put line.
  const struct {
    std::string host;
    std::size_t size;
    Args options;
    int dskadd, dsklen, type;
    std::string note;
  } rows[] = {
      {"SCORES_3", 1024, {}, 4, 8, 3, "kelput: SCORES keeps its 8 blocks (the new data take 2)\n"},
      {"SCORES_3", 3585, {}, 4, 8, 3, ""},
      {"SCORES_3", 4096, {}, 4, 8, 3, ""},
      {"SCORES_3", 4097, {}, 13, 9, 3, ""},
      {"SCORES_3", 0, {}, 4, 8, 3, "kelput: SCORES keeps its 8 blocks (the new data take 0)\n"},
      {"DATA", 512, {"-n", "SCORES", "-t", "3"}, 4, 8, 3,
       "kelput: SCORES keeps its 8 blocks (the new data take 1)\n"},
      {"SCORES_2", 1024, {}, 13, 2, 2, ""},
      {"Z_3", 100, {}, 13, 1, 3, ""},
  };
  // The rows trace the rule. 1024 bytes take 2 blocks and keep the 8-block run with a note, and so
  // does an empty file (0 blocks). 3585 and 4096 bytes take all 8 blocks, so no note is printed.
  // 4097 bytes need 9 and go to 13. A type 2 SCORES, or a type 3 Z over a type 2 Z, also go to 13.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host + " " + std::to_string(row.size));
    Workdir work;
    work.write("ns.img", image.bytes);
    const std::string data = pattern(row.size, 6);
    work.write(row.host, data);
    // -f comes first, then the row's options, then the image and the host file.
    const auto result = work.run("kelput", with(with({"-f"}, row.options), {"ns.img", row.host}));
    // With -n, the name is SCORES whatever the host file is called; otherwise it is the host name
    // up to its first underscore.
    const std::string name = row.options.empty() ? row.host.substr(0, row.host.find('_'))
                                                 : "SCORES";
    const std::string blocks = std::to_string(row.dsklen) + (row.dsklen == 1 ? " block" : " blocks");
    EXPECT_EQ(result.out, "Put " + row.host + " as " + name + ", type " +
                              std::to_string(row.type) + ", " + blocks + " from block " +
                              std::to_string(row.dskadd) + ".\n" + row.note);
    EXPECT_EQ(result.status, 0);
    // A file that starts at SCORES' old block 4 kept the old run.
    const bool kept = row.dskadd == 4;
    // A kept run stays 8 blocks (4096 bytes), so 1024 bytes of data leave 3072 bytes of padding.
    const std::size_t room = static_cast<std::size_t>(row.dsklen) * 512;
    FloppyImage expected = image;
    // A kept run is padded with spaces to its end, and a new run with zero bytes.
    expected.block(static_cast<std::size_t>(row.dskadd),
                   data + std::string(room - row.size, kept ? ' ' : '\0'));
    // A kept run keeps the go address 32, and a new one gets its size in pages: 4097 bytes give
    // 17.
    const int goadd = kept ? 32 : static_cast<int>((row.size + 255) / 256);
    // The Z row replaces slot 2 and every other row replaces SCORES in slot 1.
    const std::size_t slot = name == "Z" ? 2 : 1;
    expected.entry(slot, name, row.dskadd, row.dsklen,
                   static_cast<unsigned char>(0x80 | row.type), goadd);
    EXPECT_TRUE(work.read("ns.img") == expected.bytes);
  }
  // Written over its own blocks, a file a failed write stops is told as
  // perhaps part new; the directory is as it was.
  Workdir work;
  work.write("ns.img", image.bytes);
  work.write("SCORES_3", pattern(1024, 6));
  kel_test::RunOptions disk_full;
  // 2148 bytes: the 4 directory blocks fit, but the data written from block 4 stops 100 bytes in.
  disk_full.file_size_limit = 4 * 512 + 100;
  const auto result = work.run_with("kelput", {"-f", "ns.img", "SCORES_3"}, disk_full);
  EXPECT_EQ(result.out, "kelput: can't write ns.img: File too large; its directory is unchanged\n"
                        "kelput: SCORES was being written over its own blocks, and may hold part "
                        "of the new data\n");
  EXPECT_EQ(result.status, 1);
  // Only the directory blocks must match, since the message allows SCORES' blocks to hold part of
  // the new data.
  EXPECT_TRUE(work.read("ns.img").substr(0, 4 * 512) == image.bytes.substr(0, 4 * 512));
}

// Naming B twice is reported as two erasures. Only entries 0 and 2 become spaces, and the stored
// name "B" padded with zeros matches the plain name. No data block is touched.
TEST(Kelerase, BlanksEntriesAndLeavesTheBlocksForKelput) {
  Workdir work;
  FloppyImage image;
  image.entry(0, "DISK", 0, 4, 0x80).entry(1, "A", 4, 2, 0x82)
      .entry(2, zero_padded("B"), 6, 1, 0x82).block(4, pattern(3 * 512, 5));
  work.write("ns.img", image.bytes);
  const auto result = work.run("kelerase", {"ns.img", "B", "DISK", "B"});
  EXPECT_EQ(result.out, "Erased B.\nErased DISK.\nErased B.\n");
  EXPECT_EQ(result.status, 0);
  FloppyImage expected = image;
  expected.at(0, std::string(16, ' ')).at(32, std::string(16, ' '));
  EXPECT_TRUE(work.read("ns.img") == expected.bytes);

  // The first free slot now is entry 0, and B's block is free again.
  work.write("C_3", "c");
  EXPECT_EQ(work.run("kelput", {"ns.img", "C_3"}).out,
            "Put C_3 as C, type 3, 1 block from block 6.\n");
  // The go address 1 is one byte rounded up to a page.
  expected.block(6, "c" + std::string(511, '\0')).entry(0, "C", 6, 1, 0x83, 1);
  EXPECT_TRUE(work.read("ns.img") == expected.bytes);
}

// A refusal case: the tool, the image bytes, the arguments and the whole expected output. The
// status defaults to 1 and the image's permission bits to 0644.
struct Refusal {
  const char* tool;
  std::string image;
  Args args;
  std::string out;
  int status = 1;
  mode_t mode = 0644;
};

TEST(Kelput, RefusesBeforeWritingAndLeavesTheImageAsItWas) {
  // Slot 127 is filled too, so no entry is free.
  FloppyImage full_directory = all_entries_but_the_last().entry(127, "E127", 4, 0, 0x80);
  const std::string disk =
      FloppyImage().entry(0, "DISK", 0, 4, 0x80).entry(1, "F", 4, 1, 0x82).bytes;
  // FULL spans blocks 4 to 699, so no block is left for even a 1-byte file.
  const std::string full_disk = FloppyImage().entry(0, "FULL", 4, 696, 0x82).bytes;
  // A file that can't be opened, or an image that is a directory, gives status 2; every other
  // refusal gives status 1. 89599 bytes is one short of the smallest accepted size.
  const std::vector<Refusal> cases = {
      {"kelput", full_directory.bytes, {"ns.img", "G_2"},
       "kelput: no free directory entry for G_2 on ns.img\n"},
      {"kelput", full_disk, {"ns.img", "G_2"},
       "kelput: no room for G_2 on ns.img: it takes 1 block, and no free run is that long\n"},
      {"kelput", disk, {"ns.img", "F_2"}, "kelput: \"F\" is on ns.img already; -f replaces it\n"},
      {"kelput", disk, {"ns.img", "G_2", "G_3"}, "kelput: two files would be named \"G\": G_2 and G_3\n"},
      // Eight characters pass the name rule and reach the host file; nine don't.
      {"kelput", disk, {"-n", "!BCDEFG~", "ns.img", "NOTHERE"},
       "kelput: can't open NOTHERE: No such file or directory\n", 2},
      {"kelput", disk, {"-n", "ABCDEFGHI", "ns.img", "NOTHERE"},
       "kelput: bad name \"ABCDEFGHI\" for NOTHERE: a name is 1 to 8 characters\n"},
      {"kelput", disk, {"ns.img", "G_2", "TOOLONGNAME"},
       "kelput: bad name \"TOOLONGNAME\" for TOOLONGNAME: a name is 1 to 8 characters\n"},
      {"kelput", disk, {"-n", "A,B", "ns.img", "G_2"},
       "kelput: bad name \"A,B\" for G_2: a name holds no space or comma\n"},
      {"kelput", disk, {"-n", "my file", "ns.img", "G_2"},
       "kelput: bad name \"my file\" for G_2: a name holds no space or comma\n"},
      {"kelput", disk, {"-n", "~\x7f", "ns.img", "G_2"},
       "kelput: bad name \"~\x7f\" for G_2: a name holds only characters from 0x20 to 0x7E\n"},
      {"kelput", disk, {"-n", "A\tB", "ns.img", "G_2"},
       "kelput: bad name \"A\tB\" for G_2: a name holds only characters from 0x20 to 0x7E\n"},
      {"kelput", disk, {"-n", "\xc3\x84" "B", "ns.img", "G_2"},
       "kelput: bad name \"\xc3\x84" "B\" for G_2: a name holds only characters from 0x20 to "
       "0x7E\n"},
      {"kelput", disk, {"ns.img", "PROG_1"},
       "kelput: no go address for PROG_1: a type 1 file takes it from a name NAME_1_GGGG or "
       "from -g\n"},
      {"kelput", disk, {"ns.img", "G_2", "nosuch"},
       "kelput: can't open nosuch: No such file or directory\n", 2},
      {"kelerase", disk, {".", "F"}, "kelerase: can't open .: Is a directory\n", 2},
      {"kelput", disk, {"ns.img", "G_2"}, "kelput: can't change ns.img: it is read-only\n", 1, 0444},
      {"kelput", std::string(89'599, ' '), {"ns.img", "G_2"},
       "kelput: can't change ns.img: it holds 89599 bytes, not 89600, 179200 or 358400\n"},
      {"kelerase", disk, {"ns.img", "F", "G"}, "kelerase: no file \"G\" on ns.img\n"},
      {"kelerase", disk, {"ns.img", "F"}, "kelerase: can't change ns.img: it is read-only\n", 1,
       0444},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Workdir work;
    work.write("ns.img", c.image, c.mode);
    // Every host file the cases name is written, except NOTHERE and nosuch. Each case then fails
    // only for the reason it tests.
    for (const char* host : {"F_2", "G_2", "G_3", "PROG_1", "TOOLONGNAME"})
      work.write(host, "data");
    const auto result = work.run(c.tool, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
    // Whatever the refusal, the image bytes must equal what was written.
    EXPECT_TRUE(work.read("ns.img") == c.image);
  }
}

// With the disk full half way through the data or at the directory's fifth
// entry (past the 64 bytes of the message the run prints), nothing that a
// directory names has changed: neither the directory nor the old files.
TEST(Kelput, AFailedCopyLeavesTheDirectoryAsItWas) {
  // Here blocks are 256 bytes: A to E fill blocks 4-9, so the first 10 blocks hold the directory
  // and every file.
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "A", 4, 2, 0x02).entry(1, "B", 6, 1, 0x02).entry(2, "C", 7, 1, 0x02)
      .entry(3, "D", 8, 1, 0x02).entry(4, "E", 9, 1, 0x02).block(4, pattern(6 * 256, 9));
  // BIG_2 is 2000 bytes, 8 blocks from 10, and the limit stops its write 100 bytes in. A limit of
  // 64 bytes is four 16-byte entries, so writing the fifth entry fails. That is slot 4, where
  // kelput's new entry goes and where kelerase blanks E.
  const std::vector<std::tuple<Args, off_t, std::string>> cases = {
      {{"kelput", "ns.img", "BIG_2"}, 10 * 256 + 100,
       "kelput: can't write ns.img: File too large; its directory is unchanged\n"},
      {{"kelput", "ns.img", "EMPTY_2"}, 64,
       "kelput: can't write the directory of ns.img: File too large\n"},
      {{"kelerase", "ns.img", "E"}, 64,
       "kelerase: can't write the directory of ns.img: File too large\n"},
  };
  for (const auto& [run, limit, out] : cases) {
    SCOPED_TRACE(out);
    Workdir work;
    work.write("ns.img", image.bytes);
    work.write("BIG_2", pattern(2000, 1));
    work.write("EMPTY_2", "");
    kel_test::RunOptions disk_full;
    disk_full.file_size_limit = limit;
    // The first word is the tool and the rest its arguments.
    const auto result = work.run_with(run[0], {run.begin() + 1, run.end()}, disk_full);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.status, 1);
    // Only the directory and the existing files' blocks must be unchanged; what lies past block 9
    // may hold partial data.
    EXPECT_TRUE(work.read("ns.img").substr(0, 10 * 256) == image.bytes.substr(0, 10 * 256));
  }
}

// What can be read only once (a pipe on standard input, as - or /dev/stdin,
// a device) is read whole and put; the free space is 6 blocks, 344-349.
TEST(Kelput, PutsWhatAPipeOrADeviceHoldsOnce) {
  // A fills blocks 4-343, leaving 344-349 free on this 350-block image.
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "DISK", 0, 4, 0x80).entry(1, "A", 4, 340, 0x02);
  const struct {
    Args args;
    std::string piped;
    std::string out;
  } rows[] = {
      {{"-n", "P", "ns.img", "-"}, "hi\n", "Put - as P, type 0, 1 block from block 344.\n"},
      {{"-n", "P", "ns.img", "/dev/stdin"}, pattern(6 * 256, 2),
       "Put /dev/stdin as P, type 0, 6 blocks from block 344.\n"},
      {{"-n", "P", "ns.img", "-"}, pattern(6 * 256 + 1, 2),
       "kelput: no room for - on ns.img: it takes 7 blocks, and no free run is that long\n"},
      {{"-n", "P", "ns.img", "/dev/zero"}, "",
       "kelput: no room for /dev/zero on ns.img: it takes 351 blocks, and no free run "
       "is that long\n"},
      {{"ns.img", "-"}, "hi\n", "kelput: no name for standard input (-): give it one with -n NAME\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out);
    Workdir work;
    work.write("ns.img", image.bytes);
    // Each row's text is piped to standard input.
    const auto result = work.run_with("kelput", row.args, {.piped_stdin = row.piped});
    EXPECT_EQ(result.out, row.out);
    // A run whose output starts with "Put" succeeded; every other row is a refusal with status 1.
    const bool put = row.out.starts_with("Put");
    EXPECT_EQ(result.status, put ? 0 : 1);
    FloppyImage expected = image;
    if (put) {
      // In 256-byte blocks, "hi\n" takes 1 block and 6*256 bytes take 6. One byte more needs 7 and
      // is refused. /dev/zero never ends, and its refusal reports 351 blocks, one past the image's
      // 350.
      const std::size_t blocks = (row.piped.size() + 255) / 256;
      // With no type in the name the file is type 0. Its go address equals its block count, since
      // a block here is one page.
      expected.entry(2, "P", 344, static_cast<int>(blocks), 0x00, static_cast<int>(blocks))
          .block(344, row.piped + std::string(blocks * 256 - row.piped.size(), '\0'));
    }
    EXPECT_TRUE(work.read("ns.img") == expected.bytes);
  }
}

// Read back and written again, every name keldump writes comes out the same.
TEST(HostName, ReadsBackWhatFormatHostNameWrites) {
  for (const char* host : {"HELLO_2", "PROG_1_0100", "P_1_FFFF", "X_1_00AB_0", "A_1_2_7",
                           "ABCDEFGH_1_ABCD"}) {
    // Parse, rebuild an entry from the parts, and format it again: the name must come back
    // unchanged.
    const floppy::HostNameParts parts = floppy::parse_host_name(host);
    floppy::FloppyDirEntry entry;
    entry.name = floppy::padded_name(parts.name);
    entry.typ = parts.typ;
    entry.goadd = parts.goadd;
    floppy::HostName nambuff{};
    floppy::format_host_name(entry, nambuff);
    EXPECT_STREQ(nambuff.data(), host);
    // A go address is parsed exactly when the type is 1.
    EXPECT_EQ(parts.has_goadd, parts.typ == 1) << host;
  }
  // Names keldump never writes are names of type 0, but for NAME_1.
  for (const char* other : {"README.txt", "P_1_01ab", "_2", "AB_8", "AB_1_123"})
    EXPECT_EQ(floppy::parse_host_name(other).name, other);
  // PROG_1 is type 1 but carries no go address, which is why kelput asks for one then.
  EXPECT_EQ(floppy::parse_host_name("PROG_1").typ, 1);
  EXPECT_FALSE(floppy::parse_host_name("PROG_1").has_goadd);
}

}  // namespace
