// The BASIC program module: each rule of crunching and listing as one row of
// typed text, stored record and listed text; and each refusal with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/cruncher.h"
#include "basic/lister.h"
#include "basic/program.h"
#include "tests/support/basic_rows.h"

namespace {

std::string hex_of(std::span<const unsigned char> bytes) {
  static const char* const digit = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char byte : bytes) {
    if (!out.empty()) out += ' ';
    out += digit[byte >> 4], out += digit[byte & 0xF];
  }
  return out;
}

TEST(BasicModule, EachRuleCrunchesAndListsAsTheInterpreterDoes) {
  for (const auto& row : kel_test::basic_rows()) {
    SCOPED_TRACE(row.typed);
    basic::CrunchedLine crunched;
    ASSERT_EQ(basic::crunch_line(row.typed, crunched).refusal, basic::Refusal::none);
    basic::ProgramBuffer record{};
    const std::size_t length = basic::put_record(crunched.number, crunched.bytes(), record, 0);
    EXPECT_EQ(hex_of({record.data(), length}), row.stored);

    basic::ListedLine text{};
    const basic::Listed listed = basic::list_line({crunched.number, crunched.bytes()}, text);
    EXPECT_EQ(std::string(text.data(), listed.length), row.listed);
  }
}

TEST(BasicModule, ARefusedLineIsToldWhy) {
  const std::string longest = "10 " + std::string(250, 'X');
  const struct {
    std::string typed;
    std::string reason;  // "" where the line is the last that is fine
  } rows[] = {
      {"10 A\tB", "a control character (0x09)"},
      {"10 A\x7F", "a control character (0x7F)"},
      {"10 \"\xC3\xA9\"", "a byte from 0x80 (0xC3)"},
      {"PRINT 10", "no line number"},
      {"65535", ""},
      {"65536 X", "a line number above 65535 (OUT OF BOUNDS ERROR)"},
      {"10 GOTO 65535", ""},
      {"10 GOTO 1,65536",
       "a line number above 65535 after GOTO or the like (OUT OF BOUNDS ERROR)"},
      {longest, ""},
      {longest + "X", "the line would take more than 255 bytes"},
      {"10 {9A}A", ""},
      {"10 {9A}AB", "LIST would show it as text that crunches to other bytes"},
      {"10 A=<B", ""},
      {"10 A==<B", "LIST would show it as text that crunches to other bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    basic::CrunchedLine crunched;
    const basic::CrunchResult result = basic::crunch_line(row.typed, crunched);
    basic::ReasonText reason{};
    basic::describe(result, reason);
    EXPECT_EQ(result.refusal == basic::Refusal::none ? "" : std::string(reason.data()),
              row.reason);
  }
}

// Lines added out of order and replaced come out once each, in order, the
// end mark last; and one that would overflow the largest program is refused
// while the last that fits is taken.
TEST(BasicModule, TheAssemblerKeepsLinesInOrderAndWithinTheLargestProgram) {
  static basic::ProgramAssembler program;
  basic::CrunchedLine line;
  for (const char* typed : {"20 B", "10 A", "20 C", "5"}) {
    ASSERT_EQ(basic::crunch_line(typed, line).refusal, basic::Refusal::none);
    ASSERT_TRUE(program.add(line));
  }
  EXPECT_EQ(hex_of(program.program()),
            "04 05 00 0D 06 0A 00 20 41 0D 06 14 00 20 43 0D 01");

  static basic::ProgramAssembler full;
  line.size = basic::longest_body;
  line.body.fill('X');
  const std::size_t records = (basic::largest_program - 1) / basic::longest_record;  // 1405
  for (unsigned n = 0; n < records; ++n) {
    line.number = n;
    ASSERT_TRUE(full.add(line));
    ASSERT_TRUE(full.add(line));  // a replacement takes no more room
  }
  const std::size_t room = basic::largest_program - 1 - records * basic::longest_record;
  line.number = 60'000;
  line.size = room - basic::shortest_record + 1;
  EXPECT_FALSE(full.add(line));
  line.size = room - basic::shortest_record;
  EXPECT_TRUE(full.add(line));
  EXPECT_EQ(full.program().size(), basic::largest_program);
}

}  // namespace
