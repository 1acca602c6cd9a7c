// Bytes from an image reach a terminal as \xHH when they are control bytes,
// 0x7F or from 0x80; into a file or a pipe they pass as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::RunOptions;
using Args = std::vector<std::string>;

TEST(Terminal, ImageBytesAreEscapedOnATerminalAndPassIntoAPipe) {
  kel_test::Workdir work;
  kel_test::FloppyImage floppy(kel_test::single_density_length);
  // ESC and BEL, a tab, 0x7F and 0x80; '~' is the last plain byte. The
  // last entry takes the host name the one before had.
  floppy.entry(0, "\x1b[2J\a", 0, 4, 0x00).entry(1, "T\t\x7F\x80~", 4, 1, 0x02)
      .entry(2, "T\a\x7F\x80~", 5, 1, 0x02);
  work.write("cpm\x1b.img", floppy.bytes);
  kel_test::HdImage hd(17);
  hd.at(0, kel_test::label_bytes({.autoexec = "GO\x1b"})).dir_entry(0, "F\a", 1, 4, 16);
  work.write("hd.img", hd.bytes);

  // The path is the user's own; only the names come from the image.
  const std::string header = "\nNorth Star DOS disk-image \"cpm\x1b.img\" files:\n\n";
  const std::string listing = header +
                              "\x1b[2J\a       0    4 S   0 \n"
                              "T\t\x7F\x80~       4    1 S   2 \n"
                              "T\a\x7F\x80~       5    1 S   2 \n\n";
  EXPECT_EQ(work.run("keldir", {"cpm\x1b.img"}).out, listing);
  const auto shown = work.run_with("keldir", {"cpm\x1b.img"}, {RunOptions::Stdout::terminal});
  EXPECT_EQ(shown.out, header +
                           "\\x1b[2J\\x07       0    4 S   0 \n"
                           "T\\x09\\x7f\\x80~       4    1 S   2 \n"
                           "T\\x07\\x7f\\x80~       5    1 S   2 \n\n");
  EXPECT_EQ(shown.status, 0);

  const std::vector<std::pair<Args, std::string>> cases = {
      {{"keldump", "cpm\x1b.img"},
       "\nSkipping \"T\\x07\\x7f\\x80~\": \"T___~_2\" was written for an earlier file"},
      {{"kelfetch", "hd.img", "F\a"}, " Found file \"F\\x07\"\n"},
      {{"kellabel", "hd.img"}, "\nAuto-Execute filename\t\t\t\"GO\\x1b\"\n"},
  };
  for (const auto& [command, line] : cases) {
    SCOPED_TRACE(command[0]);
    const Args args(command.begin() + 1, command.end());
    const auto result = work.run_with(command[0], args, {RunOptions::Stdout::terminal});
    EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find_first_of("\x1b\a"), std::string::npos) << result.out;
  }
}

}  // namespace
