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

// Two text files as a disk holds them, and a binary one: lines ending in
// CR LF or a lone CR, the text ended by ^Z or only by the zero padding.
FloppyImage text_disk() {
  FloppyImage image(kel_test::single_density_length);
  image.entry(0, "LABEL", 0, 4, 0x00)
      .entry(1, "ENDED", 4, 2, 0x00)
      .entry(2, "PADDED", 6, 1, 0x00)
      .entry(3, "BIN", 7, 1, 0x02);
  // A zero byte before the mark is text; CR, zero, LF is two line ends.
  const std::string ended =
      std::string("ONE\r\nTWO\rTHREE\r\n\r\0\nLAST\r\0\x1Ajunk after the mark", 45);
  image.block(4, ended + std::string(512 - ended.size(), '\0'));
  const std::string padded = std::string("A\0B\r\nC\r\n", 8) + std::string(248, '\0');
  image.block(6, padded);
  image.block(7, kel_test::pattern(256, 9));
  return image;
}

TEST(Kelcat, WritesEachNamedFileRawOrAsTextInTheOrderGiven) {
  Workdir work;
  const FloppyImage image = text_disk();
  work.write("t.img", image.bytes);

  auto result = work.run("kelcat", {"t.img", "PADDED", "BIN", "ENDED"});
  EXPECT_EQ(result.out, image.bytes.substr(6 * 256, 256) + image.bytes.substr(7 * 256, 256) +
                            image.bytes.substr(4 * 256, 512));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  result = work.run("kelcat", {"-a", "t.img", "ENDED", "MISSING", "PADDED"});
  EXPECT_EQ(result.out, std::string("ONE\nTWO\nTHREE\n\n\0\nLAST\n\0A\0B\nC\n", 29));
  EXPECT_EQ(result.err, "kelcat: no file MISSING on t.img\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(work.read("t.img"), image.bytes);
}

TEST(Kelcat, WritesThePartOfACutRunAndTellsIt) {
  Workdir work;
  FloppyImage image = text_disk();
  image.bytes.resize(5 * 256 + 10);  // inside ENDED's second block
  work.write("cut.img", image.bytes);
  const auto result = work.run("kelcat", {"cut.img", "ENDED", "LABEL"});
  EXPECT_EQ(result.out, image.bytes.substr(4 * 256) + image.bytes.substr(0, 1024));
  EXPECT_EQ(result.err,
            "kelcat: cut.img ends inside ENDED; only the part it holds was written\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Kelcat, RefusesWrongArgumentsAndUnopenableImages) {
  Workdir work;
  work.write("t.img", text_disk().bytes);
  const std::string usage = "usage: kelcat [-a] IMAGE NAME...\n";
  using Args = std::vector<std::string>;
  for (const Args& args : {Args{"t.img"}, Args{}, Args{"-x", "t.img", "BIN"}}) {
    const auto result = work.run("kelcat", args);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(usage)) << result.err;
    EXPECT_EQ(result.status, 1);
  }
  using Failure = std::pair<std::string, std::string>;
  for (const auto& [path, reason] : {Failure{"missing.img", "No such file or directory"},
                                     Failure{".", "Is a directory"}}) {
    const auto result = work.run("kelcat", {path, "BIN"});
    EXPECT_EQ(result.err, "kelcat: can't open " + path + ": " + reason + "\n");
    EXPECT_EQ(result.status, 2);
  }
}

// Text that converts to exactly one 256-byte block with its ^Z, and one byte
// more, which takes a second block.
TEST(Kelcat, GivesBackTheTextThatKelputAPut) {
  Workdir work;
  FloppyImage blank(kel_test::single_density_length);
  blank.entry(0, "LABEL", 0, 4, 0x00);
  work.write("t.img", blank.bytes);
  const std::string fits = std::string(100, 'x') + "\n" + std::string(151, 'y') + "\n";
  const std::string over = fits + "z";
  work.write("FITS", fits);
  work.write("OVER", over);
  work.write("CRLF", "one\r\ntwo\nthree");

  const auto put = work.run("kelput", {"-a", "t.img", "FITS", "OVER", "CRLF"});
  EXPECT_EQ(put.out,
            "Put FITS as FITS, type 0, 1 block from block 4.\n"
            "Put OVER as OVER, type 0, 2 blocks from block 5.\n"
            "Put CRLF as CRLF, type 0, 1 block from block 7.\n");
  EXPECT_EQ(put.status, 0);
  const std::string on_disk = work.read("t.img").substr(7 * 256, 256);
  EXPECT_EQ(on_disk, "one\r\ntwo\r\nthree\x1A" + std::string(240, '\0'));
  EXPECT_EQ(work.run("kelcat", {"t.img", "CRLF"}).out, on_disk);

  for (const std::string name : {"FITS", "OVER"})
    EXPECT_EQ(work.run("kelcat", {"-a", "t.img", name}).out, work.read(name)) << name;
  EXPECT_EQ(work.run("kelcat", {"-a", "t.img", "CRLF"}).out, "one\ntwo\nthree");
}

TEST(Kelcat, KelputARefusesTextThatHoldsTheEndMark) {
  Workdir work;
  FloppyImage blank(kel_test::single_density_length);
  blank.entry(0, "LABEL", 0, 4, 0x00);
  work.write("t.img", blank.bytes);
  work.write("MARKED", "before\x1A" "after\n");
  const auto put = work.run("kelput", {"-a", "t.img", "MARKED"});
  EXPECT_EQ(put.out, "Can't put MARKED as text: it holds a ^Z, which would end the text there.\n");
  EXPECT_EQ(put.status, 1);
  EXPECT_EQ(work.read("t.img"), blank.bytes);
  EXPECT_EQ(work.run("kelput", {"t.img", "MARKED"}).status, 0);  // raw, it goes in
}

}  // namespace
