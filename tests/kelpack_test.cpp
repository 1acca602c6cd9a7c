// kelpack end to end: the packed image byte for byte, the round trip through
// kelput, keldump and kelcheck, and refusals that leave every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::pattern;
using kel_test::RunOptions;
using kel_test::Workdir;
using Args = std::vector<std::string>;

using kel_test::single_sided_double_length;

ino_t inode(const Workdir& work, const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::stat(work.path(name).c_str(), &info), 0) << name;
  return info.st_ino;
}

mode_t permissions(const Workdir& work, const std::string& name) {
  struct stat info {};
  ::stat(work.path(name).c_str(), &info);
  return info.st_mode & 07777;
}

std::string str(long n) { return std::to_string(n); }

// A disk made by kelblank and filled by kelput: A 10 blocks at 4, B 20 at 14, C 10 at
// 34, D up to 10 blocks before the end. B is erased and F, 5 blocks, goes
// into the end, taking B's entry. E, 25 blocks, then fits nowhere.
TEST(Kelpack, ClosesTheGapsSoThatKelputFitsWhatItCouldNot) {
  struct Start {
    const char* what;
    Args blank;  // kelblank's arguments
    std::size_t length;
  };
  for (const Start& start : {Start{"single density", {"-s", "disk"}, 89'600},
                             Start{"double density", {"disk"}, 358'400},
                             Start{"single-sided double density", {"-1", "disk"}, 179'200}}) {
    SCOPED_TRACE(start.what);
    Workdir work, before, after;
    const std::size_t block = start.length <= 99'999 ? 256 : 512;
    const long n = static_cast<long>(start.length / block);
    work.run("kelblank", start.blank);
    const std::vector<std::pair<std::string, long>> files = {
        {"A_2", 10}, {"B_2", 20}, {"C_2", 10}, {"D_2", n - 54}, {"F_2", 5}, {"E_2", 25}};
    for (std::size_t k = 0; k < files.size(); ++k)
      work.write(files[k].first,
                 pattern(static_cast<std::size_t>(files[k].second) * block, unsigned(k)));
    ASSERT_EQ(work.run("kelput", {"disk", "A_2", "B_2", "C_2", "D_2"}).status, 0);
    ASSERT_EQ(work.run("kelerase", {"disk", "B"}).status, 0);
    ASSERT_EQ(work.run("kelput", {"disk", "F_2"}).out,
              "Put F_2 as F, type 2, 5 blocks from block " + str(n - 10) + ".\n");
    EXPECT_EQ(work.run("kelput", {"disk", "E_2"}).status, 1);
    const std::string unpacked = work.read("disk");
    before.write("disk", unpacked);
    before.run("keldump", {"disk"});

    // What a pack must print, and the image it must leave: the directory
    // with three new first blocks, the data moved, spaces after the last.
    const std::string moved = "Moved C from block 34 to block 14.\n"
                              "Moved D from block 44 to block 24.\n"
                              "Moved F from block " + str(n - 10) + " to block " +
                              str(n - 30) + ".\n"
                              "3 files moved; 25 blocks free from block " + str(n - 25) + ".\n";
    FloppyImage packed(start.length);
    packed.bytes = unpacked;
    kel_test::put_le16(packed.bytes, 2 * 16 + 8, static_cast<int>(n - 30));
    kel_test::put_le16(packed.bytes, 3 * 16 + 8, 14);
    kel_test::put_le16(packed.bytes, 4 * 16 + 8, 24);
    packed.block(14, unpacked.substr(34 * block, 10 * block))
        .block(24, unpacked.substr(44 * block, static_cast<std::size_t>(n - 54) * block))
        .block(static_cast<std::size_t>(n - 30), unpacked.substr((n - 10) * block, 5 * block))
        .block(static_cast<std::size_t>(n - 25), std::string(25 * block, ' '));

    ::chmod(work.path("disk").c_str(), 0640);
    const ino_t old_inode = inode(work, "disk");
    auto run = work.run("kelpack", {"-n", "disk"});
    EXPECT_EQ(run.out, moved);
    EXPECT_TRUE(work.read("disk") == unpacked) << "-n wrote";
    run = work.run("kelpack", {"disk", "out.img"});
    EXPECT_EQ(run.out, moved);
    EXPECT_TRUE(work.read("disk") == unpacked) << "IMAGE was written";
    EXPECT_TRUE(work.read("out.img") == packed.bytes);
    run = work.run("kelpack", {"disk"});
    EXPECT_EQ(run.out, moved);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(work.read("disk") == packed.bytes);
    EXPECT_EQ(permissions(work, "disk"), 0640u);

    after.write("disk", work.read("disk"));
    after.run("keldump", {"disk"});
    for (const char* name : {"A_2", "C_2", "D_2", "F_2"})
      EXPECT_TRUE(after.read(name) == before.read(name)) << name;
    const std::string check = work.run("kelcheck", {"disk"}).out;
    EXPECT_NE(check.find("\nsummary: 1 label, 4 files; " + str(n - 25) +
                         " blocks in use, 25 free, largest free run 25 blocks (" +
                         str(n - 25) + "-" + str(n - 1) + ")\nresult: no errors, no notes\n"),
              std::string::npos)
        << check;

    // Packed already: nothing written, down to the inode.
    const ino_t packed_inode = inode(work, "disk");
    EXPECT_NE(packed_inode, old_inode);
    EXPECT_EQ(work.run("kelpack", {"disk"}).out,
              "Nothing to move; 25 blocks free from block " + str(n - 25) + ".\n");
    EXPECT_EQ(inode(work, "disk"), packed_inode);
    EXPECT_TRUE(work.read("disk") == packed.bytes);
    EXPECT_EQ(work.run("kelput", {"disk", "E_2"}).out,
              "Put E_2 as E, type 2, 25 blocks from block " + str(n - 25) + ".\n");
    EXPECT_EQ(work.run("kelpack", {"disk"}).out, "Nothing to move; 0 blocks free from block " +
                                                    str(n) + ".\n");
  }
}

// Labels and empty entries stay, each entry keeps all but its first block,
// and a name's bytes reach a pipe as they are.
TEST(Kelpack, MovesOnlyFilesAndOnlyTheirFirstBlocks) {
  for (const std::size_t length : {kel_test::single_density_length, single_sided_double_length}) {
    SCOPED_TRACE(length);
    FloppyImage image(length);
    const std::size_t block = image.block_size();
    const int n = static_cast<int>(length / block);
    image.block(4, pattern(length - 4 * block, 11));
    const std::string data = image.bytes;
    const auto blocks = [&](int first, int count) {
      return data.substr(static_cast<std::size_t>(first) * block,
                         static_cast<std::size_t>(count) * block);
    };
    const auto lay = [&](FloppyImage& disk, int last, int mid) -> FloppyImage& {
      return disk.entry(0, "VOL", 0, 4, 0x00)
          .entry(1, "L\x1b" "AST", last, 3, 0x81, 0x2800)  // ends on the disk's last block
          .entry(2, "FIRST", 4, 2, 0x7A, 0x1234)             // in place already
          .entry(5, "SYS", 0, 2, 0x00)                       // a second label
          .entry(6, "EMPTY", 60, 0, 0x02)
          .entry(7, std::string("MID\0X", 5), mid, 5, 0x03)
          .at(7 * 16 + 15, "\x07");
    };
    lay(image, n - 3, 10);
    FloppyImage expected(length);
    expected.bytes = data;
    lay(expected, 11, 6)
        .block(6, blocks(10, 5))
        .block(11, blocks(n - 3, 3))
        .block(14, std::string(static_cast<std::size_t>(n - 14) * block, ' '));

    Workdir work;
    work.write("ns.img", image.bytes, 0444);  // only read, so write-protected is fine
    const auto run = work.run("kelpack", {"ns.img", "out.img"});
    EXPECT_EQ(run.out, "Moved MID from block 10 to block 6.\n"
                       "Moved L\x1b" "AST from block " + str(n - 3) + " to block 11.\n"
                       "2 files moved; " + str(n - 14) + " blocks free from block 14.\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(work.read("out.img") == expected.bytes);
    EXPECT_TRUE(work.read("ns.img") == image.bytes);

    // In place through a symbolic link: the file it names is packed, the
    // link stays.
    work.write("real.img", image.bytes);
    work.symlink("real.img", "link.img");
    EXPECT_EQ(work.run("kelpack", {"link.img"}).status, 0);
    EXPECT_TRUE(work.read("real.img") == expected.bytes);
    struct stat info {};
    EXPECT_TRUE(::lstat(work.path("link.img").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    EXPECT_EQ(work.names(), (Args{"link.img", "ns.img", "out.img", "real.img"}));
  }
}

struct Refusal {
  const char* what;
  std::string image;
  Args args;
  std::string out;
  int status = 1;
  mode_t mode = 0644;
  std::function<void(const Workdir&)> setup = [](const Workdir&) {};
  off_t file_size_limit = -1;
};

// Every refusal and failed write leaves the image byte for byte, any old OUT
// as it was, and no temporary file.
TEST(Kelpack, RefusesAndFailsWithEveryFileAsItWas) {
  const auto disk = [](std::size_t length = kel_test::single_density_length) {
    return FloppyImage(length).entry(0, "DISK", 0, 4, 0x00).entry(1, "GO", 10, 2, 0x02);
  };
  const std::string good = disk().bytes;
  const std::string ran_off = "Run kelcheck ns.img to see every finding.\n";
  const auto old_out = [](mode_t mode) {
    return [mode](const Workdir& work) { work.write("out.img", "old", mode); };
  };
  const std::vector<Refusal> cases = {
      {"shared blocks", disk().entry(2, "CHESS", 4, 7, 0x02).bytes, {"ns.img"},
       "Can't pack ns.img: \"GO\" (entry 1) and \"CHESS\" (entry 2) share block 10. " +
           ran_off},
      {"one block past the end", disk().entry(2, "X", 348, 3, 0x02).bytes, {"ns.img"},
       "Can't pack ns.img: \"X\" (entry 2) runs past the end of the disk: block 350 (the disk "
       "has 350). " + ran_off},
      {"inside the directory", disk().entry(2, "X", 3, 1, 0x02).bytes, {"ns.img"},
       "Can't pack ns.img: \"X\" (entry 2) starts inside the directory, at block 3. " + ran_off},
      {"reserved", disk().entry(0, "CPM", 0, 350, 0x00).bytes, {"ns.img", "out.img"},
       "Can't pack ns.img: \"CPM\" (entry 0) covers the whole disk from block 0: another "
       "system keeps it. " + ran_off},
      {"one block short of reserved", disk().entry(0, "CPM", 0, 349, 0x00).bytes, {"ns.img"},
       "Can't pack ns.img: \"CPM\" (entry 0) starts inside the directory, at block 0. " +
           ran_off},
      {"reserved, double density", disk(358'400).entry(2, "CPM", 0, 700, 0x80).bytes,
       {"ns.img"},
       "Can't pack ns.img: \"CPM\" (entry 2) covers the whole disk from block 0: another "
       "system keeps it. " + ran_off},
      {"a byte too long", good + " ", {"ns.img"},
       "Can't pack ns.img: it holds 89601 bytes, not 89600, 179200 or 358400.\n"},
      {"a byte too short", disk(358'400).bytes.substr(1), {"ns.img", "out.img"},
       "Can't pack ns.img: it holds 358399 bytes, not 89600, 179200 or 358400.\n"},
      {"read-only", good, {"ns.img"}, "Can't change ns.img: it is read-only.\n", 1, 0444},
      {"read-only OUT", good, {"ns.img", "out.img"}, "Can't change out.img: it is read-only.\n",
       1, 0644, old_out(0444)},
      {"OUT by another path", good, {"ns.img", "./ns.img"},
       "Can't write ./ns.img: it is ns.img itself.\n"},
      {"OUT a link to it", good, {"ns.img", "link.img"},
       "Can't write link.img: it is ns.img itself.\n", 1, 0644,
       [](const Workdir& work) { work.symlink("ns.img", "link.img"); }},
      {"OUT a hard link to it", good, {"ns.img", "hard.img"},
       "Can't write hard.img: it is ns.img itself.\n", 1, 0644,
       [](const Workdir& work) {
         ASSERT_EQ(::link(work.path("ns.img").c_str(), work.path("hard.img").c_str()), 0);
       }},
      {"OUT a folder", good, {"ns.img", "sub"},
       "kelpack: can't write sub: it is not a regular file\n", 1, 0644,
       [](const Workdir& work) { ::mkdir(work.path("sub").c_str(), 0755); }},
      {"full disk in place", good, {"ns.img"}, "kelpack: can't write ns.img: File too large\n",
       1, 0644, {}, 89'599},
      {"full disk for OUT", good, {"ns.img", "out.img"},
       "kelpack: can't write out.img: File too large\n", 1, 0644, old_out(0644), 1'000},
      {"no image", good, {"nosuch.img"},
       "kelpack: can't open nosuch.img: No such file or directory\n", 2},
      {"no argument", good, {}, "usage: kelpack [-n] IMAGE [OUT]\n"},
      {"three", good, {"ns.img", "a", "b"}, "usage: kelpack [-n] IMAGE [OUT]\n"},
      {"unknown option", good, {"-x", "ns.img"}, "usage: kelpack [-n] IMAGE [OUT]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir work;
    work.write("ns.img", c.image, c.mode);
    if (c.setup) c.setup(work);
    const std::vector<std::string> names = work.names();
    RunOptions options;
    options.file_size_limit = c.file_size_limit;
    const auto result = work.run_with("kelpack", c.args, options);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(work.read("ns.img") == c.image);
    EXPECT_EQ(work.names(), names);
    if (work.exists("out.img")) {
      EXPECT_EQ(work.read("out.img"), "old");
    }
  }
}

}  // namespace
