// kellist and kelsave end to end: a program made of every rule's row saved,
// put on a floppy image, listed from there and saved again; damaged programs
// listed up to the damage; kelsave's refusals, which leave OUT as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/basic_rows.h"
#include "tests/support/bytes.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::bytes_of;
using Args = std::vector<std::string>;

TEST(Kellist, KelsaveKelputKellistAndKelsaveAgainGiveTheSameBytes) {
  // The rows typed last first, with LF and CR LF ends, empty lines, a line
  // replaced and a last line without its end.
  auto rows = kel_test::basic_rows();
  std::string text = "10 THIS LINE IS REPLACED\n\n   \n";
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) text += row->typed + "\r\n";
  text.resize(text.size() - 2);
  std::ranges::sort(rows, {}, [](const auto& row) { return kel_test::get_le16(bytes_of(row.stored), 1); });
  std::string bytes, listing;
  for (const auto& row : rows) bytes += bytes_of(row.stored), listing += row.listed + "\n";

  // Beside another program, so that a listing of the wrong one shows, and a
  // file of type 10, whose low bits are a program's.
  kel_test::Workdir work;
  work.write("a.bas", text);
  work.write("b.bas", "10 PRINT \"B\"\n20 GOTO 10\n");
  work.run("kelsave", {"a.bas", "A_2"});
  work.run("kelsave", {"b.bas", "B_2"});
  EXPECT_EQ(work.read("A_2"), bytes + '\x01');
  work.run("kelblank", {"disk.img"});
  work.run("kelput", {"disk.img", "A_2", "B_2"});
  work.run("kelput", {"-t", "10", "disk.img", "b.bas"});
  const std::string image = work.read("disk.img");
  const struct {
    std::string name;
    int status;
    std::string out, err;
  } lists[] = {
      {"A", 0, listing, "kellist: A on disk.img: line 33: 4 bytes LIST can't show, written as {XX}\n"
                        "kellist: A on disk.img: line 36: 1 byte LIST can't show, written as {XX}\n"},
      {"B", 0, "10 PRINT \"B\"\n20 GOTO 10\n", ""},
      {"C", 1, "", "kellist: no file C on disk.img\n"},
      {"b.bas", 1, "", "kellist: b.bas on disk.img is of type 10, not a BASIC program (type 2)\n"},
  };
  for (const auto& list : lists) {
    const auto result = work.run("kellist", {"disk.img", list.name});
    EXPECT_EQ(result.status, list.status);
    EXPECT_EQ(result.out, list.out);
    EXPECT_EQ(result.err, list.err);
  }
  work.write("listed.bas", listing);
  work.run("kelsave", {"listed.bas", "LISTED_2"});
  EXPECT_EQ(work.read("LISTED_2"), bytes + '\x01');
  EXPECT_EQ(work.read("disk.img"), image);
}

TEST(Kellist, ADamagedProgramIsListedUpToTheDamage) {
  const struct {
    std::string hex, out;
    std::string err;  // after "kellist: P_2: "
  } rows[] = {
      {"04 0D 01 0D 01 FF 00 03", "269\n", ""},
      {"06 0A 00 20 58 0D 03 14 00 0D 01", "10 X\n", "damaged at byte 6: a length byte of 3, below 4"},
      {"06 0A 00 20 58 0D 06 14 00 20 59 0D", "10 X\n20 Y\n", "damaged at byte 12: no end mark"},
      {"06 0A 00 20 58 0D 07 14 00 20 59 0D", "10 X\n",
       "damaged at byte 6: a record of 7 bytes, past the end of the data (12 bytes)"},
      {"06 0A 00 20 58 0D 06 14 00 20 59 0A 01", "10 X\n",
       "damaged at byte 6: the record of line 20 does not end in CR"},
      {"04 14 00 0D 04 0A 00 0D 01", "20\n10\n", "line 10 after line 20, out of order"},
      {"06 0A 00 20 3B 0D 01", "10 ;\n", "line 10: the listing crunches to other bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    kel_test::Workdir work;
    work.write("P_2", bytes_of(row.hex));
    const auto result = work.run("kellist", {"P_2"});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err.empty() ? "" : "kellist: P_2: " + row.err + "\n");
    EXPECT_EQ(result.status, row.err.starts_with("damaged") ? 1 : 0);
  }
}

// In pairs, the last text that is fine before the first that is refused.
TEST(Kelsave, RefusesAllOrNothing) {
  const std::string longest_line = "10 " + std::string(250, 'X');
  const std::string longest_number = std::string(4092, '0') + "10 X";
  // 1405 records of 255 bytes, each line typed twice, and most of a last one.
  std::string largest;
  for (int n = 0; n < 2 * 1405; ++n) largest += std::to_string(n / 2) + longest_line.substr(2) + "\n";
  largest += "60000 " + std::string(119, 'X');
  const struct {
    std::string text;
    std::string err;  // after "kelsave: p.bas:"; empty where OUT is written
  } rows[] = {
      {"10 X\n20 Y\nZ\n", "3: no line number"},
      {"10 A\tB", "1: a control character (0x09)"},
      {"10 A\x7F", "1: a control character (0x7F)"},
      {"10 \"\xC3\xA9\"", "1: a byte from 0x80 (0xC3)"},
      {"65535", ""},
      {"65536 X", "1: a line number above 65535 (OUT OF BOUNDS ERROR)"},
      {"10 GOTO 65535", ""},
      {"10 X\r\n\r\n30 GOTO 1,65536\n",
       "3: a line number above 65535 after GOTO or the like (OUT OF BOUNDS ERROR)"},
      {longest_line, ""},
      {longest_line + "X", "1: the line would take more than 255 bytes"},
      {"10 X\n" + longest_number + "\n", ""},
      {"10 X\n0" + longest_number + "\n", "2: a line of more than 4096 characters"},
      {"10 {9A}A", ""},
      {"10 {9A}AB", "1: LIST would show it as text that crunches to other bytes"},
      {"10 A=<B", ""},
      {"10 A==<B", "1: LIST would show it as text that crunches to other bytes"},
      {largest, ""},
      {largest + "X", "2811: the program would be larger than 358400 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    kel_test::Workdir work;
    work.write("p.bas", row.text);
    work.write("P_2", "old");
    const auto result = work.run("kelsave", {"p.bas", "P_2"});
    EXPECT_EQ(result.status, row.err.empty() ? 0 : 1);
    EXPECT_EQ(result.err, row.err.empty() ? "" : "kelsave: p.bas:" + row.err + "\n");
    EXPECT_EQ(work.names(), (Args{"P_2", "p.bas"}));
    EXPECT_EQ(work.read("P_2") == "old", !row.err.empty());
  }
}

// A full disk leaves no OUT either: room for the message, none for the program.
TEST(Kelsave, FilesThatCantBeOpenedOrWrittenEndWithStatus2) {
  kel_test::Workdir work;
  work.write("p.bas", "10 " + std::string(100, 'X') + "\n");
  std::filesystem::create_directory(work.path("d"));
  kel_test::RunOptions full_disk;
  full_disk.file_size_limit = 64;
  const struct {
    std::string tool;
    Args args;
    int status;
    std::string err;
    kel_test::RunOptions options{};
  } rows[] = {
      {"kelsave", {"d", "P_2"}, 2, "kelsave: can't open d: Is a directory\n"},
      {"kelsave", {"p.bas", "d"}, 2, "kelsave: can't write d: it is not a regular file\n"},
      {"kelsave", {"p.bas", "no/P_2"}, 2, "kelsave: can't write no/P_2: No such file or directory\n"},
      {"kelsave", {"p.bas", "P_2"}, 2, "kelsave: can't write P_2: File too large\n", full_disk},
      {"kellist", {"none.img", "P"}, 2, "kellist: can't open none.img: No such file or directory\n"},
      {"kelsave", {"p.bas"}, 1, "usage: kelsave TEXT OUT\n"},
  };
  for (const auto& row : rows) {
    const auto result = work.run_with(row.tool, row.args, row.options);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
  }
  EXPECT_EQ(work.names(), (Args{"d", "p.bas"}));
}

}  // namespace
