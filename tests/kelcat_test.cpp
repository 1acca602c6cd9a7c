// kelcat end to end, raw and as text, and kelput -a as its way back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::FloppyImage;
using kel_test::Workdir;
using Args = std::vector<std::string>;

TEST(Kelcat, WritesEachNamedFileRawOrAsTextInTheOrderGiven) {
  Workdir work;
  FloppyImage image(89'500);
  // Text ended by ^Z and text ended only by the zero padding; a zero byte
  // before the mark is text, CR, zero, LF two line ends. The image ends 156
  // bytes into CUT's last block.
  const std::string ended =
      std::string("ONE\r\nTWO\rTHREE\r\n\r\0\nLAST\r\0\x1Ajunk after the mark", 45);
  image.entry(0, "ENDED", 4, 2, 0x00).entry(1, "PADDED", 6, 1, 0x00)
      .entry(2, "BIN", 7, 1, 0x02).entry(3, "CUT", 348, 2, 0x02).entry(4, "GAP", 8, 2, 0x02)
      .block(4, ended + std::string(512 - ended.size(), '\0'))
      .block(6, std::string("A\0B\r\nC\r\n", 8) + std::string(248, '\0'))
      .block(7, kel_test::pattern(256, 9)).block(348, kel_test::pattern(412, 3))
      .block(8, kel_test::pattern(256, 4)).unreadable(9);
  work.write("t.img", image.bytes);
  work.write("r.csv", kel_test::flux_report({{0, 0, 8, "bad checksum"}}));
  work.write("empty.csv", "");
  const std::string& b = image.bytes;

  struct Case { Args args; std::string out, err; int status; };
  const std::vector<Case> cases = {
      {{"t.img", "PADDED", "BIN", "ENDED"},
       b.substr(6 * 256, 256) + b.substr(7 * 256, 256) + b.substr(4 * 256, 512), "", 0},
      {{"-a", "t.img", "ENDED", "MISSING", "PADDED"},
       std::string("ONE\nTWO\nTHREE\n\n\0\nLAST\n\0A\0B\nC\n", 29),
       "kelcat: no file \"MISSING\" on t.img\n", 1},
      {{"t.img", "CUT", "BIN"}, b.substr(348 * 256) + b.substr(7 * 256, 256),
       "kelcat: t.img ends inside CUT; only the part it holds was written\n", 1},
      // Unreadable blocks are written as the image holds them.
      {{"t.img", "GAP", "BIN"}, b.substr(8 * 256, 512) + b.substr(7 * 256, 256),
       "kelcat: GAP on t.img holds 1 unreadable block: 9; the file was written whole\n", 1},
      {{"-b", "r.csv", "t.img", "BIN", "GAP"}, b.substr(7 * 256, 256) + b.substr(8 * 256, 512),
       "kelcat: GAP on t.img holds 2 unreadable blocks: 8-9; the file was written whole\n", 1},
      {{"-b", "empty.csv", "t.img", "BIN"}, "",
       "kelcat: empty.csv line 1: the report is empty, without FluxEngine's CSV header\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = work.run("kelcat", c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }
  EXPECT_EQ(work.read("t.img"), image.bytes);
}

// Text that converts to exactly one 256-byte block with its ^Z, and one byte
// more, which takes a second block. A text holding a ^Z can't go in as text,
// and then neither does any other file of the run.
TEST(Kelcat, GivesBackTheTextThatKelputAPut) {
  Workdir work;
  FloppyImage blank(kel_test::single_density_length);
  blank.entry(0, "LABEL", 0, 4, 0x00);
  work.write("t.img", blank.bytes);
  const std::string fits = std::string(100, 'x') + "\n" + std::string(151, 'y') + "\n";
  work.write("FITS", fits);
  work.write("OVER", fits + "z");
  work.write("CRLF", "one\r\ntwo\nthree");
  work.write("MARKED", "before\x1A" "after\n");

  auto put = work.run("kelput", {"-a", "t.img", "FITS", "MARKED"});
  EXPECT_EQ(put.out, "kelput: can't put MARKED as text: it holds a ^Z, which would end the text there\n");
  EXPECT_EQ(put.status, 1);
  EXPECT_EQ(work.read("t.img"), blank.bytes);

  put = work.run("kelput", {"-a", "t.img", "FITS", "OVER", "CRLF"});
  EXPECT_EQ(put.out,
            "Put FITS as FITS, type 0, 1 block from block 4.\n"
            "Put OVER as OVER, type 0, 2 blocks from block 5.\n"
            "Put CRLF as CRLF, type 0, 1 block from block 7.\n");
  EXPECT_EQ(put.status, 0);
  EXPECT_EQ(work.read("t.img").substr(7 * 256, 256),
            "one\r\ntwo\r\nthree\x1A" + std::string(240, '\0'));
  for (const auto& [name, text] : {std::pair{"FITS", fits}, {"OVER", fits + "z"},
                                   {"CRLF", std::string("one\ntwo\nthree")}})
    EXPECT_EQ(work.run("kelcat", {"-a", "t.img", name}).out, text) << name;
}

}  // namespace
