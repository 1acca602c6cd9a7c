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
using kel_test::le16;
using kel_test::pattern;
using kel_test::RunResult;
using kel_test::Workdir;
using Args = std::vector<std::string>;

struct stat stat_of(const Workdir& work, const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::lstat(work.path(name).c_str(), &info), 0) << name;
  return info;
}

std::string str(std::size_t n) { return std::to_string(n); }

// A disk made by kelblank and filled by kelput: A 10 blocks at 4, B 20 at 14, C 10 at
// 34, D up to 10 blocks before the end. B is erased and F, 5 blocks, goes
// into the end, taking B's entry. E, 25 blocks, then fits nowhere.
TEST(Kelpack, ClosesTheGapsSoThatKelputFitsWhatItCouldNot) {
  for (const auto& [blank, length] : std::vector<std::pair<Args, std::size_t>>{
           {{"-s", "disk"}, 89'600}, {{"disk"}, 358'400}, {{"-1", "disk"}, 179'200}}) {
    SCOPED_TRACE(length);
    Workdir work, after;
    const std::size_t block = length <= 99'999 ? 256 : 512, n = length / block;
    work.run("kelblank", blank);
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"A_2", 10}, {"B_2", 20}, {"C_2", 10}, {"D_2", n - 54}, {"F_2", 5}, {"E_2", 25}};
    for (std::size_t k = 0; k < files.size(); ++k)
      work.write(files[k].first, pattern(files[k].second * block, unsigned(k)));
    ASSERT_EQ(work.run("kelput", {"disk", "A_2", "B_2", "C_2", "D_2"}).status, 0);
    ASSERT_EQ(work.run("kelerase", {"disk", "B"}).status, 0);
    ASSERT_EQ(work.run("kelput", {"disk", "F_2"}).out,
              "Put F_2 as F, type 2, 5 blocks from block " + str(n - 10) + ".\n");
    EXPECT_EQ(work.run("kelput", {"disk", "E_2"}).status, 1);

    // The directory with three new first blocks, the data moved, spaces after the last.
    FloppyImage packed(length);
    packed.bytes = work.read("disk");
    const std::string unpacked = packed.bytes;
    packed.at(2 * 16 + 8, le16(static_cast<int>(n - 30))).at(3 * 16 + 8, le16(14))
        .at(4 * 16 + 8, le16(24)).block(14, unpacked.substr(34 * block, 10 * block))
        .block(24, unpacked.substr(44 * block, (n - 54) * block))
        .block(n - 30, unpacked.substr((n - 10) * block, 5 * block))
        .block(n - 25, std::string(25 * block, ' '));
    const std::string moved = "Moved C from block 34 to block 14.\n"
                              "Moved D from block 44 to block 24.\n"
                              "Moved F from block " + str(n - 10) + " to block " +
                              str(n - 30) + ".\n"
                              "3 files moved; 25 blocks free from block " + str(n - 25) + ".\n";

    // -n writes nothing, or the run into OUT would find nothing to move.
    EXPECT_EQ(work.run("kelpack", {"-n", "disk"}).out, moved);
    ::chmod(work.path("disk").c_str(), 0444);  // only read, so write-protected is fine
    EXPECT_EQ(work.run("kelpack", {"disk", "out.img"}).out, moved);
    EXPECT_TRUE(work.read("disk") == unpacked);
    EXPECT_TRUE(work.read("out.img") == packed.bytes);
    // In place through a symbolic link: the file it names is replaced, the
    // link and the permissions stay, and no temporary file is left.
    ::chmod(work.path("disk").c_str(), 0640);
    work.symlink("disk", "link");
    const ino_t old_inode = stat_of(work, "disk").st_ino;
    const RunResult run = work.run("kelpack", {"link"});
    EXPECT_EQ(run.out, moved);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(work.read("disk") == packed.bytes);
    EXPECT_EQ(stat_of(work, "disk").st_mode & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(stat_of(work, "link").st_mode));
    EXPECT_EQ(work.names(),
              (Args{"A_2", "B_2", "C_2", "D_2", "E_2", "F_2", "disk", "link", "out.img"}));

    after.write("disk", work.read("disk"));
    after.run("keldump", {"disk"});
    for (const char* name : {"A_2", "C_2", "D_2", "F_2"})
      EXPECT_TRUE(after.read(name) == work.read(name)) << name;
    EXPECT_TRUE(work.run("kelcheck", {"disk"}).out.ends_with(
        "\nsummary: 1 label, 4 files; " + str(n - 25) + " blocks in use, 25 free, largest "
        "free run 25 blocks (" + str(n - 25) + "-" + str(n - 1) +
        ")\nresult: no errors, no notes\n"));

    // Packed already: nothing written, down to the inode.
    const ino_t packed_inode = stat_of(work, "disk").st_ino;
    EXPECT_NE(packed_inode, old_inode);
    EXPECT_EQ(work.run("kelpack", {"disk"}).out,
              "Nothing to move; 25 blocks free from block " + str(n - 25) + ".\n");
    EXPECT_EQ(stat_of(work, "disk").st_ino, packed_inode);
    EXPECT_EQ(work.run("kelput", {"disk", "E_2"}).out,
              "Put E_2 as E, type 2, 25 blocks from block " + str(n - 25) + ".\n");
    EXPECT_EQ(work.run("kelpack", {"disk"}).out,
              "Nothing to move; 0 blocks free from block " + str(n) + ".\n");
  }
}

// Labels, empty entries and a file in place stay, and a name's bytes reach a
// pipe as they are.
TEST(Kelpack, MovesOnlyFilesAndNamesThemAsTheyAre) {
  FloppyImage image(kel_test::single_sided_double_length);
  image.entry(0, "VOL", 0, 4, 0x00).entry(1, "L\x1b" "AST", 347, 3, 0x81)  // to the last block
      .entry(2, "FIRST", 4, 2, 0x7A).entry(5, "SYS", 0, 2, 0x00).entry(6, "EMPTY", 60, 0, 0x02)
      .entry(7, std::string("MID\0X", 5), 10, 5, 0x03);
  Workdir work;
  work.write("ns.img", image.bytes);
  const RunResult run = work.run("kelpack", {"-n", "ns.img"});
  EXPECT_EQ(run.out, "Moved MID from block 10 to block 6.\n"
                     "Moved L\x1b" "AST from block 347 to block 11.\n"
                     "2 files moved; 336 blocks free from block 14.\n");
  EXPECT_EQ(run.status, 0);
}

struct Refusal {
  std::string image;
  Args args;
  std::string out;
  int status = 1;
  mode_t mode = 0644;
  std::function<void(const Workdir&)> setup = nullptr;
  off_t file_size_limit = -1;
  bool fsync_fails = false;
  bool folder_read_only = false;  // root writes such a folder all the same: not run as root
};

// Every refusal and failed write leaves the image byte for byte, any old OUT
// as it was, and no temporary file.
TEST(Kelpack, RefusesAndFailsWithEveryFileAsItWas) {
  const auto disk = [](std::size_t length = kel_test::single_density_length) {
    return FloppyImage(length).entry(0, "DISK", 0, 4, 0x00).entry(1, "GO", 10, 2, 0x02);
  };
  const auto damaged = [](const FloppyImage& image, const std::string& why,
                          Args args = {"ns.img"}) {
    return Refusal{image.bytes, args,
                   "kelpack: can't pack ns.img: " + why + "; kelcheck ns.img shows every finding\n"};
  };
  const std::string good = disk().bytes;
  // Told as kelput and kelerase tell it, with how to read the disk instead.
  const auto kept = [](const FloppyImage& image, const std::string& entry,
                       const std::string& advice = "", Args args = {"ns.img"}) {
    return Refusal{image.bytes, args,
                   "kelpack: can't pack ns.img: it is kept by CP/M; " + entry +
                       " covers the whole disk" + advice + "\n"};
  };
  const auto old_out = [](mode_t mode) {
    return [mode](const Workdir& work) { work.write("out.img", "old", mode); };
  };
  const std::vector<Refusal> cases = {
      damaged(disk().entry(2, "CHESS", 4, 7, 0x02),
              "\"GO\" (entry 1) and \"CHESS\" (entry 2) share block 10"),
      damaged(disk().entry(2, "X", 348, 3, 0x02),
              "\"X\" (entry 2) runs past the end of the disk: block 350 (the disk has 350)"),
      damaged(disk().entry(2, "X", 3, 1, 0x02),
              "\"X\" (entry 2) starts inside the directory, at block 3"),
      kept(disk().entry(0, "CPM", 0, 350, 0x00), "\"CPM\" (entry 0)", "", {"ns.img", "out.img"}),
      kept(disk().entry(63, "CPM", 0, 350, 0x00), "\"CPM\" (entry 63)"),
      damaged(disk().entry(0, "CPM", 0, 349, 0x00),  // one block short of reserving
              "\"CPM\" (entry 0) starts inside the directory, at block 0"),
      kept(disk(358'400).entry(2, "CPM", 0, 700, 0x80), "\"CPM\" (entry 2)",
           ". Read its files with cpmtools: cpmls -f mdsad350 ns.img"),
      {good + " ", {"ns.img"},
       "kelpack: can't pack ns.img: it holds 89601 bytes, not 89600, 179200 or 358400\n"},
      {disk(358'400).bytes.substr(1), {"ns.img", "out.img"},
       "kelpack: can't pack ns.img: it holds 358399 bytes, not 89600, 179200 or 358400\n"},
      {good, {"ns.img"}, "kelpack: can't change ns.img: it is read-only\n", 1, 0444},
      {good, {"ns.img", "out.img"}, "kelpack: can't change out.img: it is read-only\n", 1, 0644,
       old_out(0444)},
      {good, {"ns.img", "link.img"}, "kelpack: can't write link.img: it is ns.img itself\n", 1, 0644,
       [](const Workdir& work) { work.symlink("ns.img", "link.img"); }},
      {good, {"ns.img", "hard.img"}, "kelpack: can't write hard.img: it is ns.img itself\n", 1, 0644,
       [](const Workdir& work) {
         ASSERT_EQ(::link(work.path("ns.img").c_str(), work.path("hard.img").c_str()), 0);
       }},
      {good, {"ns.img", "sub"}, "kelpack: can't write sub: it is not a regular file\n", 1, 0644,
       [](const Workdir& work) { ::mkdir(work.path("sub").c_str(), 0755); }},
      {good, {"ns.img"}, "kelpack: can't write ns.img: File too large\n", 1, 0644, nullptr,
       89'599},
      {good, {"ns.img", "out.img"}, "kelpack: can't write out.img: File too large\n", 1, 0644,
       old_out(0644), 1'000},
      {good, {"ns.img"}, "kelpack: can't write ns.img: Input/output error\n", 1, 0644, nullptr,
       -1, true},
      {good, {"ns.img"}, "kelpack: can't create a file in the folder of ns.img (.): "
       "Permission denied\n", 1, 0644, nullptr, -1, false, true},
      {good, {"nosuch.img"}, "kelpack: can't open nosuch.img: No such file or directory\n", 2},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Refusal& c = cases[k];
    SCOPED_TRACE(k);
    if (c.folder_read_only && ::geteuid() == 0) continue;
    Workdir work;
    work.write("ns.img", c.image, c.mode);
    if (c.setup) c.setup(work);
    if (c.folder_read_only) ::chmod(work.dir().c_str(), 0555);
    const Args names = work.names();
    const RunResult result =
        work.run_with("kelpack", c.args,
                      {.file_size_limit = c.file_size_limit, .fsync_fails = c.fsync_fails});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(work.read("ns.img") == c.image);
    EXPECT_EQ(work.names(), names);
    EXPECT_TRUE(!work.exists("out.img") || work.read("out.img") == "old");
  }
}

}  // namespace
