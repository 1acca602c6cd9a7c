// The host files that keldump, kelhdump and kelfetch name after an entry hold
// only printable ASCII: '/', every byte below 0x20, 0x7F and every byte from
// 0x80 become '_'; and a name that stands for a link is replaced by a new
// file, never written through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using Names = std::vector<std::string>;

// Boundaries in pairs: 0x1F changed and '!' kept, '~' kept and 0x7F changed,
// 0x7F and 0x80 both changed, as is 0xFF; '/' changed and '.' kept.
const std::vector<std::string> stored = {std::string("A\x01\n\x1F!~", 6), "C\x7F\x80\xFF", "D/E."};
const Names hd_names = {"A___!~", "C___", "D_E.", "hd.img"};

TEST(HostNames, UnsafeBytesBecomeUnderscoresInEveryToolThatNamesHostFiles) {
  kel_test::Workdir floppy, dump, fetch;
  kel_test::FloppyImage ns(kel_test::single_density_length);
  kel_test::HdImage hd(17);
  hd.at(0, std::string("\x00\xFF", 2));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    ns.entry(i, stored[i], 4, 1, 0x02);
    hd.dir_entry(i, stored[i], 1, 4, 16);
  }
  floppy.write("ns.img", ns.bytes);
  dump.write("hd.img", hd.bytes);
  fetch.write("hd.img", hd.bytes);

  EXPECT_EQ(floppy.run("keldump", {"ns.img"}).status, 0);
  EXPECT_EQ(floppy.names(), (Names{"A___!~_2", "C____2", "D_E._2", "ns.img"}));
  EXPECT_EQ(dump.run("kelhdump", {"hd.img"}).status, 0);
  EXPECT_EQ(dump.names(), hd_names);
  for (const std::string& name : stored) {
    // Into a pipe the found line still shows the name as stored.
    EXPECT_EQ(fetch.run("kelfetch", {"hd.img", name}).out, " Found file \"" + name + "\"\n");
  }
  EXPECT_EQ(fetch.names(), hd_names);
}

struct Extractor {
  std::vector<std::vector<std::string>> runs;  // the tool and its arguments
  std::string image;
  std::string linked, linked_bytes, hard, hard_bytes;  // the two host files
};

// A symbolic link to a file outside the folder and a hard link of a file in
// it stand where the two host files go: both names end up holding the data,
// and the link's target and the other name of the hard link keep their bytes.
TEST(HostNames, LinksAreReplacedAndNeverWrittenThrough) {
  using kel_test::pattern;
  kel_test::FloppyImage ns(kel_test::single_density_length);
  ns.block(4, pattern(512, 7)).entry(0, "LINKED", 4, 1, 0x02).entry(1, "HARD", 5, 1, 0x02);
  kel_test::HdImage hd(17);
  hd.at(0, std::string("\x00\xFF", 2)).dir_entry(0, "LINKED", 1, 4, 16).dir_entry(1, "HARD", 2, 4, 1)
      .logical_sector(16, 1, pattern(512, 8)).logical_sector(1, 1, pattern(512, 9))
      .logical_sector(1, 2, pattern(512, 10));
  const std::string hd_hard = pattern(512, 9) + pattern(512, 10);
  const std::vector<Extractor> extractors = {
      {{{"keldump", "im"}}, ns.bytes, "LINKED_2", ns.bytes.substr(1024, 256), "HARD_2",
       ns.bytes.substr(1280, 256)},
      {{{"kelhdump", "im"}}, hd.bytes, "LINKED", pattern(512, 8), "HARD", hd_hard},
      {{{"kelfetch", "im", "LINKED"}, {"kelfetch", "im", "HARD"}}, hd.bytes, "LINKED",
       pattern(512, 8), "HARD", hd_hard},
  };
  for (const Extractor& e : extractors) {
    SCOPED_TRACE(e.runs[0][0]);
    kel_test::Workdir work, outside;
    work.write("im", e.image);
    outside.write("target", "outside");
    work.symlink(outside.path("target"), e.linked);
    work.write("other", "hard-linked");
    ASSERT_EQ(::link(work.path("other").c_str(), work.path(e.hard).c_str()), 0);
    for (const auto& run : e.runs) EXPECT_EQ(work.run(run[0], {run.begin() + 1, run.end()}).status, 0);
    EXPECT_EQ(outside.read("target"), "outside");
    EXPECT_EQ(work.read("other"), "hard-linked");
    EXPECT_EQ(work.read(e.linked), e.linked_bytes);
    EXPECT_EQ(work.read(e.hard), e.hard_bytes);
  }
}

}  // namespace
