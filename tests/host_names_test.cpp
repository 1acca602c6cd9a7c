// The host files that keldump, kelhdump and kelfetch name after an entry hold
// only printable ASCII: '/', every byte below 0x20, 0x7F and every byte from
// 0x80 become '_'.
#include <gtest/gtest.h>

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

}  // namespace
