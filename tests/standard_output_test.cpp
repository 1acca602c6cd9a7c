// A tool whose standard output fails says so on standard error and fails,
// and the files it writes are still whole; one started with standard output
// or standard error closed never lets a file it opens take that descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::RunOptions;
using kel_test::Workdir;

// A floppy image with one two-block file, a labelled hard-disk image with
// one file of three sectors, each with distinct bytes, and a host file NEW to
// put into the floppy image.
struct Images {
  std::string floppy;
  std::string harddisk;
};

Images write_images(const Workdir& work) {
  kel_test::FloppyImage floppy(kel_test::single_density_length);
  // FILE is a BASIC program of one line, and memory after its end mark.
  floppy.entry(0, "FILE", 4, 2, 0x02)
      .block(4, std::string("\x06\x0A\x00 X\r\x01", 7) + kel_test::pattern(505, 1));
  kel_test::HdImage hd(17);
  hd.at(0, kel_test::label_bytes({})).dir_entry(0, "DATA", 3, 4, 16);
  for (std::size_t s = 1; s <= 3; ++s) hd.logical_sector(16, s, kel_test::pattern(512, s));
  work.write("ns.img", floppy.bytes);
  work.write("hd.img", hd.bytes);
  work.write("NEW", kel_test::pattern(300, 4));
  return {floppy.bytes, hd.bytes};
}

struct FailedOutputCase {
  std::vector<std::string> run;  // the tool and its arguments
  int status;                    // when its standard output fails
  std::string written;           // a file the run must leave whole, if any
};

TEST(StandardOutput, AFullDiskFailsEveryToolAndItsFilesStayWhole) {
  const std::vector<FailedOutputCase> cases = {
      {{"keldir", "ns.img"}, 1, ""},
      {{"keldump", "ns.img"}, 1, "FILE_2"},
      {{"kelblank", "new.img"}, 1, "new.img"},
      {{"kellabel", "hd.img"}, 1, ""},
      {{"kellabel"}, 2, ""},  // a failing run keeps its own status
      {{"kelfetch", "hd.img", "DATA"}, 1, "DATA"},
      {{"kelremap", "hd.img", "plain.img"}, 1, "plain.img"},
      {{"kelhdir", "hd.img"}, 1, ""},
      {{"kelhdump", "hd.img"}, 1, "DATA"},
      {{"kelcheck", "ns.img"}, 1, ""},
      {{"kelput", "ns.img", "NEW"}, 1, "ns.img"},
      {{"kelerase", "ns.img", "FILE"}, 1, "ns.img"},
      {{"kelcat", "-a", "ns.img", "FILE"}, 1, ""},
      {{"kellist", "ns.img", "FILE"}, 1, ""},
      {{"kelpack", "ns.img", "packed.img"}, 1, "packed.img"},
      {{"kelmerge", "merged.img", "ns.img", "ns.img"}, 1, "merged.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run[0]);
    Workdir full, normal;
    const Images images = write_images(full);
    write_images(normal);
    const std::vector<std::string> args(c.run.begin() + 1, c.run.end());
    const auto failed = full.run_with(c.run[0], args, {RunOptions::Stdout::full_disk, {}});
    EXPECT_EQ(failed.status, c.status);
    EXPECT_EQ(failed.err, c.run[0] + ": write error on standard output: No space left on device\n");
    EXPECT_EQ(normal.run(c.run[0], args).status, c.status == 1 ? 0 : c.status);
    if (!c.written.empty()) {
      EXPECT_EQ(full.read(c.written), normal.read(c.written));
    }
    if (c.written != "ns.img") {
      EXPECT_EQ(full.read("ns.img"), images.floppy);
    }
    EXPECT_EQ(full.read("hd.img"), images.harddisk);
  }
}

// A message on standard error flushes standard output first; where that
// flush fails, its reason is the one told, not that of the flush at the end.
TEST(StandardOutput, TheReasonToldIsThatOfTheFirstFailedWrite) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"kelcat", "cut.img", "FILE"},
       "kelcat: cut.img ends inside FILE; only the part it holds was written\n"},
      {{"kellist", "cut.img", "FILE"},
       "kellist: cut.img ends inside FILE; only the part it holds was listed\n"},
  };
  for (const auto& [run, complaint] : cases) {
    SCOPED_TRACE(run[0]);
    Workdir work;
    // The image ends inside FILE's second line.
    kel_test::FloppyImage cut(kel_test::single_density_length);
    cut.entry(0, "FILE", 4, 1, 0x02).block(4, std::string("\x06\x0A\x00 X\r\x06\x14\x00 Y\r\x01", 13));
    work.write("cut.img", cut.bytes.substr(0, 4 * 256 + 8));
    const std::vector<std::string> args(run.begin() + 1, run.end());
    const auto failed = work.run_with(run[0], args, {RunOptions::Stdout::full_disk, {}});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              complaint + run[0] + ": write error on standard output: No space left on device\n");
  }
}

TEST(StandardOutput, AClosedStandardOutputOrErrorNeverReceivesAFile) {
  // Each of these opens a file for writing first, which would otherwise be
  // given descriptor 1 and take in the tool's messages.
  const std::vector<FailedOutputCase> cases = {
      {{"kelblank", "new.img"}, 1, "new.img"},
      {{"kelremap", "hd.img", "plain.img"}, 1, "plain.img"},
      {{"kelput", "ns.img", "NEW"}, 1, "ns.img"},
      {{"kelerase", "ns.img", "FILE"}, 1, "ns.img"},
      {{"kelpack", "ns.img", "packed.img"}, 1, "packed.img"},
      {{"kelmerge", "merged.img", "ns.img", "ns.img"}, 1, "merged.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run[0]);
    Workdir closed, both_closed, normal;
    for (const Workdir* work : {&closed, &both_closed, &normal}) write_images(*work);
    const std::vector<std::string> args(c.run.begin() + 1, c.run.end());
    const auto result = closed.run_with(c.run[0], args, {RunOptions::Stdout::closed, {}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.run[0] + ": write error on standard output: Bad file descriptor\n");
    // The complaint then goes nowhere, and never into the file.
    EXPECT_EQ(both_closed.run_with(c.run[0], args, {RunOptions::Stdout::closed, true}).status,
              c.status);
    EXPECT_EQ(normal.run(c.run[0], args).status, 0);
    EXPECT_EQ(closed.read(c.written), normal.read(c.written));
    EXPECT_EQ(both_closed.read(c.written), normal.read(c.written));
  }
}

}  // namespace
