// The host files that keldump, kelhdump and kelfetch name after an entry hold
// only printable ASCII: '/', every byte below 0x20, 0x7F and every byte from
// 0x80 become '_'. Plain names come out as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;
using Names = std::vector<std::string>;

struct HostNameCase {
  std::string stored;
  std::string host;
};

// Boundaries in pairs: 0x1F is changed and '!' kept, '~' kept and 0x7F
// changed, 0x7F and 0x80 both changed, as is 0xFF.
const std::vector<HostNameCase> cases = {
    {"PLAIN", "PLAIN"},
    {std::string("A\x01\x1F!~", 5), "A__!~"},
    {"B\n\r\t\x1b[2J", "B____[2J"},
    {"C\x7F\x80\xFF", "C___"},
    {"D/E.", "D_E."},
    {std::string("\x07", 1), "_"},
};

TEST(HostNames, UnsafeBytesBecomeUnderscoresInEveryToolThatNamesHostFiles) {
  Workdir floppy, dump, fetch;
  kel_test::FloppyImage ns(kel_test::single_density_length);
  kel_test::HdImage hd(17);
  Names floppy_names{"ns.img"}, hd_names{"hd.img"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ns.entry(i, cases[i].stored, 4, 1, 0x02);
    hd.dir_entry(i, cases[i].stored, 1, 4, 16);
    floppy_names.push_back(cases[i].host + "_2");
    hd_names.push_back(cases[i].host);
  }
  floppy.write("ns.img", ns.bytes);
  dump.write("hd.img", hd.bytes);
  fetch.write("hd.img", hd.bytes);

  EXPECT_EQ(floppy.run("keldump", {"ns.img"}).status, 0);
  EXPECT_EQ(dump.run("kelhdump", {"hd.img"}).status, 0);
  for (const HostNameCase& c : cases) {
    const auto result = fetch.run("kelfetch", {"hd.img", c.stored});
    // Into a pipe the found line still shows the name as stored.
    EXPECT_EQ(result.out, " Found file \"" + c.stored + "\"\n");
    EXPECT_EQ(result.status, 0);
  }
  std::sort(floppy_names.begin(), floppy_names.end());
  std::sort(hd_names.begin(), hd_names.end());
  EXPECT_EQ(floppy.names(), floppy_names);
  EXPECT_EQ(dump.names(), hd_names);
  EXPECT_EQ(fetch.names(), hd_names);
}

}  // namespace
