// The decimal arithmetic: one table of rows, each an expression worked left
// to right in one precision and the free-format text it gives (or its error),
// taken from what the interpreter printed for the same numbers. A row whose
// text starts with ~ holds for a value within 10^(1-D) of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "basic/decimal.h"
#include "basic/number_format.h"

namespace {

using basic::Arithmetic;
using basic::Number;
using basic::NumberError;

// Gives each error the exact text the expected column of the table uses, so a failing expression
// compares as a plain string. The "?" after the switch covers any value outside the listed
// enumerators, so the function returns on every path.
const char* error_name(NumberError error) {
  switch (error) {
    case NumberError::none: return "none";
    case NumberError::numeric_overflow: return "NUMERIC OV";
    case NumberError::divide_zero: return "DIVIDE ZERO";
    case NumberError::out_of_bounds: return "OUT OF BOUNDS";
    case NumberError::indefinite_value: return "INDEFINITE VALUE";
    case NumberError::syntax: return "SYNTAX";
    case NumberError::format: return "FORMAT";
  }
  return "?";
}

// format_free writes into the fixed PrintedNumber buffer and returns the length it used, and the
// string is built from those two. The table shows this text starts with a space for values that
// are not negative (" 2") and with a minus sign otherwise (" -8").
std::string free_text(const Arithmetic& arithmetic, const Number& value) {
  basic::PrintedNumber text{};
  return {text.data(), basic::format_free(arithmetic, value, text.data())};
}

// A literal that must be read whole.
NumberError literal(const Arithmetic& arithmetic, const std::string& token, Number& out) {
  // parse reports in used how many characters it consumed. A token such as "12AB" reads only "12",
  // so the check after it turns a partial read into a syntax error instead of silently dropping
  // the rest of the token.
  std::size_t used = 0;
  const NumberError error = arithmetic.parse(token, used, out);
  if (error == NumberError::none && used != token.size()) return NumberError::syntax;
  return error;
}

// The six functions that can fail return their own error. INT, ABS, SGN and the negation cannot
// fail, so they fall through to none. Any name not caught earlier is negated, which is right only
// because callers pass names accepted by is_function.
NumberError apply_function(const Arithmetic& arithmetic, const std::string& name, Number a,
                           Number& out) {
  if (name == "SQRT") return arithmetic.square_root(a, out);
  if (name == "LOG") return arithmetic.logarithm(a, out);
  if (name == "EXP") return arithmetic.exponential(a, out);
  if (name == "SIN") return arithmetic.sine(a, out);
  if (name == "COS") return arithmetic.cosine(a, out);
  if (name == "ATN") return arithmetic.arctangent(a, out);
  if (name == "INT") out = arithmetic.int_part(a);
  else if (name == "ABS") out = arithmetic.absolute(a);
  else if (name == "SGN") out = arithmetic.sign(a);
  else out = arithmetic.negate(a);  // NEG
  return NumberError::none;
}

// This list must match the names apply_function handles. A name missing here would be read as a
// literal and give SYNTAX.
bool is_function(const std::string& token) {
  for (const char* name : {"SQRT", "LOG", "EXP", "SIN", "COS", "ATN", "INT", "ABS", "SGN", "NEG"})
    if (token == name) return true;
  return false;
}

// An operand: a literal, or a function name and its operand.
NumberError operand(const Arithmetic& arithmetic, std::istringstream& tokens, Number& out) {
  std::string token;
  tokens >> token;
  if (!is_function(token)) return literal(arithmetic, token, out);
  Number argument;
  const NumberError error = operand(arithmetic, tokens, argument);
  // An error in the argument stops the chain before the function is applied.
  return error != NumberError::none ? error : apply_function(arithmetic, token, argument, out);
}

// Only the first character of the operator token is used. '=' and every other character not
// listed, which the table uses for '<', give 1 or 0 through from_integer of the comparison.
NumberError operation(const Arithmetic& arithmetic, char op, const Number& a, const Number& b,
                      Number& out) {
  switch (op) {
    case '+': return arithmetic.add(a, b, out);
    case '-': return arithmetic.subtract(a, b, out);
    case '*': return arithmetic.multiply(a, b, out);
    case '/': return arithmetic.divide(a, b, out);
    case '^': return arithmetic.power(a, b, out);
    case '=': out = arithmetic.from_integer(arithmetic.compare(a, b) == 0); return NumberError::none;
    default: out = arithmetic.from_integer(arithmetic.compare(a, b) < 0); return NumberError::none;
  }
}

// "a op b op c ..." from the left, no precedence; the text or the error.
std::string evaluate(unsigned digits, const std::string& expression) {
  const Arithmetic arithmetic(digits);
  std::istringstream tokens(expression);
  Number value;
  // No precedence. "2 ^ 3 ^ 2" is (2^3)^2 = 64, and "1 / 3 * 3" rounds 1/3 to .33333333 first,
  // giving .99999999.
  NumberError error = operand(arithmetic, tokens, value);
  std::string op;
  // Reading an operator fails at the end of the text, which ends the loop. The loop also stops at
  // the first error.
  while (error == NumberError::none && tokens >> op) {
    Number right;
    error = operand(arithmetic, tokens, right);
    // value is passed both as the left operand and as the result, so the running total is updated
    // in place.
    if (error == NumberError::none) error = operation(arithmetic, op[0], value, right, value);
  }
  // A failing row yields the error's name, which is what the expected column holds for such rows.
  return error == NumberError::none ? free_text(arithmetic, value) : error_name(error);
}

// One case of the table: digits is the precision D given to Arithmetic, and expression is worked
// by evaluate.
struct Row {
  unsigned digits;
  const char* expression;
  const char* expected;  // free-format text, ~text, or the error's name
};

// Each row becomes one parameterized test. The trailing comments only label rows.
const Row rows[] = {
    // Rounding of results to D digits, and the sums of findings §5.
    {8, "1 / 3", " .33333333"},                 // AR01
    {8, "2 / 3", " .66666667"},                 // AR01
    {8, "2 / 3 * 3", " 2"},                     // AR01
    {8, "1 / 3 * 3", " .99999999"},             // AR01
    {8, ".33333333 + .33333333 + .33333333", " .99999999"},  // AR01
    {8, "10 / 3", " 3.3333333"},                // AR01
    {8, "-1 / 3", " -.33333333"},               // AR01
    {8, "2 / 3 - 1", " -.3333333"},             // AR01 (1-2/3 turned round)
    {8, "1E-40 * 1E-40", " 0"},                 // AR04
    {8, "1E-40 / 1E30", " 0"},                  // AR04
    {8, "1E-40 * 1E-40 + 1", " 1"},             // AR04
    {8, "9.9999999E62 + 1", " 9.9999999E+62"},  // AR13
    {8, "1E62 * 9", " 9E+62"},                  // AR13
    {8, "5E-64 / 10", " 0"},                    // AR13
    {8, "123456 * 654321", " 8.0779853E+10"},   // AR13
    {8, "99999999 * 99999999", " 9.9999998E+15"},  // AR13
    {8, "1E31 * 1E31", " 1E+62"},               // AR13
    {8, "12345678 - 12345677", " 1"},           // AR16
    {8, ".12345678 - .12345677", " .00000001"},  // AR16
    {8, "1E8 - 1", " 1E+08"},                   // AR16
    {8, "100000001 - 100000000", " 0"},         // AR16
    {8, "123.45678 + .000001", " 123.45678"},   // AR16
    {8, "1 / 7 * 7", " .99999998"},             // AR16
    {8, "1 / 3 * 3 = 1", " 0"},                 // AR19
    {8, ".1 * 3 = .3", " 1"},                   // AR19
    {8, "1 / 3 * 3 - 1", " 0"},                 // AR19
    {8, "1E8 + 1 - 1E8", " 0"},                 // AR19
    {8, "1 - 1E-8", " 1"},                      // AR19
    {8, "1 + 1E-8", " 1"},                      // findings §5 (AR17)
    {8, "5 - 5.0000001", " -.0000001"},         // findings §5 (AR17)
    {8, "1E8 + 5", " 1.0000001E+08"},           // findings §5 (AR02)
    {8, "10 ^ 7 + .5", " 10000001"},            // findings §5 (AR02)
    {8, "10 ^ 7 + .4", " 10000000"},            // findings §5 (AR02)
    {8, "5E7 + 5E7", " 1E+08"},
    {8, "1 < 2", " 1"},                         // AR10
    {8, "2 < 1", " 0"},                         // AR10
    {8, "-2 < -1", " 1"},
    {8, "-1 < -2", " 0"},
    // The top and the bottom of the range, each with its first step past.
    {8, "9.9999999E62 * 1", " 9.9999999E+62"},
    {8, "9.9999999E62 * 1.0000001", "NUMERIC OV"},
    {8, "9.9999999E62 + 1E55", "NUMERIC OV"},
    {8, "9.9999999E62 + 4E54", "NUMERIC OV"},   // language §2.1: already too large
    {8, "9.9999999E62 + 4E53", " 9.9999999E+62"},
    {8, "-9.9999999E62 - 1E55", "NUMERIC OV"},
    {8, "1E32 / 1E-31", "NUMERIC OV"},
    {8, "1E-64 * 1", " 1E-64"},                 // findings §2
    {8, "1E-64 / 10", " 0"},
    {8, "1E-64 - 1.5E-64", " 0"},
    {8, "1 / 0", "DIVIDE ZERO"},                // findings §5 (AR05)
    {8, "0 / 0", "DIVIDE ZERO"},
    // Powers (findings §5).
    {8, "2 ^ 26", " 67108864"},
    {8, "2 ^ 30", " 1.0737418E+09"},
    {8, "7 ^ 2", " 49"},
    {8, "1.1 ^ 2", " 1.21"},
    {8, "2 ^ 3 ^ 2", " 64"},
    {8, "-2 ^ 3", " -8"},
    {8, "0 ^ 0", "INDEFINITE VALUE"},
    {8, "0 ^ -1", " 0"},
    {8, "-2 ^ -1", "OUT OF BOUNDS"},
    {8, "-2 ^ .5", "OUT OF BOUNDS"},
    {8, "10 ^ 64", "NUMERIC OV"},
    // The interpreter printed .25000002 (AR06): its LOG(2) is .69314717, a
    // unit below the true value this arithmetic takes.
    {8, "2 ^ -2", " .24999999"},
    {8, "3 ^ -1", "~.33333332"},
    {8, "10 ^ -5", " 9.9999946E-06"},
    {8, "2 ^ .5", " 1.4142136"},
    // Functions (findings §6).
    {8, "INT 2.7", " 2"},                       // MF01
    {8, "INT -2.7", " -3"},                     // MF01
    {8, "INT -2", " -2"},                       // MF01
    {8, "INT .5", " 0"},                        // MF01
    {8, "INT -.5", " -1"},                      // MF01
    {8, "INT 123456.9", " 123456"},             // MF01
    {8, "INT -9.9999999E62", " -9.9999999E+62"},  // the top of the range stays whole
    {8, "INT 1E10", " 1E+10"},                  // MF01
    {8, "INT -1E-5", " -1"},                    // MF01
    {8, "INT -99999999.5", " -1E+08"},
    {8, "SGN -3", " -1"},
    {8, "SGN 0", " 0"},
    {8, "ABS -3", " 3"},
    {8, "NEG 0", " 0"},                         // PN08: -0 is 0
    {8, "SQRT -1", "OUT OF BOUNDS"},            // MF04
    {8, "LOG -1", "OUT OF BOUNDS"},             // MF07
    {8, "LOG 0", "OUT OF BOUNDS"},
    {8, "EXP 200", "OUT OF BOUNDS"},            // MF10
    {8, "SIN 1E20", "OUT OF BOUNDS"},           // MF13
    {8, "SIN -1", "~-.841471"},                 // MF16
    {8, "COS -1", "~.54030229"},                // MF16
    {8, "SIN 3.1415927", " -4.642E-08"},        // MF16
    {8, "COS 1.5707963", " 5.358E-08"},         // MF16
    {8, "SIN 6.2831853", " -7.2E-09"},          // MF16
    {8, "SIN 7", "~.6569866"},
    {8, "COS 0", " 1"},
    {14, "SIN 3", "~.14112000805987"},
    {14, "COS 2", "~-.41614683654714"},
    {8, "EXP -.5", " .60653066"},               // MF16
    {8, "LOG 100", " 4.6051702"},               // MF16
    {8, "SQRT .01", " .1"},                     // MF16
    {8, "SQRT 2", " 1.4142136"},
    {8, "SQRT 1E-63", " 3.1622777E-32"},
    {14, "SQRT 2", " 1.4142135623731"},
    {8, "SIN 1", "~.841471"},                   // MF05
    {8, "LOG 2", "~.69314717"},                 // MF08
    {8, "EXP 1", "~2.7182817"},                 // MF09
    {8, "ATN 1", "~.7853981"},                  // MF15
    {8, "4 * ATN 1", "~3.1415924"},             // MF15
    {8, "EXP 145", "~9.3907413E+62"},           // MF17
    {8, "EXP -145", "~1.0648787E-63"},          // MF17
    // Literals: rounding, their odd forms, their range (findings §2).
    {8, "1.23456789", " 1.2345679"},            // PN07
    {8, "1.234567849", " 1.2345678"},           // PN07
    {8, "1.234567851", " 1.2345679"},           // PN07
    {8, ".123456785", " .12345679"},            // PN07
    {8, "99999999.5", " 1E+08"},                // PN07
    {8, "12345678.5", " 12345679"},             // PN07
    {8, "-12345678.5", " -12345679"},           // PN07
    {8, "12.3E3", " 12300"},                    // PN10
    {8, ".000123E3", " .123"},                  // PN10
    {8, "1E+2", " 100"},                        // PN10
    {8, "1E-0", " 1"},                          // PN10
    {8, "1.E2", " 100"},                        // PN10
    {8, "0.000E5", " 00"},                      // PN10
    {8, "0.000E5 + 1", " 01"},                  // findings §2 (PN18)
    {8, "0.000E5 = 0", " 0"},                   // findings §2 (PN18)
    {8, "0.000E5 + 1 = 1", " 1"},
    {8, "0.000E5 - 0.000E5", " 0"},
    {8, "0.0E5 + 9.9999999E62", " 9.9999999E+62"},
    {8, "0.000E5 * 3", " 0"},
    {8, "0.0E1", " 0."},                        // PN22
    {8, "0E5", "SYNTAX"},                       // findings §2 (PN21)
    {8, "0.0", " 0"},
    {8, "00", " 0"},
    {8, "123456785", " 1.2345679E+08"},         // PN16
    {8, "123456784", " 1.2345678E+08"},         // PN16
    {8, "-123456785", " -1.2345679E+08"},       // PN16
    {8, "999999995", " 1E+09"},                 // PN16
    {8, "999999994", " 9.9999999E+08"},         // PN16
    {8, ".999999995", " 1"},                    // PN16
    {8, ".999999994", " .99999999"},            // PN16
    {8, "1.0E1", " 10"},                        // PN19
    {8, "100.0E-2", " 1"},                      // PN19
    {8, "001", " 1"},                           // PN19
    {8, "5.000", " 5"},                         // PN19
    {8, "9.9999999E62", " 9.9999999E+62"},
    {8, "9.99999995E62", "SYNTAX"},             // language §2.1
    {8, "1E63", "SYNTAX"},                      // ER18
    {8, "1E-64", " 1E-64"},
    {8, "1E-65", " 0"},                         // PN09
    {8, "1E-66", "SYNTAX"},                     // language §2.1
    // Where the fixed form ends (findings §2).
    {8, "99999999", " 99999999"},               // PN02
    {8, "100000000", " 1E+08"},                 // PN03
    {8, ".00000001", " .00000001"},             // PN05
    {8, ".00000012", " .00000012"},             // PN05
    {8, "1.5E-8", " 1.5E-08"},                  // PN05
    {8, "1.23E-7", " 1.23E-07"},                // PN06
    {8, ".000012345", " 1.2345E-05"},           // PN15
    {8, ".020408163", " 2.0408163E-02"},        // PN17
    {8, "1234567.9", " 1234567.9"},             // PN11
    {8, "-3E20", " -3E+20"},                    // PN12
    // The wider precisions.
    {14, "1 / 3", " .33333333333333"},          // D1401
    {14, "2 / 3", " .66666666666667"},          // D1401
    {14, "2 / 3 * 3", " 2"},                    // D1401
    {14, "10 / 3", " 3.3333333333333"},         // D1401
    {14, "-1 / 3", " -.33333333333333"},        // D1401
    {14, "10 ^ 7 + .5", " 10000000.5"},         // D1404
    {14, "10 ^ 13 + .5", " 10000000000001"},    // D1404
    {14, "1E14 + 1", " 1E+14"},                 // D1404
    {14, ".1 + .2", " .3"},                     // D1404
    {14, "1 - .9", " .1"},                      // D1404
    {14, "1.23456789012345", " 1.2345678901235"},  // D1407
    {14, ".333333333333333 * 3", " .99999999999999"},  // D1410
    {8, ".333333333333333 * 3", " .99999999"},  // D08P10
    {14, "1E-14", " .00000000000001"},          // D1417
    {14, "1.5E-14", " 1.5E-14"},                // D1417
    {14, "99999999999999", " 99999999999999"},
    {14, "99999999999999.5", " 1E+14"},
    {14, "9.9999999999999E62", " 9.9999999999999E+62"},
    {14, "9.9999999999999E62 * 1.0000000000001", "NUMERIC OV"},
    {14, "99999999999999 * 99999999999999", " 9.9999999999998E+27"},
    {10, "9999999999", " 9999999999"},
    {10, "99999999995", " 1E+11"},
    {10, "2 / 3", " .6666666667"},
    {12, "999999999999", " 999999999999"},
    {12, "2 / 3", " .666666666667"},
    {12, "1 - 1E-12", " 1"},
};

// strtold skips the leading space and reads forms such as ".33333332" and "9.3907413E+62". An
// error name such as "NUMERIC OV" reads as 0, so a ~ row that fails is measured as 0 against its
// expected value.
long double printed_value(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

class DecimalRow : public testing::TestWithParam<Row> {};

TEST_P(DecimalRow, GivesTheInterpretersText) {
  const Row& row = GetParam();
  const std::string got = evaluate(row.digits, row.expression);
  const std::string expected = row.expected;
  // Rows without a leading ~ must match character for character, including the leading space.
  if (expected[0] != '~') {
    EXPECT_EQ(got, expected) << row.expression;
    return;
  }
  // The expected text is read without its ~.
  const long double want = printed_value(expected.substr(1));
  // The tolerance is relative: |want|·10^(1-D). For D=8 and ".841471" it is about 8.4E-08. The
  // cast to int is needed because 1 minus an unsigned digits count would wrap to a huge value.
  const long double tolerance = std::fabs(want) * std::pow(10.0L, 1 - static_cast<int>(row.digits));
  EXPECT_LE(std::fabs(printed_value(got) - want), tolerance) << row.expression << " gave " << got;
}

// ValuesIn makes one test instance per row of the table.
INSTANTIATE_TEST_SUITE_P(Table, DecimalRow, testing::ValuesIn(rows));

// parse consumes only the longest prefix that forms a number. "1E" and "1E+" stop after the 1
// because an exponent needs digits, ".5.5" stops at the second point, and "E5", "." and "" consume
// nothing. The parse result itself is ignored; only the count is checked.
TEST(DecimalLiteral, StopsWhereTheNumberEnds) {
  const Arithmetic arithmetic(8);
  struct Case {
    const char* text;
    std::size_t used;
  };
  for (const Case& c : {Case{"12AB", 2}, Case{"1E", 1}, Case{"1E+", 1}, Case{"1.5E+3X", 6},
                        Case{".5.5", 2}, Case{"E5", 0}, Case{".", 0}, Case{"", 0}}) {
    // used starts at 99 so that a parse which never sets it cannot pass by accident.
    std::size_t used = 99;
    Number value;
    arithmetic.parse(c.text, used, value);
    EXPECT_EQ(used, c.used) << c.text;
  }
}

// truncate goes toward zero and round_to_integer rounds halves away from zero: 2.5 gives 2 and 3,
// and -2.5 gives -2 and -3. "123456789" gives 123456790 in both because the literal is already
// rounded to 8 digits when read.
TEST(DecimalWholeNumbers, TruncateAndRound) {
  const Arithmetic arithmetic(8);
  struct Case {
    const char* text;
    long long truncated;
    long long rounded;
  };
  for (const Case& c : {Case{"2.5", 2, 3}, Case{"-2.5", -2, -3}, Case{"-.4", 0, 0},
                        Case{".5", 0, 1}, Case{"123456789", 123456790, 123456790},
                        Case{"9.9999999E17", 999999990000000000, 999999990000000000}}) {
    Number value;
    std::size_t used = 0;
    arithmetic.parse(c.text, used, value);
    long long truncated = 0;
    long long rounded = 0;
    EXPECT_TRUE(arithmetic.truncate(value, truncated)) << c.text;
    EXPECT_TRUE(arithmetic.round_to_integer(value, rounded)) << c.text;
    EXPECT_EQ(truncated, c.truncated) << c.text;
    EXPECT_EQ(rounded, c.rounded) << c.text;
  }
  // 1E19 is above the largest long long (about 9.22E18), so both conversions report failure.
  // is_integer still holds, so that test does not depend on the long long range.
  Number huge;
  std::size_t used = 0;
  arithmetic.parse("1E19", used, huge);
  long long out = 0;
  EXPECT_FALSE(arithmetic.truncate(huge, out));
  EXPECT_FALSE(arithmetic.round_to_integer(huge, out));
  EXPECT_TRUE(arithmetic.is_integer(huge));
  // A value with a fraction is not an integer.
  arithmetic.parse("1234.5", used, huge);
  EXPECT_FALSE(arithmetic.is_integer(huge));
}

// The bytes of a data file are those the data-file module writes for the
// same literal, and read back to the same value.
TEST(DecimalBytes, MatchTheDataFileForm) {
  // Each literal is checked at both precisions, because the byte form depends on the digit count.
  for (unsigned digits : {8u, 14u}) {
    const Arithmetic arithmetic(digits);
    for (const char* text : {"0", "1", "-2.5", "1E-64", "9.9999999E62", "123.45678901234"}) {
      Number value;
      std::size_t used = 0;
      ASSERT_EQ(arithmetic.parse(text, used, value), NumberError::none) << text;
      basic::NumberBytes ours{};
      basic::NumberBytes theirs{};
      arithmetic.to_bytes(value, ours);
      // encode_number builds the bytes from the text itself, so it is a separate path from
      // to_bytes and the two are compared.
      basic::encode_number(text, digits, theirs);
      EXPECT_EQ(ours, theirs) << text;
      Number back;
      // Only the first number_size(digits) bytes of the buffer are handed to from_bytes.
      ASSERT_TRUE(arithmetic.from_bytes({ours.data(), basic::number_size(digits)}, back)) << text;
      // Equality is checked through compare, so the round trip is judged by value.
      EXPECT_EQ(arithmetic.compare(back, value), 0) << text;
    }
  }
}

// The argument to next selects the behaviour. Zero continues the sequence, .5 reseeds it, and 1 is
// rejected.
TEST(DecimalRandom, StaysInRangeAndRepeatsFromASeed) {
  const Arithmetic arithmetic(8);
  const Number zero = Arithmetic::zero();
  Number seed;
  std::size_t used = 0;
  arithmetic.parse(".5", used, seed);
  basic::Random random;
  Number first;
  Number again;
  std::vector<std::string> after_seed;
  // first is the value drawn right after seeding with .5.
  ASSERT_EQ(random.next(arithmetic, seed, first), NumberError::none);
  // Each of 200 draws with argument zero must lie in [0, 1). Their texts are kept to compare
  // against a second run.
  for (int k = 0; k < 200; ++k) {
    Number value;
    random.next(arithmetic, zero, value);
    EXPECT_FALSE(arithmetic.is_negative(value));
    EXPECT_LT(arithmetic.compare(value, arithmetic.from_integer(1)), 0);
    after_seed.push_back(free_text(arithmetic, value));
  }
  // Reseeding with the same .5 must give the same first value.
  random.next(arithmetic, seed, again);
  EXPECT_EQ(arithmetic.compare(first, again), 0);
  Number value;
  // The draw after the reseed matches the first draw after the original seed, so reseeding
  // restarts the whole sequence, not only its first value.
  random.next(arithmetic, zero, value);
  EXPECT_EQ(free_text(arithmetic, value), after_seed[0]);
  // An argument of 1 is refused with out_of_bounds.
  EXPECT_EQ(random.next(arithmetic, arithmetic.from_integer(1), value), NumberError::out_of_bounds);
  // Two generators built by default give the same first value, so the starting state does not vary
  // between objects.
  basic::Random fresh_one;
  basic::Random fresh_two;
  Number one_value;
  Number two_value;
  fresh_one.next(arithmetic, zero, one_value);
  fresh_two.next(arithmetic, zero, two_value);
  EXPECT_EQ(arithmetic.compare(one_value, two_value), 0);
}

}  // namespace
