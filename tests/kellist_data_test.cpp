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
#include "tests/support/workdir.h"

namespace {

using kel_test::bytes_of;
using Args = std::vector<std::string>;

struct Saved {
  std::string bytes;  // the file, up to and including the end mark
  std::string said;   // warnings, or the refusal
};

Saved save(const std::string& text, unsigned digits, basic::TextForm form) {
  static basic::DataBuilder builder;
  static basic::DataSaver saver;
  builder = basic::DataBuilder();
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  char* said = nullptr;
  std::size_t said_size = 0;
  std::FILE* err = open_memstream(&said, &said_size);
  basic::SaveRefusal refusal;
  const basic::SaveEnd end = saver.save(in, {digits, form, 0}, builder, "kelsave", "t", err,
                                        refusal);
  std::fclose(in);
  std::fclose(err);
  Saved saved;
  saved.said.assign(said, said_size);
  std::free(said);
  if (end != basic::SaveEnd::saved) {
    saved.said += refusal.reason.data();
    return saved;
  }
  const auto file = builder.file(0);
  const std::string all(file.begin(), file.end());
  saved.bytes = all.substr(0, builder.at());
  return saved;
}

std::string list(const std::string& bytes, unsigned digits, basic::TextForm form) {
  char* out = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&out, &size);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  basic::list_data({data, bytes.size()}, {digits, form, 1, 0}, "kellist", "t", stream, stderr);
  std::fclose(stream);
  std::string text(out, size);
  std::free(out);
  return text;
}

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
    EXPECT_EQ(saved.said.empty(), !row.rounded) << saved.said;
    EXPECT_EQ(list(bytes, row.digits, basic::TextForm::csv), row.csv + "\n");
    EXPECT_EQ(list(bytes, row.digits, basic::TextForm::json), row.json + "\n");
    EXPECT_EQ(save(row.csv, row.digits, basic::TextForm::csv).bytes, bytes);
    EXPECT_EQ(save(row.json, row.digits, basic::TextForm::json).bytes, bytes);
  }
}

// Bytes up to a whole number of 512-byte blocks, with spaces, as kelsave -d
// leaves a file.
std::string in_blocks(std::string bytes) {
  bytes.resize((bytes.size() + 511) / 512 * 512, ' ');
  return bytes;
}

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
      if (row.rounded)
        warnings += "kelsave: d.csv:" + std::to_string(line) + ": " + row.typed +
                    " rounded to " + p + " digits\n";
    }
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
    result = work.run("kellist", {"-p", p, "disk.img", "D"});
    EXPECT_EQ(result.out, csv);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    result = work.run("kellist", {"-d", "-j", "-p", p, "D_3"});
    EXPECT_EQ(result.out, json);
    work.write("back.csv", csv);
    work.write("back.json", json);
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
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 9);
  EXPECT_EQ(result.err, "kellist: R_3: the last record holds 4 items, not 7\n");

  const std::string slots = "0,\"ADA\",1\n1,\"BO\"\n3,-7.5,\"\"\n4,\"" + std::string(26, 'Z') +
                            "\"\n";
  work.write("s.csv", slots);
  result = work.run("kelsave", {"-d", "-s", "32", "-l", "600", "s.csv", "S_3"});
  EXPECT_EQ(result.err, "");
  std::string bytes(1024, ' ');
  bytes.replace(0, 11, bytes_of("03 03 41 44 41 10 00 00 00 41 01"));
  bytes.replace(32, 5, bytes_of("03 02 42 4F 01"));
  bytes.replace(96, 8, bytes_of("75 00 00 00 C1 03 00 01"));
  bytes.replace(128, 29, bytes_of("03 1A") + std::string(26, 'Z') + '\x01');
  EXPECT_EQ(work.read("S_3"), bytes);
  result = work.run("kellist", {"-d", "-s", "32", "S_3"});
  EXPECT_EQ(result.out, "0,\"ADA\",1\n1,\"BO\"\n3,-7.5,\"\"\n4,\"" + std::string(26, 'Z') +
                            "\"\n");
  EXPECT_EQ(result.status, 0);
  result = work.run("kellist", {"-d", "-j", "-s", "32", "S_3"});
  EXPECT_EQ(result.out.substr(0, 33), "[0,\"ADA\",1]\n[1,\"BO\"]\n[3,-7.5,\"\"]\n");
  // Read as a sequential file, the first slot's end mark ends it.
  result = work.run("kellist", {"-d", "S_3"});
  EXPECT_EQ(result.out, "\"ADA\"\n1\n");
  EXPECT_EQ(result.err, "kellist: S_3: 1013 bytes after the end mark hold other data; a "
                        "random-access file is listed with -s\n");
}

TEST(KellistData, ADamagedFileIsListedUpToTheDamage) {
  const struct {
    Args options;
    std::string hex, out;
    std::string err;  // after "kellist: F: "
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
      // The tail: one repeated byte is fill, anything else a note.
      {{}, "10 00 00 00 41 01 00 00 00", "1\n", ""},
      {{}, "10 00 00 00 41 01 00 20", "1\n",
       "2 bytes after the end mark hold other data; a random-access file is listed with -s"},
      // A slot damaged: the others are listed all the same.
      {{"-s", "4"}, "03 01 41 01 03 01 41 0E 20 20 20 20 03 00 01 20", "0,\"A\"\n1,\"A\"\n3,\"\"\n",
       "damaged at byte 7: a byte of 0x0E, which starts no item"},
      {{"-s", "4"}, "03 01 41 01 10 00 00 00", "0,\"A\"\n",
       "damaged at byte 4: a number of 5 bytes, past the end of the slot (4 bytes)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    kel_test::Workdir work;
    work.write("F", bytes_of(row.hex));
    Args args = {"-d"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("F");
    const auto result = work.run("kellist", args);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err.empty() ? "" : "kellist: F: " + row.err + "\n");
    EXPECT_EQ(result.status, row.err.starts_with("damaged") ? 1 : 0);
  }
}

constexpr const char* usage = "usage: kelsave [-d] [-p D] [-j] [-s BYTES] [-l LENGTH] TEXT OUT";

// Every refusal leaves OUT as it was; the limits in pairs, the last text
// that is taken before the first refused.
TEST(KelsaveData, RefusesAllOrNothing) {
  const auto a = [](std::size_t n) { return "\"" + std::string(n, 'A') + "\""; };
  std::string largest;  // 358,400 bytes with the end mark
  for (int n = 0; n < 5; ++n) largest += a(65'535) + "\n";
  const struct {
    std::string text;
    std::string err;  // after "kelsave: ", where OUT is not written
    Args options = {};
    std::string warning = "";
  } rows[] = {
      {"\"A", "t:1: a string without its closing quote"},
      {"1\n\n2,,3", "t:3: an empty item: a number, a string or a raw item is wanted"},
      {"1;2", "t:1: an item that is no number, string or raw item"},
      {"\"A\" 1", "t:1: a , or the line's end expected after an item"},
      {"1E", "t:1: an item that is no number, string or raw item"},
      {"#10000000", "t:1: a raw number of 4 bytes, not 5"},
      {"#1000000041", ""},
      {"#1000000000000041", "t:1: a raw number of 8 bytes, not 5"},
      {"#1000000000000041", "", {"-p", "14"}},
      {"#0302414", "t:1: a raw item with an odd number of hex digits"},
      {"#030241", "t:1: a raw string whose bytes are not as long as its length says"},
      {"#03024142", ""},
      {"#", "t:1: a raw item without its hex bytes"},
      {"#0D0A", "", {}, "t:1: a raw item whose first byte 0x0D starts no item"},
      {a(65'535), ""},
      {a(65'536), "t:1: a string of more than 65535 bytes"},
      {largest + a(30'706), ""},
      {largest + a(30'707), "t:6: the data would be larger than 358400 bytes"},
      {"[1,]", "t:1: an empty item: a number, a string or a raw item is wanted", {"-j"}},
      {"1", "t:1: a line that is no JSON array", {"-j"}},
      {"[\"\\u00FF\xC3\xBF\"] ", "", {"-j"}},
      {"[\"\\u0100\"]", "t:1: a character above U+00FF", {"-j"}},
      {"[\"\xC4\x80\"]", "t:1: a character above U+00FF, or a byte that is no UTF-8", {"-j"}},
      {"[{\"rew\":\"10\"}]", "t:1: an object other than {\"raw\":\"HEX\"}", {"-j"}},
      {"[1] 2", "t:1: more after the record's closing ]", {"-j"}},
      {"11199,1", "", {"-s", "32"}},
      {"11200,1", "t:1: slot 11200 lies past the largest file (358400 bytes)", {"-s", "32"}},
      {"1,2\n1,3", "t:2: slot 1 given a second time", {"-s", "32"}},
      {"A,1", "t:1: a record that starts with no slot number", {"-s", "32"}},
      {"0," + a(29), "", {"-s", "32"}},
      {"0," + a(30), "t:1: the record takes 33 bytes with its end mark, more than a slot's 32",
       {"-s", "32"}},
      {"1", "", {"-l", "358400"}},
      {"1", "-l takes a length from 0 to 358400 bytes\n" + std::string(usage), {"-l", "358401"}},
      {"1", "-p takes 8, 10, 12 or 14\n" + std::string(usage), {"-p", "9"}},
      {"1", "-s takes a slot size from 1 to 358400 bytes\n" + std::string(usage), {"-s", "0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err.substr(0, 60));
    kel_test::Workdir work;
    work.write("t", row.text);
    work.write("T_3", "old");
    Args args = {"-d"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"t", "T_3"});
    const auto result = work.run("kelsave", args);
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
  for (const char* out : {"t", "link"}) {
    const auto result = work.run("kelsave", {"-d", "t", out});
    EXPECT_EQ(result.err, std::string("kelsave: can't write ") + out + ": it is t itself\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(work.read("t"), "1\n");
  }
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
  kel_test::Workdir work;
  work.write("F", bytes_of("10 00 00 00 41 01"));
  work.write("G", bytes_of("10 00 00 00 00 00 00 41 01"));
  work.write("P_2", bytes_of("06 0A 00 20 58 0D 01"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.err);
    const auto result = work.run("kellist", row.args);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.out.empty() ? 1 : 0);
    EXPECT_EQ(result.out, row.out);
  }
}

}  // namespace
