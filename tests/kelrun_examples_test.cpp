// The programs of the corpus typed on the real interpreter, each run by
// kelrun with the replies typed then fed on standard input: what kelrun
// prints is what the machine printed, byte for byte, but where the machine's
// own math functions and RND make that impossible (see Leeway). The first
// program of each area also runs as a saved program from a floppy image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "basic/cruncher.h"
#include "basic/program.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/json.h"
#include "tests/support/workdir.h"

namespace {

struct Example {
  std::string id, area;
  int digits = 8;
  std::vector<std::string> program, input;
  std::string output;
  bool also_on_image = false;
};

// A failing row is named by its id, not dumped byte by byte.
void PrintTo(const Example& example, std::ostream* out) { *out << example.id; }

const std::string default_examples = std::string(KEL_TEST_DATA_DIR) + "/nsbasic_examples.json";

// KEL_EXAMPLES names another table of the same form, such as the cases
// of the corpus kept back from this one.
std::string examples_file() {
  const char* other = std::getenv("KEL_EXAMPLES");
  return other != nullptr && *other != '\0' ? other : default_examples;
}

std::vector<Example> read_examples() {
  const std::string file = examples_file();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + file);
  const kel_test::Json table =
      kel_test::parse_json(std::string(std::istreambuf_iterator<char>(in), {}));
  if (table.kind != kel_test::Json::Kind::array) throw std::runtime_error("not an array");
  std::vector<Example> examples;
  std::set<std::string> areas;
  for (const kel_test::Json& row : table.items) {
    Example example{row.at("id").as_string(),   row.at("area").as_string(),
                    row.at("digits").as_int(),  row.at("program").as_strings(),
                    row.at("input").as_strings(), row.at("output").as_string()};
    example.also_on_image = areas.insert(example.area).second;
    examples.push_back(std::move(example));
  }
  return examples;
}

// Read once when the tests are listed; a table that can't be read leaves
// no rows, and ExamplesTable.IsReadWhole tells why.
std::vector<Example> examples_or_none() {
  try {
    return read_examples();
  } catch (const std::exception&) {
    return {};
  }
}

// How far a line kelrun prints may stray from the machine's. Numbers only:
// the text between them is always exact.
//  - math: the interpreter's SQRT, LOG, EXP, SIN, COS and ATN (and powers
//    other than by a whole number, which go through LOG and EXP) are a
//    digit or two off in the last places (SIN(1) printed .841471); a
//    number may differ by 10^(1-D) of its value, however small the value:
//    near their zeros SIN and COS are the machine's own to the last digit
//    (SIN(3.1415927) = -4.642E-08, where the exact value is -4.6410207E-08).
//  - drawn: RND's sequence is the machine's own; a number the machine
//    printed in [0,1) may be any number in [0,1).
//  - a range: for the few programs that print something made of draws (a
//    count), with the reason in drawn_ranges.
struct Leeway {
  double math = 0;
  bool drawn = false;
  bool ranged = false;
  double low = 0, high = 0;
};

const struct {
  const char* id;
  double low, high;
  const char* why;
} drawn_ranges[] = {
    {"RN01", 70, 130, "how many of 200 draws fall below .5: 100, give or take four deviations"},
};

bool mentions(const std::vector<std::string>& program, const std::string& word) {
  return std::ranges::any_of(
      program, [&](const std::string& line) { return line.find(word) != std::string::npos; });
}

// A power by an unsigned whole literal (X^2) is exact; any other exponent
// goes through the logarithm.
bool has_inexact_power(const std::vector<std::string>& program) {
  for (const std::string& line : program)
    for (std::size_t at = line.find('^'); at != std::string::npos; at = line.find('^', at + 1)) {
      std::size_t end = at + 1;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      if (end == at + 1 || (end < line.size() && (line[end] == '.' || line[end] == 'E')))
        return true;
    }
  return false;
}

Leeway leeway_for(const Example& example) {
  Leeway leeway;
  for (const char* function : {"SQRT(", "LOG(", "EXP(", "SIN(", "COS(", "ATN("})
    if (mentions(example.program, function)) leeway.math = std::pow(10.0, 1 - example.digits);
  if (has_inexact_power(example.program)) leeway.math = std::pow(10.0, 1 - example.digits);
  leeway.drawn = mentions(example.program, "RND(");
  for (const auto& range : drawn_ranges)
    if (example.id == range.id) leeway.ranged = true, leeway.low = range.low, leeway.high = range.high;
  return leeway;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool is_digit(const std::string& s, std::size_t at) {
  return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]));
}

// A line as the text between its numbers and the numbers as printed: a
// minus sign, digits with at most one point, and E, a sign and digits.
struct Pieces {
  std::vector<std::string> text, numbers;
};

Pieces pieces_of(const std::string& line) {
  Pieces pieces{{""}, {}};
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    if (line[at] == '-') ++at;
    const bool number = is_digit(line, at) || (at < line.size() && line[at] == '.' &&
                                                is_digit(line, at + 1));
    if (!number) {
      pieces.text.back() += line[start];
      at = start + 1;
      continue;
    }
    while (is_digit(line, at)) ++at;
    if (at < line.size() && line[at] == '.') ++at;
    while (is_digit(line, at)) ++at;
    if (at + 2 < line.size() && line[at] == 'E' && (line[at + 1] == '+' || line[at + 1] == '-') &&
        is_digit(line, at + 2)) {
      at += 2;
      while (is_digit(line, at)) ++at;
    }
    pieces.numbers.push_back(line.substr(start, at - start));
    pieces.text.emplace_back();
  }
  return pieces;
}

bool number_fits(const std::string& expected, const std::string& actual, const Leeway& leeway) {
  if (expected == actual) return true;
  const double e = std::strtod(expected.c_str(), nullptr);
  const double a = std::strtod(actual.c_str(), nullptr);
  if (leeway.ranged) return a >= leeway.low && a <= leeway.high;
  if (leeway.drawn && e >= 0 && e < 1) return a >= 0 && a < 1;
  // The last bit of slack keeps a difference of exactly the leeway in,
  // whatever binary makes of the decimal values.
  return std::fabs(a - e) <= leeway.math * std::fabs(e) * (1 + 1e-9);
}

bool line_fits(const std::string& expected, const std::string& actual, const Leeway& leeway) {
  if (expected == actual) return true;
  const Pieces e = pieces_of(expected), a = pieces_of(actual);
  if (e.text != a.text) return false;
  for (std::size_t i = 0; i < e.numbers.size(); ++i)
    if (!number_fits(e.numbers[i], a.numbers[i], leeway)) return false;
  return true;
}

// Empty where `actual` is `expected` within the leeway; else the first line
// that is not, both ways.
std::string transcript_difference(const std::string& expected, const std::string& actual,
                                  const Leeway& leeway) {
  if (expected == actual) return "";
  const auto e = lines_of(expected), a = lines_of(actual);
  const bool both_end_lines = expected.ends_with('\n') == actual.ends_with('\n');
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string want = i < e.size() ? e[i] : "(nothing)";
    const std::string got = i < a.size() ? a[i] : "(nothing)";
    if (i >= e.size() || i >= a.size() || !line_fits(want, got, leeway))
      return "line " + std::to_string(i + 1) + ": expected \"" + want + "\", printed \"" + got +
             "\"";
  }
  return both_end_lines ? "" : "the last line ends otherwise";
}

// The machine's run ended at an error when its last line is the message.
bool ends_at_an_error(const std::string& output) {
  const auto lines = lines_of(output);
  if (lines.empty()) return false;
  const std::string& last = lines.back();
  const std::size_t in_line = last.rfind(" ERROR IN LINE ");
  if (in_line == std::string::npos) return last.ends_with(" ERROR");
  return in_line + 15 < last.size() &&
         std::all_of(last.begin() + static_cast<std::ptrdiff_t>(in_line + 15), last.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The program as BASIC saves it, crunched line by line as typed; empty if
// a line does not crunch (the test then fails on that line).
std::string saved_program(const std::vector<std::string>& program) {
  std::string bytes;
  for (const std::string& text : program) {
    basic::CrunchedLine line;
    if (basic::crunch_line(text, line).refusal != basic::Refusal::none) {
      ADD_FAILURE() << "does not crunch: " << text;
      return "";
    }
    std::array<unsigned char, basic::longest_record> record{};
    const std::size_t length = basic::put_record(line.number, line.bytes(), record, 0);
    bytes.append(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return bytes + static_cast<char>(basic::end_mark);
}

class KelrunExamples : public testing::TestWithParam<Example> {};

TEST_P(KelrunExamples, PrintWhatTheInterpreterPrinted) {
  const Example& example = GetParam();
  kel_test::Workdir work;
  std::string listing, typed;
  for (const std::string& line : example.program) listing += line + "\n";
  for (const std::string& line : example.input) typed += line + "\n";
  work.write("prog.bas", listing);
  std::vector<std::vector<std::string>> runs = {
      {"-p", std::to_string(example.digits), "prog.bas"}};
  if (example.also_on_image) {
    const std::string saved = saved_program(example.program);
    const int blocks = static_cast<int>((saved.size() + 255) / 256);
    kel_test::FloppyImage image(kel_test::single_density_length);
    image.entry(0, "PROG", 4, blocks, 0x02).block(4, saved);
    work.write("disk.img", image.bytes);
    runs.push_back({"-p", std::to_string(example.digits), "disk.img", "PROG"});
  }
  const Leeway leeway = leeway_for(example);
  for (const auto& args : runs) {
    SCOPED_TRACE(args[2]);
    const auto result = work.run_with("kelrun", args, {.piped_stdin = typed});
    EXPECT_EQ(transcript_difference(example.output, result.out, leeway), "")
        << "printed:\n" << result.out;
    EXPECT_EQ(result.status, ends_at_an_error(example.output) ? 1 : 0);
    EXPECT_EQ(result.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, KelrunExamples, testing::ValuesIn(examples_or_none()),
                         [](const testing::TestParamInfo<Example>& info) {
                           std::string name = info.param.id;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(ExamplesTable, IsReadWhole) {
  std::vector<Example> examples;
  ASSERT_NO_THROW(examples = read_examples());
  std::set<std::string> ids;
  for (const Example& example : examples) {
    EXPECT_TRUE(ids.insert(example.id).second) << "twice: " << example.id;
    EXPECT_FALSE(example.program.empty()) << example.id;
    EXPECT_TRUE(example.digits == 8 || example.digits == 14) << example.id;
  }
  if (examples_file() != default_examples) return;
  EXPECT_EQ(examples.size(), 150U);
  // Escapes as the file writes them: the output's line ends, a backslash
  // between statements and a quote.
  EXPECT_EQ(examples.front().output.substr(0, 11), " .33333333\n");
  EXPECT_EQ(examples[8].program[0], "10 FOR I=0 TO 10\\A(I)=I*I\\NEXT");
  EXPECT_EQ(examples.back().program.back(), "20 PRINT A1(3)");
  const auto da10 = std::ranges::find(examples, "DA10", &Example::id);
  ASSERT_NE(da10, examples.end());
  EXPECT_EQ(da10->program[0], "10 READ A$\\PRINT \"[\";A$;\"]\"");
}

TEST(ExamplesTable, TheJsonReaderRefusesWhatIsNotJson) {
  for (const char* text : {"", "[1,]", "{\"a\" 1}", "\"abc", "\"\\q\"", "\"\\u12G4\"", "01",
                           "1.", "[1] 2", "tru", "\"a\nb\""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(kel_test::parse_json(text), std::runtime_error);
  }
  const kel_test::Json value =
      kel_test::parse_json(" {\"a\":[true,false,null,-1.5e2],\"b\":\"\\u00e9\\t\\\"\"} ");
  EXPECT_EQ(value.at("a").items.size(), 4U);
  EXPECT_TRUE(value.at("a").items[0].boolean);
  EXPECT_EQ(value.at("a").items[2].kind, kel_test::Json::Kind::null);
  EXPECT_EQ(value.at("a").items[3].number, -150);
  EXPECT_EQ(value.at("b").as_string(), "\xC3\xA9\t\"");
  EXPECT_THROW(value.at("c"), std::runtime_error);
}

// The comparison itself: each leeway in pairs, the last difference that
// passes and the first that does not.
TEST(ExamplesTable, TheComparisonAllowsOnlyTheLeeway) {
  const Leeway exact{}, math8{1e-7}, math14{1e-13}, drawn{0, true}, count{0, true, true, 70, 130};
  const struct {
    std::string expected, actual;
    Leeway leeway;
    bool fits;
  } rows[] = {
      {"A 1\n", "A 1\n", exact, true},
      {"A 1\n", "A 2\n", math8, false},
      {"A 1\n", "A 1", exact, false},
      {"A 1\n", "A 1\nB\n", math8, false},
      {" .841471\n", " .84147098\n", math8, true},
      {" 2\n", " 2.0000002\n", math8, true},
      {" 2\n", " 2.0000003\n", math8, false},
      {" 2\n", " 2.0000000000002\n", math14, true},
      {" 2\n", " 2.0000000000003\n", math14, false},
      {" -4.642E-08\n", " -4.6420004E-08\n", math8, true},
      {" -4.642E-08\n", " -4.6420005E-08\n", math8, false},
      {" -4.642E-08\n", " -4.6410207E-08\n", math8, false},
      {"X .5\n", "Y .5\n", math8, false},
      {" .5\n", " .5 1\n", math8, false},
      {"ERROR IN LINE 10\n", "ERROR IN LINE 11\n", math8, false},
      {"$172.55\n", "$172.56\n", math8, false},
      {" .5\n", " .99999999\n", drawn, true},
      {" .5\n", " 1\n", drawn, false},
      {" 1 1\n", " 0 0\n", drawn, false},
      {"BELOW .5: 104\n", "BELOW .5: 70\n", count, true},
      {"BELOW .5: 104\n", "BELOW .5: 69\n", count, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected + " / " + row.actual);
    EXPECT_EQ(transcript_difference(row.expected, row.actual, row.leeway).empty(), row.fits);
  }
  EXPECT_TRUE(ends_at_an_error("A\nSYNTAX ERROR IN LINE 10\n"));
  EXPECT_TRUE(ends_at_an_error("DOUBLE DEF ERROR\n"));
  EXPECT_FALSE(ends_at_an_error("?X\n INPUT ERROR-RETYPE \n?1\n"));
  EXPECT_FALSE(ends_at_an_error("STOP IN LINE 20\n"));
  EXPECT_FALSE(ends_at_an_error(""));
}

}  // namespace
