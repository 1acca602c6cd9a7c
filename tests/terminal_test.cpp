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
using kel_test::Workdir;

const RunOptions on_terminal{RunOptions::Stdout::terminal};

TEST(Terminal, KeldirEscapesImageBytesOnATerminalAndPassesThemIntoAPipe) {
  Workdir work;
  kel_test::FloppyImage image(kel_test::single_density_length);
  // ESC and BEL, a tab, 0x7F and 0x80; '~' is the last plain byte.
  image.entry(0, "\x1b[2J\a", 0, 4, 0x00).entry(1, "T\t\x7F\x80~", 4, 1, 0x02);
  work.write("cpm\x1b.img", image.bytes);
  const std::string header = "\nNorth Star DOS disk-image \"cpm\x1b.img\" files:\n\n";

  const auto shown = work.run_with("keldir", {"cpm\x1b.img"}, on_terminal);
  // The path is the user's own; only the names come from the image.
  EXPECT_EQ(shown.out, header +
                           "\\x1b[2J\\x07       0    4 S   0 \n"
                           "T\\x09\\x7f\\x80~       4    1 S   2 \n\n");
  EXPECT_EQ(shown.status, 0);

  const auto piped = work.run("keldir", {"cpm\x1b.img"});
  EXPECT_EQ(piped.out, header +
                           "\x1b[2J\a       0    4 S   0 \n"
                           "T\t\x7F\x80~       4    1 S   2 \n\n");
  EXPECT_EQ(piped.status, 0);
}

// The other tools that show a name from the image, on a terminal.
TEST(Terminal, EveryToolThatShowsAnImageNameEscapesIt) {
  Workdir work;
  kel_test::FloppyImage floppy(kel_test::single_density_length);
  floppy.entry(0, "AB\x1b", 4, 1, 0x02).entry(1, "AB\a", 5, 1, 0x02);
  work.write("ns.img", floppy.bytes);
  kel_test::HdImage hd(17);
  hd.at(0, kel_test::label_bytes({.autoexec = "GO\x1b"})).dir_entry(0, "F\a", 1, 4, 16);
  work.write("hd.img", hd.bytes);

  struct Case {
    std::vector<std::string> command;
    std::string line;  // a whole line of what the terminal shows
  };
  const std::vector<Case> cases = {
      {{"keldump", "ns.img"}, "\nSkipping \"AB\\x07\": \"AB__2\" was written for an earlier file"},
      {{"kelfetch", "hd.img", "F\a"}, " Found file \"F\\x07\"\n"},
      {{"kellabel", "hd.img"}, "\nAuto-Execute filename\t\t\t\"GO\\x1b\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    const std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    const auto result = work.run_with(c.command[0], args, on_terminal);
    EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find_first_of("\x1b\a"), std::string::npos) << result.out;
  }
}

}  // namespace
