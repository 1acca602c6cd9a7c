// The manual pages' examples are what the programs print. Every example block
// that starts with a shell prompt ("$ ") is run, command by command, in a
// fresh directory that holds the images the pages speak of; what it prints,
// standard error included, must be the block's other lines. Output is
// compared as a terminal shows it and a page can hold it: tabs expanded to
// every eighth column, trailing spaces dropped. A line "..." stands for any
// number of lines, and a line that ends in a backslash goes on in the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;
using Lines = std::vector<std::string>;

struct Example {
  std::string page;
  int line = 0;        // where the block starts in the page source
  Lines script;        // the commands
  Lines expected;      // what they print
};

// The text a roff source line shows, for the few escapes the examples use.
std::string unescape(const std::string& roff) {
  std::string text;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      text += roff[i];
      continue;
    }
    const char next = roff[++i];
    if (next == '-' || next == ' ') text += next;
    else if (next == 'e') text += '\\';
    else if (next == 'f') ++i;  // a font change: \fB, \fI, \fR, \fP
    else if (next == '(' && roff.compare(i + 1, 2, "aq") == 0) text += '\'', i += 2;
    else if (next == '(' && roff.compare(i + 1, 2, "dq") == 0) text += '"', i += 2;
    // \& prints nothing
  }
  return text;
}

std::vector<Example> examples_of(const std::filesystem::path& page) {
  std::vector<Example> found;
  std::ifstream in(page);
  std::string line;
  bool inside = false;
  Lines block;
  int start = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line == ".EX") {
      inside = true, block.clear(), start = number;
    } else if (line == ".EE") {
      inside = false;
      if (block.empty() || block[0].rfind("$ ", 0) != 0) continue;
      Example example{page.filename().string(), start, {}, {}};
      for (const auto& text : block) {
        const bool command = text.rfind("$ ", 0) == 0;
        Lines& lines = command ? example.script : example.expected;
        if (!lines.empty() && lines.back().ends_with('\\')) {
          lines.back().pop_back();
          lines.back() += text;
        } else {
          lines.push_back(command ? text.substr(2) : text);
        }
      }
      found.push_back(example);
    } else if (inside) {
      block.push_back(unescape(line));
    }
  }
  return found;
}

std::string rstrip(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

Lines as_shown(const std::string& out) {
  Lines lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::string shown;
    for (const char c : line)
      if (c == '\t') shown.append(8 - shown.size() % 8, ' ');
      else shown += c;
    lines.push_back(rstrip(shown));
  }
  return lines;
}

// True when `actual` from line `a` on matches `expected` from line `e` on.
bool matches(const Lines& actual, std::size_t a, const Lines& expected, std::size_t e) {
  if (e == expected.size()) return a == actual.size();
  if (expected[e] == "...") {
    for (std::size_t skip = a; skip <= actual.size(); ++skip)
      if (matches(actual, skip, expected, e + 1)) return true;
    return false;
  }
  return a < actual.size() && actual[a] == rstrip(expected[e]) &&
         matches(actual, a + 1, expected, e + 1);
}

// The images the pages' examples work on: hd.img, a hard-disk image in the
// disk's order whose label is the one kellabel's page shows and whose
// directory holds REPORT, 31 sectors in groups of 16, LEDGER.DAT, whose DIB
// ends after its first group, and BAD, whose factor fits no group size;
// plain.img, the same in plain order; disk.img, a single-density floppy
// image cut to 80,000 bytes whose files CHESS and GO overlap and whose file
// SAVE runs past its end; LIFE_1_2800, a program of 1,500 bytes as keldump
// names it; hello.bas, the listing of a short BASIC program; cpm.img, a
// double-sided disk that CP/M keeps with DISKETTE, entry 6, its loader's code
// in the entries from 28 on; read1.img and read2.img, two reads of a
// double-sided disk holding ACCOUNTS (blocks 100-139) and PAYROLL (blocks
// 140-159), the first with Greaseweazle's fill in blocks 118, 131 and 402,
// the second with FluxEngine's zero bytes in blocks 150 and 402, which its
// report read2.csv names.
void lay_fixtures(const Workdir& work) {
  kel_test::LabelFields label;
  label.autoexec = "START";
  label.version_major = 1, label.version_minor = 10;
  label.total_sectors = 36'720, label.reserved_sectors = 256, label.dib_factor = 4;
  label.directory_size = 128, label.directory_address = 128, label.step_delay = 2;
  label.heads_minus_one = 3, label.cylinders_minus_one = 152;
  label.precomp_cylinder = 128, label.low_current_cylinder = 128, label.shipping_cylinder = 152;
  kel_test::HdImage hd(41);
  hd.at(0, kel_test::label_bytes(label))
      .dir_entry(0, "REPORT", 31, 4, 16)
      .dib(16, {17, 0xFFFF})
      .dir_entry(1, "LEDGER.DAT", 20'000, 4, 28)
      .dib(28, {0xFFFF})
      .dir_entry(2, "BAD", 1, 31, 40);
  work.write("hd.img", hd.bytes);
  work.run("kelremap", {"hd.img", "plain.img"});
  kel_test::FloppyImage floppy(80'000);
  floppy.entry(0, "GAMES", 0, 4, 0x00)
      .entry(1, "CHESS", 4, 6, 0x02)
      .entry(2, "GO", 8, 3, 0x02)
      .entry(3, "SAVE", 300, 20, 0x03);
  work.write("disk.img", floppy.bytes);
  work.write("LIFE_1_2800", kel_test::pattern(1'500, 3));
  kel_test::FloppyImage cpm(kel_test::double_density_length);
  cpm.at(28 * 16, kel_test::pattern(100 * 16, 5))
      .entry(1, "CP/M 2.2", 0, 4, 0x80)
      .entry(2, "CPM CCP", 4, 4, 0x80)
      .entry(6, "DISKETTE", 0, 700, 0x80);
  work.write("cpm.img", cpm.bytes);
  kel_test::FloppyImage read(kel_test::double_density_length);
  read.entry(0, "LEDGER", 0, 4, 0x80)
      .entry(1, "ACCOUNTS", 100, 40, 0x83)
      .entry(2, "PAYROLL", 140, 20, 0x82)
      .block(100, kel_test::pattern(60 * 512, 7));
  kel_test::FloppyImage read1 = read, read2 = read;
  read1.unreadable(118).unreadable(131).unreadable(402);
  for (const int block : {150, 402})
    read2.block(static_cast<std::size_t>(block), std::string(512, '\0'));
  work.write("read1.img", read1.bytes);
  work.write("read2.img", read2.bytes);
  work.write("read2.csv", kel_test::flux_report({{15, 0, 0, "sector not found"},
                                                 {15, 0, 1, "OK"},
                                                 {29, 1, 2, "sector not found"}}));
  work.write("hello.bas",
             "10 PRINT \"HELLO, WORLD\"\n"
             "20 FOR I=1 TO 3:PRINT I;:NEXT I\n"
             "30 GOTO 10\n");
}

TEST(ManualPages, EveryExampleShowsWhatTheProgramsPrint) {
  std::vector<Example> examples;
  for (const auto& file : std::filesystem::directory_iterator(KEL_MAN_DIR)) {
    const auto name = file.path().filename().string();
    if (name.ends_with(".1") || name.ends_with(".5"))
      for (auto& example : examples_of(file.path())) examples.push_back(example);
  }
  ASSERT_FALSE(examples.empty());
  for (const auto& example : examples) {
    SCOPED_TRACE(example.page + ", example at line " + std::to_string(example.line));
    Workdir work;
    lay_fixtures(work);
    std::string script = "exec 2>&1\n";
    for (const auto& command : example.script) script += command + "\n";
    kel_test::RunOptions options;
    options.env = {{"PATH", std::string(KEL_TOOL_DIR) + ":/usr/bin:/bin"}};
    const auto result = work.run_program("/bin/sh", {"sh", "-c", script}, options);
    EXPECT_TRUE(matches(as_shown(result.out), 0, example.expected, 0))
        << "printed:\n" << result.out;
  }
}

}  // namespace
