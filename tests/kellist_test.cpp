// kellist and kelsave end to end: a program made of every rule's row goes
// to bytes, to a listing and back; through a floppy image; damaged programs
// listed up to the damage; and every refusal of kelsave leaving no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/basic_rows.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;
using Args = std::vector<std::string>;

std::string bytes_of(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

int number_of(const std::string& record) {
  return static_cast<unsigned char>(record[1]) + 256 * static_cast<unsigned char>(record[2]);
}

struct Program {
  std::string text;     // as a user might type it, in any order
  std::string bytes;    // what the interpreter saves
  std::string listing;  // what LIST shows
};

// The rows as one program, typed last line first, with CR LF ends, empty
// lines, a line typed twice and a last line without its end.
Program program_of_rows() {
  auto rows = kel_test::basic_rows();
  Program program{"10 THIS LINE IS REPLACED\n\n", "", ""};
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    program.text += row->typed + (row == rows.rbegin() ? "\r\n" : "\n");
  program.text += "   \n1 END";
  rows.push_back({"1 END", "06 01 00 20 8D 0D", "1 END"});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return number_of(bytes_of(a.stored)) < number_of(bytes_of(b.stored));
  });
  for (const auto& row : rows) program.bytes += bytes_of(row.stored);
  program.bytes += '\x01';
  for (const auto& row : rows) program.listing += row.listed + "\n";
  return program;
}

const char* const escape_warnings =
    "kellist: P_2: line 33: 4 bytes LIST can't show, written as {XX}\n"
    "kellist: P_2: line 36: 1 byte LIST can't show, written as {XX}\n";

TEST(Kellist, KelsaveAndKellistUndoEachOther) {
  Workdir work;
  const Program program = program_of_rows();
  work.write("p.bas", program.text);
  ASSERT_EQ(work.run("kelsave", {"p.bas", "P_2"}).err, "");
  ASSERT_EQ(work.read("P_2"), program.bytes);

  const auto listed = work.run("kellist", {"P_2"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, program.listing);
  EXPECT_EQ(listed.err, escape_warnings);
  work.write("again.bas", listed.out);
  EXPECT_EQ(work.run("kelsave", {"again.bas", "AGAIN_2"}).status, 0);
  EXPECT_EQ(work.read("AGAIN_2"), program.bytes);
}

// Two programs, so that a listing of the wrong one shows; the image is only
// read.
TEST(Kellist, ListsAProgramStraightFromAFloppyImage) {
  Workdir work;
  const Program program = program_of_rows();
  work.write("a.bas", program.text);
  work.write("b.bas", "10 PRINT \"B\"\n20 GOTO 10\n");
  work.run("kelblank", {"disk.img"});
  work.run("kelsave", {"a.bas", "A_2"});
  work.run("kelsave", {"b.bas", "B_2"});
  work.write("DATA_3", "10 X\n");
  work.write("WIDE_2", "\x04\x0A\x00\x0D\x01");
  ASSERT_EQ(work.run("kelput", {"disk.img", "A_2", "B_2", "DATA_3"}).status, 0);
  ASSERT_EQ(work.run("kelput", {"-t", "10", "disk.img", "WIDE_2"}).status, 0);
  const std::string image = work.read("disk.img");

  const auto b = work.run("kellist", {"disk.img", "B"});
  EXPECT_EQ(b.out, "10 PRINT \"B\"\n20 GOTO 10\n");
  const auto a = work.run("kellist", {"disk.img", "A"});
  EXPECT_EQ(a.out, program.listing);
  work.write("listed.bas", a.out);
  work.run("kelsave", {"listed.bas", "LISTED_2"});
  EXPECT_EQ(work.read("LISTED_2"), program.bytes);
  EXPECT_EQ(work.read("disk.img"), image);

  const struct {
    Args args;
    std::string err;
  } refusals[] = {
      {{"disk.img", "C"}, "kellist: no file C on disk.img\n"},
      {{"disk.img", "DATA"},
       "kellist: DATA on disk.img is of type 3, not a BASIC program (type 2)\n"},
      {{"disk.img", "WIDE"},
       "kellist: WIDE on disk.img is of type 10, not a BASIC program (type 2)\n"},
  };
  for (const auto& refusal : refusals) {
    const auto result = work.run("kellist", refusal.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refusal.err);
  }
}

TEST(Kellist, ADamagedProgramIsListedUpToTheDamage) {
  const struct {
    std::string hex;
    std::string out;
    std::string err;  // after "kellist: P_2: "
  } rows[] = {
      {"04 0A 00 0D 01", "10\n", ""},
      {"04 0D 01 0D 01 FF 00 03", "269\n", ""},
      {"", "", "damaged at byte 0: no end mark"},
      {"00", "", "damaged at byte 0: a length byte of 0, below 4"},
      {"06 0A 00 20 58 0D 03 14 00 0D 01", "10 X\n",
       "damaged at byte 6: a length byte of 3, below 4"},
      {"06 0A 00 20 58 0D 06 14 00 20 59 0D", "10 X\n20 Y\n", "damaged at byte 12: no end mark"},
      {"06 0A 00 20 58 0D 07 14 00 20 59 0D",
       "10 X\n", "damaged at byte 6: a record of 7 bytes, past the end of the data (12 bytes)"},
      {"06 0A 00 20 58 0D 06 14 00 20 59 0A 01", "10 X\n",
       "damaged at byte 6: the record of line 20 does not end in CR"},
      {"04 14 00 0D 04 0A 00 0D 01", "20\n10\n", "line 10 after line 20, out of order"},
      {"06 0A 00 20 3B 0D 01", "10 ;\n", "line 10: the listing crunches to other bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    Workdir work;
    work.write("P_2", bytes_of(row.hex));
    const auto result = work.run("kellist", {"P_2"});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err.empty() ? "" : "kellist: P_2: " + row.err + "\n");
    EXPECT_EQ(result.status, row.err.starts_with("damaged") ? 1 : 0);
  }
}

// Every refusal leaves OUT as it was and no file beside it.
TEST(Kelsave, RefusesAllOrNothing) {
  const std::string longest_number = std::string(4092, '0') + "10 X";
  const struct {
    std::string text;
    int status;
    std::string err;
  } rows[] = {
      {"10 X\n20 Y\nZ\n", 1, "kelsave: p.bas:3: no line number\n"},
      {"10 X\r\n\r\n30 GOTO 99999\n", 1,
       "kelsave: p.bas:3: a line number above 65535 after GOTO or the like (OUT OF BOUNDS "
       "ERROR)\n"},
      {"10 X\n" + longest_number + "\n", 0, ""},
      {"10 X\n0" + longest_number + "\n", 1,
       "kelsave: p.bas:2: a line of more than 4096 characters\n"},
      {"10 X\x1B[2J\n", 1, "kelsave: p.bas:1: a control character (0x1B)\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    Workdir work;
    work.write("p.bas", row.text);
    work.write("P_2", "old");
    const auto result = work.run("kelsave", {"p.bas", "P_2"});
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(work.names(), (Args{"P_2", "p.bas"}));
    EXPECT_EQ(work.read("P_2") == "old", row.status != 0);
  }
}

TEST(Kelsave, FilesThatCantBeOpenedOrWrittenEndWithStatus2) {
  Workdir work;
  work.write("p.bas", "10 PRINT\n");
  std::filesystem::create_directory(work.path("d"));
  const struct {
    std::string tool;
    Args args;
    std::string err;
  } rows[] = {
      {"kelsave", {"none.bas", "P_2"}, "kelsave: can't open none.bas: No such file or directory\n"},
      {"kelsave", {"d", "P_2"}, "kelsave: can't open d: Is a directory\n"},
      {"kelsave", {"p.bas", "d"}, "kelsave: can't write d: it is not a regular file\n"},
      {"kelsave", {"p.bas", "no/P_2"}, "kelsave: can't write no/P_2: No such file or directory\n"},
      {"kellist", {"d"}, "kellist: can't open d: Is a directory\n"},
      {"kellist", {"none.img", "P"}, "kellist: can't open none.img: No such file or directory\n"},
  };
  for (const auto& row : rows) {
    const auto result = work.run(row.tool, row.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, row.err);
  }
  // Room for the message on standard error, none for the program.
  std::string long_program;
  for (int n = 1; n <= 40; ++n)
    long_program += std::to_string(n) + " REM" + std::string(60, 'X') + "\n";
  work.write("p.bas", long_program);
  kel_test::RunOptions full_disk;
  full_disk.file_size_limit = 1024;
  const auto full = work.run_with("kelsave", {"p.bas", "P_2"}, full_disk);
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "kelsave: can't write P_2: File too large\n");
  EXPECT_EQ(work.names(), (Args{"d", "p.bas"}));
  EXPECT_EQ(work.run("kelsave", {"p.bas"}).err, "usage: kelsave TEXT OUT\n");
}

}  // namespace
