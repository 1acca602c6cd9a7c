// BASIC programs: each rule's row crunched and listed by the module; end to
// end, a program of all the rows through a floppy image and back; damaged
// programs listed up to the damage; kelsave's refusals, all or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/cruncher.h"
#include "basic/lister.h"
#include "basic/program.h"
#include "tests/support/basic_rows.h"
#include "tests/support/bytes.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::bytes_of;
using Args = std::vector<std::string>;

TEST(BasicModule, EachRuleCrunchesAndListsAsTheInterpreterDoes) {
  for (const auto& row : kel_test::basic_rows()) {
    SCOPED_TRACE(row.typed);
    basic::CrunchedLine crunched;
    ASSERT_EQ(basic::crunch_line(row.typed, crunched).refusal, basic::Refusal::none);
    std::array<unsigned char, basic::longest_record> record{};
    const std::size_t length = basic::put_record(crunched.number, crunched.bytes(), record, 0);
    EXPECT_EQ(std::string(record.begin(), record.begin() + length), bytes_of(row.stored));
    basic::ListedLine text{};
    const basic::Listed listed = basic::list_line({crunched.number, crunched.bytes()}, text);
    EXPECT_EQ(std::string(text.data(), listed.length), row.listed);
  }
}

TEST(Kellist, KelsaveKelputKellistAndKelsaveAgainGiveTheSameBytes) {
  // The rows typed last first, with LF and CR LF ends, empty lines, a line
  // replaced and a last line without its end.
  auto rows = kel_test::basic_rows();
  std::string text = "10 THIS LINE IS REPLACED\n\n   \n";
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) text += row->typed + "\r\n";
  text.resize(text.size() - 2);
  std::ranges::sort(rows, {},
                    [](const auto& row) { return kel_test::get_le16(bytes_of(row.stored), 1); });
  std::string bytes, listing;
  for (const auto& row : rows) bytes += bytes_of(row.stored), listing += row.listed + "\n";
  bytes += '\x01';

  // Beside another program, so that a listing of the wrong one shows, and
  // that program again as type 10, whose low bits are a program's.
  kel_test::Workdir work;
  work.write("a.bas", text);
  work.write("B_2", bytes_of("06 0A 00 20 58 0D 01"));
  EXPECT_EQ(work.run("kelsave", {"a.bas", "A_2"}).err,
            "kelsave: line 10 is given twice (text lines 1 and " +
                std::to_string(3 + rows.size()) + "); the later one is kept\n");
  EXPECT_EQ(work.read("A_2"), bytes);
  work.run("kelblank", {"disk.img"});
  work.run("kelput", {"disk.img", "A_2", "B_2"});
  work.run("kelput", {"-n", "WIDE", "-t", "10", "disk.img", "B_2"});
  const std::string image = work.read("disk.img");
  const struct {
    Args args;
    int status;
    std::string out, err;
  } lists[] = {
      {{"disk.img", "A"}, 0, listing,
       "kellist: A on disk.img: line 33: 4 bytes LIST can't show, written as {XX}\n"
       "kellist: A on disk.img: line 36: 1 byte LIST can't show, written as {XX}\n"
       "kellist: A on disk.img: line 40: 1 byte LIST can't show, written as {XX}\n"
       "kellist: A on disk.img: line 41: 1 byte LIST can't show, written as {XX}\n"},
      {{"disk.img", "B"}, 0, "10 X\n", ""},
      {{"disk.img", "C"}, 1, "", "kellist: no file \"C\" on disk.img\n"},
      {{"disk.img", "WIDE"}, 1, "",
       "kellist: \"WIDE\" on disk.img is of type 10, not a BASIC program (type 2) or data "
       "file (type 3)\n"},
      {{"none.img", "A"}, 2, "", "kellist: can't open none.img: No such file or directory\n"},
      {{"."}, 2, "", "kellist: can't open .: Is a directory\n"},
  };
  for (const auto& list : lists) {
    const auto result = work.run("kellist", list.args);
    EXPECT_EQ(result.status, list.status);
    EXPECT_EQ(result.out, list.out);
    EXPECT_EQ(result.err, list.err);
  }
  work.write("listed.bas", listing);
  work.run("kelsave", {"listed.bas", "LISTED_2"});
  EXPECT_EQ(work.read("LISTED_2"), bytes);
  EXPECT_EQ(work.read("disk.img"), image);
}

TEST(Kellist, ADamagedProgramIsListedUpToTheDamage) {
  const struct {
    std::string hex, out;
    std::string err;  // after "kellist: P_2: "
  } rows[] = {
      {"06 0A 00 20 58 0D 03 14 00 0D 01", "10 X\n",
       "damaged at byte 6: a length byte of 3, below 4"},
      {"06 0A 00 20 58 0D 06 14 00 20 59 0D", "10 X\n20 Y\n", "damaged at byte 12: no end mark"},
      {"06 0A 00 20 58 0D 07 14 00 20 59 0D", "10 X\n",
       "damaged at byte 6: a record of 7 bytes, past the end of the data (12 bytes)"},
      {"06 0A 00 20 58 0D 04 14 00 0A", "10 X\n",  // the record is the data's last 4 bytes
       "damaged at byte 6: the record of line 20 does not end in CR"},
      {"04 14 00 0D 04 0A 00 0D 04 0A 00 0D 01", "20\n10\n10\n",
       "line 10 after line 20, out of order\nkellist: P_2: line 10 after line 10, out of order"},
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
// A program on an image cut short: the whole lines the image holds, then
// what kelcat says of such a file; a cut past the end mark is no damage, and
// damage before the cut is told as such.
TEST(Kellist, AProgramOnACutImageIsListedAsFarAsTheImageHoldsIt) {
  const std::string two_lines = "06 0A 00 20 58 0D 06 14 00 20 59 0D 01";
  const std::string cut = "kellist: cut.img ends inside P; only the part it holds was listed\n";
  const struct {
    std::string hex;
    std::size_t held;  // bytes of the program before the image ends
    std::string out, err;
    std::size_t unreadable = 0;  // a block with the fill text, where not 0
  } rows[] = {
      {two_lines, 0, "", cut},
      {two_lines, 8, "10 X\n", cut},
      {two_lines, 12, "10 X\n20 Y\n", cut},
      {two_lines, 13, "10 X\n20 Y\n", ""},
      {"06 0A 00 20 58 0D 03 14 00 0D 01", 9, "10 X\n",
       "kellist: P on cut.img: damaged at byte 6: a length byte of 3, below 4\n"},
      // No record is read out of the fill text.
      {two_lines, 512, "", "kellist: P on cut.img holds 1 unreadable block: 4; listed up to "
       "block 4\n", 4},
      {two_lines, 512, "10 X\n20 Y\n", "kellist: P on cut.img holds 1 unreadable block: 5\n", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.held);
    kel_test::FloppyImage image(kel_test::single_density_length);
    image.entry(0, "P", 4, 2, 0x02).block(4, bytes_of(row.hex));
    if (row.unreadable > 0) image.unreadable(row.unreadable);
    image.bytes.resize(4 * 256 + row.held);
    kel_test::Workdir work;
    work.write("cut.img", image.bytes);
    const auto result = work.run("kellist", {"cut.img", "P"});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.err.empty() ? 0 : 1);
  }
}

// Every refusal and failure leaves OUT as it was and nothing beside it; the
// refusals in pairs, the last text that is fine before the first refused.
TEST(Kelsave, RefusesAllOrNothing) {
  const std::string longest_line = "10 " + std::string(250, 'X');
  const std::string longest_number = std::string(4092, '0') + "11 X";
  const auto given_twice = [](int number, int first, int second) {
    return "kelsave: line " + std::to_string(number) + " is given twice (text lines " +
           std::to_string(first) + " and " + std::to_string(second) + "); the later one is kept";
  };
  // 1405 records of 255 bytes, each line typed twice, and most of a last one.
  std::string largest, twice;
  for (int n = 0; n < 2 * 1405; ++n) {
    largest += std::to_string(n / 2) + longest_line.substr(2) + "\n";
    if (n % 2 == 1) twice += (n > 1 ? "\n" : "") + given_twice(n / 2, n, n + 1);
  }
  largest += "60000 " + std::string(119, 'X');
  // A folder whose name leaves no room for a longer one beside it.
  const std::string d(250, 'd');
  const struct {
    std::string text;
    std::string err;  // empty where OUT is written
    int status = 1;
    Args args = {"p.bas", "P_2"};
    off_t file_size_limit = -1;
    bool fsync_fails = false;
    bool folder_read_only = false;  // root writes such a folder all the same: not run as root
  } rows[] = {
      {"10 X\n20 Y\nZ\n", "kelsave: p.bas:3: no line number"},
      {"10 A\tB", "kelsave: p.bas:1: a control character (0x09)"},
      {"10 A\x7F", "kelsave: p.bas:1: a control character (0x7F)"},
      {"10 \"\xC3\xA9\"", "kelsave: p.bas:1: a byte from 0x80 (0xC3)"},
      {"65535", ""},
      {"65536 X", "kelsave: p.bas:1: a line number above 65535 (OUT OF BOUNDS ERROR)"},
      {"10 GOTO 65535", ""},
      {"10 X\r\n\r\n30 GOTO 1,65536\n",
       "kelsave: p.bas:3: a line number above 65535 after GOTO or the like (OUT OF BOUNDS ERROR)"},
      {longest_line, ""},
      {longest_line + "X", "kelsave: p.bas:1: the line would take more than 255 bytes"},
      {"10 X\n" + longest_number + "\n", ""},
      {"10 X\n0" + longest_number + "\n", "kelsave: p.bas:2: a line of more than 4096 characters"},
      {"10 {9A}A", ""},
      {"10 {9A}AB", "kelsave: p.bas:1: LIST would show it as text that crunches to other bytes"},
      {"10 A=<B", ""},
      {"10 A==<B", "kelsave: p.bas:1: LIST would show it as text that crunches to other bytes"},
      {largest, twice, 0},
      {largest + "X",
       twice + "\nkelsave: p.bas:2811: the program would be larger than 358400 bytes"},
      {"65535 X\n20 Y\n\n65535 Z\n065535 W",
       given_twice(65535, 1, 4) + "\n" + given_twice(65535, 4, 5), 0},
      {"10 X", "kelsave: can't open " + d + ": Is a directory", 2, {d, "P_2"}},
      {"10 X", "kelsave: can't write " + d + ": it is not a regular file", 1, {"p.bas", d}},
      {"10 X", "kelsave: can't write ./p.bas: it is p.bas itself", 1, {"p.bas", "./p.bas"}},
      {"10 X", "", 0, {"p.bas", d + "/P_2"}},
      {"10 X", "kelsave: can't write no/P_2: No such file or directory", 1, {"p.bas", "no/P_2"}},
      // Room for the message on standard error, none for the program.
      {longest_line, "kelsave: can't write P_2: File too large", 1, {"p.bas", "P_2"}, 64},
      {"10 X", "kelsave: can't write P_2: Input/output error", 1, {"p.bas", "P_2"}, -1, true},
      {"10 X", "kelsave: can't create a file in the folder of P_2 (.): Permission denied", 1,
       {"p.bas", "P_2"}, -1, false, true},
      {"10 X", "kelsave: can't create a file in the folder of " + d + "/P_2 (" + d +
       "): Permission denied", 1, {"p.bas", d + "/P_2"}, -1, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    if (row.folder_read_only && ::geteuid() == 0) continue;
    kel_test::Workdir work;
    work.write("p.bas", row.text);
    work.write("P_2", "old");
    std::filesystem::create_directory(work.path(d));
    if (row.folder_read_only) {
      ::chmod(work.path(d).c_str(), 0555);
      ::chmod(work.dir().c_str(), 0555);
    }
    const auto result = work.run_with(
        "kelsave", row.args,
        {.file_size_limit = row.file_size_limit, .fsync_fails = row.fsync_fails});
    const int status = row.err.empty() ? 0 : row.status;
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.err, row.err.empty() ? "" : row.err + "\n");
    EXPECT_EQ(work.names(), (Args{"P_2", d, "p.bas"}));
    if (status == 0)
      EXPECT_NE(work.read(row.args[1]), "old");
    else
      EXPECT_EQ(work.read("P_2"), "old");
    EXPECT_EQ(work.read("p.bas"), row.text);
  }
}

}  // namespace
