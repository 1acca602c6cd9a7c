// BASIC data files: each rule's row saved and listed by the module, in CSV
// and JSON; end to end, the rows of each precision through kelsave -d, a
// floppy image and kellist, and back; records, slots, damage and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/data_text.h"
#include "tests/support/basic_rows.h"
#include "tests/support/data_rows.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::bytes_of;
using Args = std::vector<std::string>;

// The result of save(). bytes stays empty when the text is refused, and said then ends with the
// refusal reason.
struct Saved {
  std::string bytes;  // the file, up to and including the end mark
  std::string said;   // warnings, or the refusal
};

// Drives basic::DataSaver in process. The text is read from a memory stream, warnings are gathered
// into a memory stream, and on success the builder's first file is cut to builder.at() bytes.
// Passing a nonzero separator forces it; 0 leaves the choice to the saver.
Saved save(const std::string& text, unsigned digits, basic::TextForm form, char separator = 0) {
  static basic::DataBuilder builder;
  static basic::DataSaver saver;
  // The builder is static, so it is reset on each call; otherwise data from an earlier call could
  // stay in it.
  builder = basic::DataBuilder();
  // fmemopen takes a char*, which is why the const_cast is there. In "rb" mode the buffer is only
  // read.
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  char* said = nullptr;
  std::size_t said_size = 0;
  std::FILE* err = open_memstream(&said, &said_size);
  basic::SaveRefusal refusal;
  const basic::SaveEnd end = saver.save(in, {digits, form, 0, separator}, builder, "kelsave", "t",
                                        err, refusal);
  std::fclose(in);
  // open_memstream updates said and said_size only on fflush or fclose, so err must be closed
  // before said is read.
  std::fclose(err);
  Saved saved;
  saved.said.assign(said, said_size);
  std::free(said);
  if (end != basic::SaveEnd::saved) {
    // A refused save returns here with bytes left empty, so a test that compares bytes fails as
    // well as one that compares said.
    saved.said += refusal.reason.data();
    return saved;
  }
  const auto file = builder.file(0);
  const std::string all(file.begin(), file.end());
  // Bytes of the builder's file past at() are not part of the saved data and are dropped.
  saved.bytes = all.substr(0, builder.at());
  return saved;
}

// Lists the bytes with basic::list_data and returns what it writes. Its error stream is the real
// stderr, so complaints are not captured here.
std::string list(const std::string& bytes, unsigned digits, basic::TextForm form) {
  char* out = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&out, &size);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  basic::list_data({data, bytes.size()}, {digits, form, 1, 0}, "kellist", "t", stream, stderr);
  // As in save, the stream is closed before out and size are read.
  std::fclose(stream);
  std::string text(out, size);
  std::free(out);
  return text;
}

// For each shared row, the typed text saved as CSV must give the stored bytes plus the 0x01 end
// mark. Listing those bytes must give the row's CSV and JSON, and saving each listing back must
// give the same bytes again. A row with no stored bytes is a refusal, and its csv field holds the
// expected message.
TEST(DataModule, EachRowSavesAndListsAsTheInterpreterWritesIt) {
  for (const auto& row : kel_test::data_rows()) {
    SCOPED_TRACE(row.typed.substr(0, 40));
    const Saved saved = save(row.typed + "\n", row.digits, basic::TextForm::csv);
    if (row.stored.empty()) {
      EXPECT_EQ(saved.said, row.csv);
      continue;
    }
    const std::string bytes = bytes_of(row.stored) + '\x01';
    EXPECT_EQ(saved.bytes, bytes);
    // A message appears exactly when the row is marked as warned.
    EXPECT_EQ(saved.said.empty(), row.warned == kel_test::Warned::no) << saved.said;
    EXPECT_EQ(list(bytes, row.digits, basic::TextForm::csv), row.csv + "\n");
    EXPECT_EQ(list(bytes, row.digits, basic::TextForm::json), row.json + "\n");
    EXPECT_EQ(save(row.csv, row.digits, basic::TextForm::csv).bytes, bytes);
    EXPECT_EQ(save(row.json, row.digits, basic::TextForm::json).bytes, bytes);
  }
}

// What spreadsheets and Python's csv module write: strings unquoted where
// they can, empty cells, ragged rows, a byte-order mark, CR LF, cells of
// several lines, ';' or TAB where the first line has no ','.
TEST(KelsaveData, ReadsCsvAsSpreadsheetsWriteIt) {
  // one and two are the saved bytes of the cells 1 and 2, and empty those of an empty cell, as the
  // rows below pair them.
  const std::string one = "10 00 00 00 41 ";
  const std::string two = "20 00 00 00 41 ";
  const std::string empty = "03 00 ";
  const struct {
    std::string text;
    std::string hex;  // with the end mark
    // 0 lets kelsave choose the separator. A set value forces it, so "A;B" with ',' stays one
    // string.
    char separator = 0;
  } rows[] = {
      {"ANN,13,3\n", "03 03 41 4E 4E 13 00 00 00 42 30 00 00 00 41 01"},
      {"\xEF\xBB\xBF\"A\"\r\n", "03 01 41 01"},
      {"\xEF\xBB\xBF" "A;1", "03 01 41 " + one + "01"},
      {"1,,2", one + empty + two + "01"},
      {",1", empty + one + "01"},
      {"1,\"\"", one + empty + "01"},
      {"1,\n2,,\r\n,,\n", one + two + "01"},
      {"A;B\n1;;2", "03 01 41 03 01 42 " + one + empty + two + "01"},
      {"A\t B \n\t1", "03 01 41 03 01 42 " + empty + one + "01"},
      {"\"a;b\",x;2", "03 03 61 3B 62 03 03 78 3B 32 01"},
      {"\"x,y\";1", "03 03 78 2C 79 " + one + "01"},
      {"\n \n1\tx;3\n", one + "03 03 78 3B 33 01"},
      {"\"L1\r\nL2\",1\n2", "03 06 4C 31 0D 0A 4C 32 " + one + two + "01"},
      {"A;B", "03 03 41 3B 42 01", ','},
      {"A,B", "03 03 41 2C 42 01", ';'},
      {"A,B\t1", "03 03 41 2C 42 " + one + "01", '\t'},
      {"  hello world  ,x y", "03 0B 68 65 6C 6C 6F 20 77 6F 72 6C 64 03 03 78 20 79 01"},
      {"{41}{7b}C,-,+,.,E5", "03 06 41 7B 37 62 7D 43 03 01 2D 03 01 2B 03 01 2E 03 02 45 35 01"},
      {"M\xC3\xBCller", "03 07 4D C3 BC 6C 6C 65 72 01"},
  };
  // Every row must save with no message at all and give exactly its hex, end mark included.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Saved saved = save(row.text, 8, basic::TextForm::csv, row.separator);
    EXPECT_EQ(saved.said, "");
    EXPECT_EQ(saved.bytes, bytes_of(row.hex));
  }
}

// Bytes up to a whole number of 512-byte blocks, with spaces, as kelsave -d
// leaves a file.
std::string in_blocks(std::string bytes) {
  // Rounds up to the next multiple of 512 and fills with spaces. For example, 600 bytes becomes
  // (600 + 511) / 512 × 512 = 1024, while 512 stays 512 and 0 stays 0.
  bytes.resize((bytes.size() + 511) / 512 * 512, ' ');
  return bytes;
}

// For each precision, every row of it is typed into one CRLF file and saved with kelsave -d -p.
// The test then checks the padded bytes and the warnings, puts the file on a blank image, lists it
// by name as CSV and from the host file as JSON, and saves both listings back to the same bytes.
TEST(KellistData, TheRowsOfEachPrecisionGoThroughAnImageAndBack) {
  for (const unsigned digits : {8u, 10u, 12u, 14u}) {
    SCOPED_TRACE(digits);
    const std::string p = std::to_string(digits);
    std::string typed, bytes, csv, json, warnings;
    int line = 0;
    for (const auto& row : kel_test::data_rows_of(digits)) {
      typed += row.typed + "\r\n";
      bytes += bytes_of(row.stored);
      csv += row.csv + "\n";
      json += row.json + "\n";
      ++line;
      // Warnings name the 1-based line of the typed file, and the lines are counted in the order
      // the rows are typed.
      const std::string at = "kelsave: d.csv:" + std::to_string(line) + ": " + row.typed;
      if (row.warned == kel_test::Warned::rounded)
        warnings += at + " rounded to " + p + " digits\n";
      if (row.warned == kel_test::Warned::kept_as_zero)
        warnings += at + " is below 1E-64: kept as a zero, as the interpreter keeps it\n";
    }
    // The end mark is added before the padding, so it lands inside the data and the spaces follow
    // it.
    bytes = in_blocks(bytes + '\x01');
    kel_test::Workdir work;
    work.write("d.csv", typed);
    auto result = work.run("kelsave", {"-d", "-p", p, "d.csv", "D_3"});
    EXPECT_EQ(result.err, warnings);
    EXPECT_EQ(work.read("D_3"), bytes);
    // Beside a program and a file of another precision, so that the wrong
    // one shows.
    work.write("P_2", bytes_of("06 0A 00 20 58 0D 01"));
    work.write("E_3", in_blocks(bytes_of("10 00 00 00 00 00 00 00 41 01")));
    work.run("kelblank", {"disk.img"});
    work.run("kelput", {"disk.img", "P_2", "D_3", "E_3"});
    // On the image the file is named D. kelput stores NAME_3 as NAME, as the later "Put SCORES_3
    // as SCORES" shows.
    result = work.run("kellist", {"-p", p, "disk.img", "D"});
    EXPECT_EQ(result.out, csv);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    result = work.run("kellist", {"-d", "-j", "-p", p, "D_3"});
    EXPECT_EQ(result.out, json);
    work.write("back.csv", csv);
    work.write("back.json", json);
    // The options come in a different order here, -p before -d, and must give the same bytes.
    work.run("kelsave", {"-p", p, "-d", "back.csv", "C_3"});
    work.run("kelsave", {"-d", "-j", "-p", p, "back.json", "J_3"});
    EXPECT_EQ(work.read("C_3"), bytes);
    EXPECT_EQ(work.read("J_3"), bytes);
  }
}

// 20 records of a name, an amount and a count, listed three items a line;
// and a file of 32-byte slots where slots 2 and 5 were never written.
TEST(KellistData, RecordsAndSlots) {
  kel_test::Workdir work;
  std::string typed, listed;
  for (int n = 1; n <= 20; ++n) {
    // Record n is "NAME n",n.25,100-n. The listing with -r 3 must reproduce the typed text
    // exactly.
    const std::string record = "\"NAME " + std::to_string(n) + "\"," + std::to_string(n) +
                               ".25," + std::to_string(100 - n);
    typed += record + "\n";
    listed += record + "\n";
  }
  work.write("r.csv", typed);
  work.run("kelsave", {"-d", "r.csv", "R_3"});
  EXPECT_EQ(work.read("R_3").substr(0, 20), bytes_of("03 06 4E 41 4D 45 20 31 12 50 00 00 41 "
                                                     "99 00 00 00 42 03 06"));
  auto result = work.run("kellist", {"-d", "-r", "3", "R_3"});
  EXPECT_EQ(result.out, listed);
  EXPECT_EQ(result.err, "");
  // Four a line leave a last record of fewer.
  result = work.run("kellist", {"-d", "-r", "7", "R_3"});
  // 20 records of 3 items make 60 items. At 7 a line that is 8 full lines of 56 items and a last
  // line of 4, so 9 newlines and a warning naming 4.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 9);
  EXPECT_EQ(result.err, "kellist: R_3: the last record holds 4 items, not 7\n");

  // Slot 5 filled to its last byte, without an end mark; 6 and 7 empty
  // records, the one typed as a spreadsheet pads it.
  const std::string z26 = std::string(26, 'Z');
  const std::string y30 = std::string(30, 'Y');
  const std::string slots = "0,\"ADA\",1\n1,\"BO\"\n3,-7.5,\"\"\n4,\"" + z26 + "\"\n5,\"" + y30 +
                            "\"\n6\n7,,\n";
  work.write("s.csv", slots);
  result = work.run("kelsave", {"-d", "-s", "32", "-l", "600", "s.csv", "S_3"});
  EXPECT_EQ(result.err, "");
  std::string bytes(1024, ' ');
  bytes.replace(0, 11, bytes_of("03 03 41 44 41 10 00 00 00 41 01"));
  bytes.replace(32, 5, bytes_of("03 02 42 4F 01"));
  bytes.replace(96, 8, bytes_of("75 00 00 00 C1 03 00 01"));
  bytes.replace(128, 29, bytes_of("03 1A") + z26 + '\x01');
  bytes.replace(160, 32, bytes_of("03 1E") + y30);
  bytes[192] = '\x01';
  bytes[224] = '\x01';
  EXPECT_EQ(work.read("S_3"), bytes);
  result = work.run("kellist", {"-d", "-s", "32", "S_3"});
  // "7,," comes back as "7", because trailing empty cells are not kept, while the quoted empty
  // string in slot 3 is kept. Saving this listing back must still give identical bytes.
  EXPECT_EQ(result.out, "0,\"ADA\",1\n1,\"BO\"\n3,-7.5,\"\"\n4,\"" + z26 + "\"\n5,\"" + y30 +
                            "\"\n6\n7\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  work.write("back.csv", result.out);
  work.run("kelsave", {"-d", "-s", "32", "-l", "600", "back.csv", "B_3"});
  EXPECT_EQ(work.read("B_3"), bytes);
  result = work.run("kellist", {"-d", "-j", "-s", "32", "S_3"});
  // The first 33 characters are the JSON lines of slots 0, 1 and 3. Slot 2, never written, gives
  // no line.
  EXPECT_EQ(result.out.substr(0, 33), "[0,\"ADA\",1]\n[1,\"BO\"]\n[3,-7.5,\"\"]\n");
  // Read as a sequential file, the first slot's end mark ends it; saved
  // back, such a listing would lose the other slots.
  result = work.run("kellist", {"S_3"});
  // Slot 0's end mark sits at byte 10, so 1024 − 11 = 1013 bytes follow it. Because they are not
  // all one fill byte, the status is 1.
  EXPECT_EQ(result.out, "\"ADA\"\n1\n");
  EXPECT_EQ(result.err, "kellist: S_3: 1013 bytes after the end mark hold other data; a "
                        "random-access file is listed with -s\n");
  EXPECT_EQ(result.status, 1);
}

TEST(KellistData, ADamagedFileIsListedUpToTheDamage) {
  const struct {
    Args options;
    std::string hex, out;
    std::string err;  // after "kellist: F: "
    int status = 1;
  } rows[] = {
      {{}, "10 00 00 00 41 05 01", "1\n", "damaged at byte 5: a byte of 0x05, which starts no item"},
      {{}, "10 00 00 00 41 00 01", "1\n", "damaged at byte 5: a byte of 0x00, which starts no item"},
      {{}, "03 01 41 10 00 00 00", "\"A\"\n",
       "damaged at byte 3: a number of 5 bytes, past the end of the data (7 bytes)"},
      {{}, "03 02 41", "", "damaged at byte 0: a string of 4 bytes, past the end of the data (3 bytes)"},
      {{}, "03 01 41 02 01", "\"A\"\n",
       "damaged at byte 3: a string of 3 bytes, past the end of the data (5 bytes)"},
      {{}, "03 01 41 10 00 00 00 41", "\"A\"\n1\n", "damaged at byte 8: no end mark"},
      {{"-r", "2"}, "03 01 41 03 01 42 03 01 43 07", "\"A\",\"B\"\n\"C\"\n",
       "damaged at byte 9: a byte of 0x07, which starts no item"},
      // The tail: one repeated byte is fill; anything else would be lost by
      // a text of the records, so the status says so.
      {{}, "10 00 00 00 41 01 00 00 00", "1\n", "", 0},
      {{}, "10 00 00 00 41 01 00 20", "1\n",
       "2 bytes after the end mark hold other data; a random-access file is listed with -s"},
      // Never written: no records, whatever the one byte.
      {{}, "20 20 20 20 20 20 20 20 20 20", "",
       "no records: all 10 bytes are 0x20, as in a file never written", 0},
      {{}, "00 00", "", "no records: all 2 bytes are 0x00, as in a file never written", 0},
      {{}, "", "", "no records: the file is empty", 0},
      {{"-s", "2"}, "E5 E5 E5", "", "no records: all 3 bytes are 0xE5, as in a file never written",
       0},
      {{}, "01 01 01", "", "", 0},
      // A slot damaged: the others are listed all the same.
      {{"-s", "4"}, "03 01 41 01 03 01 41 0E 20 20 20 20 03 00 01 20", "0,\"A\"\n1,\"A\"\n3,\"\"\n",
       "damaged at byte 7: a byte of 0x0E, which starts no item"},
      {{"-s", "4"}, "03 01 41 01 10 00 00 00", "0,\"A\"\n",
       "damaged at byte 4: a number of 5 bytes, past the end of the slot (4 bytes)"},
      // A record that fills its slot needs no end mark; one a byte short of
      // it, an item cut by the slot's end, is damage.
      {{"-s", "4"}, "03 02 41 42 03 01 43 01", "0,\"AB\"\n1,\"C\"\n", "", 0},
      {{"-s", "4"}, "03 01 41 20 03 01 43 01", "0,\"A\"\n1,\"C\"\n",
       "damaged at byte 3: a number of 5 bytes, past the end of the slot (4 bytes)"},
      // A written slot of no items is an empty record; slots of end marks too.
      {{"-s", "4"}, "01 20 20 20 20 20 20 20 03 01 43 01", "0\n2,\"C\"\n", "", 0},
      {{"-j", "-s", "2"}, "01 01 20 20 01 20", "[0]\n[2]\n", "", 0},
  };
  // Each row's hex is written as F and listed as a data file with -d ahead of the row's options.
  // For example, in "03 01 41 10 00 00 00" a number at byte 3 needs 5 bytes but only 4 remain, so
  // the string before it is listed and the damage is reported at byte 3.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    kel_test::Workdir work;
    work.write("F", bytes_of(row.hex));
    Args args = {"-d"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("F");
    const auto result = work.run("kellist", args);
    EXPECT_EQ(result.out, row.out);
    // An empty err in a row means nothing may appear on stderr, not even the "kellist: F: "
    // prefix.
    EXPECT_EQ(result.err, row.err.empty() ? "" : "kellist: F: " + row.err + "\n");
    EXPECT_EQ(result.status, row.status);
  }
}

// The usage line kelsave prints after an option it refuses, below the reason.
constexpr const char* usage =
    "usage: kelsave [-d] [-p D] [-j | -F SEP] [-s BYTES] [-l LENGTH] TEXT OUT";

// Every refusal leaves OUT as it was; the limits in pairs, the last text
// that is taken before the first refused.
TEST(KelsaveData, RefusesAllOrNothing) {
  // a(n) is a quoted string of n 'A's, n + 2 characters of CSV.
  const auto a = [](std::size_t n) { return "\"" + std::string(n, 'A') + "\""; };
  std::string largest;  // 358,400 bytes with the end mark
  for (int n = 0; n < 5; ++n) largest += a(65'535) + "\n";
  const struct {
    std::string text;
    std::string err;  // after "kelsave: ", where OUT is not written
    Args options = {};
    std::string warning = "";
  } rows[] = {
      {"\"A", "t:1: item 1 (\"A\"): a string without its closing quote"},
      {"1,\"A\n\nB", "t:1: item 2 (\"A{0A}{0A}B\"): a string without its closing quote"},
      {"1E", "t:1: item 1 (\"1E\"): not a number; quote it to keep it a string"},
      {"\"A\"\n-.5x", "t:2: item 1 (\"-.5x\"): not a number; quote it to keep it a string"},
      {"1;2,3", "t:1: item 1 (\"1;2\"): not a number; quote it to keep it a string"},
      {"A;B\n1;2,5", "t:2: item 2 (\"2,5\"): not a number (a decimal point is \".\"); quote it to "
                     "keep it a string"},
      {"A;B\n1;2,5,1", "t:2: item 2 (\"2,5,1\"): not a number; quote it to keep it a string"},
      {"\"A\" 1", "t:1: item 1 (\"A\"): a , or the line's end expected after it"},
      {"A\tB\n\"A\" 1", "t:2: item 1 (\"A\"): a TAB or the line's end expected after it"},
      {"1,1E63,3", "t:1: item 2 (\"1E63\"): a number of 1E+63 or more (SYNTAX ERROR)"},
      {"1,-1E-66", "t:1: item 2 (\"-1E-66\"): a number below 1E-65 other than 0 (SYNTAX ERROR)"},
      {"#10000000", "t:1: item 1 (\"#10000000\"): a raw number of 4 bytes, not 5"},
      {"#1000000041", ""},
      {"#1000000000000041", "t:1: item 1 (\"#1000000000000041\"): a raw number of 8 bytes, not 5"},
      {"#1000000000000041", "", {"-p", "14"}},
      {"#0302414", "t:1: item 1 (\"#0302414\"): a raw item with an odd number of hex digits"},
      {"#030241", "t:1: item 1 (\"#030241\"): a raw string whose bytes are not as long as its "
                  "length says"},
      {"#03024142", ""},
      {"#", "t:1: item 1 (\"#\"): a raw item without its hex bytes"},
      {"#0D0A", "", {}, "t:1: a raw item whose first byte 0x0D starts no item"},
      {a(65'535), ""},
      {a(65'536), "t:1: item 1 (\"AAAAAAAAAAAAAAAAAAAAAAAA...\"): a string of more than 65535 bytes"},
      {std::string(65'535, 'A'), ""},
      {std::string(65'536, 'A'), "t:1: item 1 (\"AAAAAAAAAAAAAAAAAAAAAAAA...\"): a string of more "
                                 "than 65535 bytes"},
      {largest + a(30'706), ""},
      {largest + a(30'707), "t:6: the data would be larger than 358400 bytes"},
      {"[1,]", "t:1: item 2 (\"\"): an empty item: a number, a string or a raw item is wanted",
       {"-j"}},
      {"[1,x]", "t:1: item 2 (\"x\"): an item that is no number, string or raw item", {"-j"}},
      {"1", "t:1: a line that is no JSON array", {"-j"}},
      {"[\"\\u00FF\xC3\xBF\"] ", "", {"-j"}},
      {"[\"A\\u0100\"]", "t:1: item 1 (\"A\"): a character above U+00FF", {"-j"}},
      {"[\"\xC4\x80\"]", "t:1: item 1 (\"\"): a character above U+00FF, or a byte that is no UTF-8",
       {"-j"}},
      {"[{\"rew\":\"10\"}]", "t:1: an object other than {\"raw\":\"HEX\"}", {"-j"}},
      {"[1] 2", "t:1: more after the record's closing ]", {"-j"}},
      {"11199,1", "", {"-s", "32"}},
      {"11200,1", "t:1: slot 11200 lies past the largest file (358400 bytes)", {"-s", "32"}},
      {"1,2\n1,3", "t:2: slot 1 given a second time", {"-s", "32"}},
      {"A,1", "t:1: a record that starts with no slot number", {"-s", "32"}},
      {",1", "t:1: a record that starts with no slot number", {"-s", "32"}},
      {"0," + a(30), "", {"-s", "32"}},
      {"0," + a(31), "t:1: the record takes 33 bytes, more than a slot's 32", {"-s", "32"}},
      {"1", "", {"-l", "358400"}},
      {"1", "-l takes a length from 0 to 358400 bytes\n" + std::string(usage), {"-l", "358401"}},
      {"1", "-p takes 8, 10, 12 or 14\n" + std::string(usage), {"-p", "9"}},
      {"1", "-s takes a slot size from 1 to 358400 bytes\n" + std::string(usage), {"-s", "0"}},
      {"1", "-F takes , or ; or tab\n" + std::string(usage), {"-F", ":"}},
      {"1", "-F is for CSV, not -j\n" + std::string(usage), {"-j", "-F", ","}},
  };
  // Each row starts from an old T_3 holding "old". A refusal must exit 1 and leave it so, while a
  // success exits 0 and rewrites it. Either way the directory holds only t and T_3 afterwards, so
  // no side file is left behind.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err.substr(0, 60));
    kel_test::Workdir work;
    work.write("t", row.text);
    work.write("T_3", "old");
    Args args = {"-d"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"t", "T_3"});
    const auto result = work.run("kelsave", args);
    // A refusal's message is expected if the row has one; otherwise the row's warning is, which
    // may be printed on a successful save.
    const std::string err = row.err.empty() ? row.warning : row.err;
    EXPECT_EQ(result.err, err.empty() ? "" : "kelsave: " + err + "\n");
    EXPECT_EQ(result.status, row.err.empty() ? 0 : 1);
    EXPECT_EQ(work.names(), (Args{"T_3", "t"}));
    EXPECT_EQ(work.read("T_3") == "old", !row.err.empty());
  }
  // OUT the very file TEXT is, under another name too.
  kel_test::Workdir work;
  work.write("t", "1\n");
  work.symlink("t", "link");
  // The output named as the text file itself, directly or through a symlink, is refused, and t
  // keeps its content.
  for (const char* out : {"t", "link"}) {
    const auto result = work.run("kelsave", {"-d", "t", out});
    EXPECT_EQ(result.err, std::string("kelsave: can't write ") + out + ": it is t itself\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(work.read("t"), "1\n");
  }
}

// The README's recipe, for a random-access file of 3 slots of 64 bytes and a
// sequential one, each of 8 blocks on a single-density disk: listed,
// saved and put back unedited, the image is as it was; edited as a
// spreadsheet writes CSV and put back, every record is there and the file
// keeps its 8 blocks.
TEST(KellistData, TheSpreadsheetRoundTripKeepsEveryRecordAndTheFilesLength) {
  kel_test::Workdir work;
  work.run("kelblank", {"-s", "GAMES"});
  work.write("slots.csv", "0,\"ANN\",13,3\n1,\"BOB\",12.5,2\n2,\"CY\",-1,0\n");
  work.write("log.csv", "\"ANN\",13,3\n\"BOB\",12.5,2\n");
  // With -l 2048 each file takes 8 blocks of 256 bytes. The image blocks are 256 bytes, as the cut
  // offsets below also assume.
  work.run("kelsave", {"-d", "-s", "64", "-l", "2048", "slots.csv", "SCORES_3"});
  work.run("kelsave", {"-d", "-l", "2048", "log.csv", "LOG_3"});
  auto result = work.run("kelput", {"GAMES", "SCORES_3", "LOG_3"});
  EXPECT_EQ(result.out, "Put SCORES_3 as SCORES, type 3, 8 blocks from block 4.\n"
                        "Put LOG_3 as LOG, type 3, 8 blocks from block 12.\n");
  // The image is kept so that the unedited round trip can be compared with it byte for byte.
  const std::string image = work.read("GAMES");

  result = work.run("kellist", {"-s", "64", "GAMES", "SCORES"});
  EXPECT_EQ(result.out, "0,\"ANN\",13,3\n1,\"BOB\",12.5,2\n2,\"CY\",-1,0\n");
  EXPECT_EQ(result.status, 0);
  work.write("scores.csv", result.out);
  result = work.run("kellist", {"-r", "3", "GAMES", "LOG"});
  EXPECT_EQ(result.out, "\"ANN\",13,3\n\"BOB\",12.5,2\n");
  EXPECT_EQ(result.status, 0);
  work.write("log.csv", result.out);
  work.run("kelsave", {"-d", "-s", "64", "-l", "2048", "scores.csv", "SCORES_3"});
  // LOG_3 is saved again without -l, so its data take 2 blocks. kelput -f keeps the file's 8
  // blocks and says so, and the whole image must still equal the kept copy.
  work.run("kelsave", {"-d", "log.csv", "LOG_3"});
  result = work.run("kelput", {"-f", "GAMES", "SCORES_3", "LOG_3"});
  EXPECT_EQ(result.out, "Put SCORES_3 as SCORES, type 3, 8 blocks from block 4.\n"
                        "Put LOG_3 as LOG, type 3, 8 blocks from block 12.\n"
                        "kelput: LOG keeps its 8 blocks (the new data take 2)\n");
  EXPECT_TRUE(work.read("GAMES") == image);

  // Without -s, the slots after the first are not silently dropped.
  result = work.run("kellist", {"-r", "3", "GAMES", "SCORES"});
  EXPECT_EQ(result.out, "\"ANN\",13,3\n");
  EXPECT_EQ(result.status, 1);

  // Spreadsheet-style text: a byte-order mark, unquoted names, CRLF, an empty last cell in slot 2,
  // and ';' with an empty middle cell in the log.
  work.write("scores.csv", "\xEF\xBB\xBF" "0,ANN,13,3\r\n1,BOB,12.5,2\r\n2,CY,-1,\r\n");
  work.write("log.csv", "ANN;13;3\r\nBOB;12.5;2\r\nDI;;7\r\n");
  work.run("kelsave", {"-d", "-s", "64", "scores.csv", "SCORES_3"});
  work.run("kelsave", {"-d", "log.csv", "LOG_3"});
  result = work.run("kelput", {"-f", "GAMES", "SCORES_3", "LOG_3"});
  EXPECT_EQ(result.out, "Put SCORES_3 as SCORES, type 3, 8 blocks from block 4.\n"
                        "kelput: SCORES keeps its 8 blocks (the new data take 2)\n"
                        "Put LOG_3 as LOG, type 3, 8 blocks from block 12.\n"
                        "kelput: LOG keeps its 8 blocks (the new data take 2)\n");
  // Slot 2's trailing empty cell is dropped, so its line ends at -1. LOG's empty middle cell lists
  // as "".
  EXPECT_EQ(work.run("kellist", {"-s", "64", "GAMES", "SCORES"}).out,
            "0,\"ANN\",13,3\n1,\"BOB\",12.5,2\n2,\"CY\",-1\n");
  EXPECT_EQ(work.run("kellist", {"-r", "3", "GAMES", "LOG"}).out,
            "\"ANN\",13,3\n\"BOB\",12.5,2\n\"DI\",\"\",7\n");
  EXPECT_EQ(work.read("GAMES").size(), image.size());
}

// An image cut 200 bytes into the data file D: what it holds is listed, and
// the cut told as kelcat tells it, not as damage.
TEST(KellistData, ADataFileOnACutImageIsListedUpToTheCut) {
  // 100 one-letter strings of 3 bytes each. A cut at 200 bytes holds 66 whole items (198 bytes),
  // so 66 are listed. Slots of 64 bytes start at 0, 64, 128, 192 and 256, so cuts at 200 and at
  // 256 both hold whole records for slots 0 to 3 only.
  std::string items, slots(512, ' '), listed, listed_slots;
  for (int k = 0; k < 100; ++k) {
    const char letter = static_cast<char>('A' + k % 26);
    items += std::string("\x03\x01") + letter;
    if (k < 66) listed += std::string("\"") + letter + "\"\n";
  }
  for (int k = 0; k < 8; ++k) {
    slots.replace(static_cast<std::size_t>(k) * 64, 4, std::string("\x03\x01") +
                                                            static_cast<char>('A' + k) + '\x01');
    if (k < 4) listed_slots += std::to_string(k) + ",\"" + static_cast<char>('A' + k) + "\"\n";
  }
  const struct {
    std::string data;
    Args options;
    std::size_t cut;  // bytes of D the image holds
    std::string out;
    std::string err;
    int status = 1;
  } rows[] = {
      {items + '\x01', {}, 200, listed, "kellist: ns.img ends inside D; only the part it holds was listed\n"},
      // The end mark is held: nothing is missing.
      {"\x03\x01Z\x01" + std::string(508, ' '), {}, 200, "\"Z\"\n", "", 0},
      {slots, {"-s", "64"}, 200, listed_slots,
       "kellist: ns.img ends inside D; only the part it holds was listed\n"},
      {slots, {"-s", "64"}, 256, listed_slots,
       "kellist: ns.img ends inside D; only the part it holds was listed\n"},
      {std::string(512, ' '), {}, 200, "",
       "kellist: ns.img ends inside D; only the part it holds was listed\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.out.substr(0, 20));
    kel_test::FloppyImage image(kel_test::single_density_length);
    image.entry(0, "D", 4, 2, 0x03).block(4, row.data);
    kel_test::Workdir work;
    // The image keeps 4 blocks of 256 bytes before D's data at block 4, plus cut bytes of D.
    work.write("ns.img", image.bytes.substr(0, 4 * 256 + row.cut));
    Args args = row.options;
    args.insert(args.end(), {"ns.img", "D"});
    const auto result = work.run("kellist", args);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
  }
}

// A host file named as keldump names a data file, NAME_3, is one to kellist
// and to kelsave, as NAME_2 is a program; CSV given to kelsave as a
// program's listing is told so.
TEST(KellistData, AHostFileNamedAsADataFileIsOne) {
  kel_test::Workdir work;
  work.write("scores.csv", "ANN,13,3\n");
  work.write("slots.csv", "1,\"B\"\n");
  auto result = work.run("kelsave", {"scores.csv", "S_3"});
  EXPECT_EQ(result.err, "");
  // Without -d, the output name S_3 alone makes kelsave save the CSV as a data file, padded to
  // whole blocks.
  EXPECT_EQ(work.read("S_3"), in_blocks(bytes_of("03 03 41 4E 4E 13 00 00 00 42 30 00 00 00 41 01")));
  result = work.run("kellist", {"-r", "3", "S_3"});
  EXPECT_EQ(result.out, "\"ANN\",13,3\n");
  EXPECT_EQ(result.status, 0);
  result = work.run("kelsave", {"-s", "4", "slots.csv", "T_3"});
  // With -s 4, slot 0 is never written and stays spaces, and slot 1 starts at byte 4.
  EXPECT_EQ(work.read("T_3").substr(0, 8), bytes_of("20 20 20 20 03 01 42 01"));
  result = work.run("kellist", {"-j", "-s", "4", "T_3"});
  EXPECT_EQ(result.out, "[1,\"B\"]\n");

  // An output named without _3 is taken as a program, so the data CSV is refused with a pointer to
  // -d.
  result = work.run("kelsave", {"scores.csv", "S"});
  EXPECT_EQ(result.err, "kelsave: scores.csv:1: no line number; a data file's CSV is saved with -d\n");
  EXPECT_EQ(result.status, 1);
  // An output named _2 is a program, so the data-file options are refused before anything is read.
  result = work.run("kelsave", {"-s", "4", "slots.csv", "S_2"});
  EXPECT_EQ(result.err, "kelsave: -p, -j, -F, -s and -l go with -d\n" + std::string(usage) + "\n");
  // Neither refused output was created; only the two data files and the two texts are there.
  EXPECT_EQ(work.names(), (Args{"S_3", "T_3", "scores.csv", "slots.csv"}));
}

TEST(KellistData, OptionsOutOfRangeOrAtOddsAreRefused) {
  const std::string usage =
      "usage: kellist [-d] [-p D] [-j] [-r N | -s BYTES] [-b REPORT] FILE | IMAGE NAME\n";
  const struct {
    Args args;
    std::string err;  // empty where the file is listed
    std::string out = "";
  } rows[] = {
      {{"-d", "-p", "14", "G"}, "", "1\n"},
      {{"-d", "-p", "16", "G"}, "kellist: -p takes 8, 10, 12 or 14\n" + usage},
      {{"-d", "-r", "65535", "F"}, "kellist: F: the last record holds 1 item, not 65535\n", "1\n"},
      {{"-d", "-r", "65536", "F"}, "kellist: -r takes a number of items from 1 to 65535\n" + usage},
      {{"-d", "-r", "0", "F"}, "kellist: -r takes a number of items from 1 to 65535\n" + usage},
      {{"-d", "-s", "358400", "F"}, "", "0,1\n"},
      {{"-d", "-s", "358401", "F"}, "kellist: -s takes a slot size from 1 to 358400 bytes\n" + usage},
      {{"-d", "-r", "2", "-s", "32", "F"}, "kellist: -r and -s can't be given together\n" + usage},
      {{"-j", "P_2"}, "kellist: P_2 is a BASIC program: -p, -j, -r and -s are for data files\n"},
      {{"-d", "F", "x", "y"}, "kellist: unexpected operand \"y\"\n" + usage},
  };
  // F holds one number. G holds a longer one, listed only with -p 14. P_2 is named as a program.
  kel_test::Workdir work;
  work.write("F", bytes_of("10 00 00 00 41 01"));
  work.write("G", bytes_of("10 00 00 00 00 00 00 41 01"));
  work.write("P_2", bytes_of("06 0A 00 20 58 0D 01"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    const auto result = work.run("kellist", row.args);
    EXPECT_EQ(result.err, row.err);
    // Each row expects either a listing with status 0 or a refusal with no output and status 1.
    EXPECT_EQ(result.status, row.out.empty() ? 1 : 0);
    EXPECT_EQ(result.out, row.out);
  }
}

}  // namespace
