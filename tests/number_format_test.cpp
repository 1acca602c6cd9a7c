// The % formats of PRINT: each row a format, a value worked out by the
// decimal arithmetic, and the text the interpreter printed for them (or the
// error it stopped with).
#include <gtest/gtest.h>

#include <string>

#include "basic/decimal.h"
#include "basic/number_format.h"

namespace {

using basic::Arithmetic;
using basic::Number;
using basic::NumberError;
using basic::PrintFormat;

// "a" or "a / b": the value a format row prints.
Number value_of(const Arithmetic& arithmetic, const std::string& text) {
  // The text is either one number or two joined by " / ". When parse stops short, used+3 skips the
  // slash and its two spaces, so "1 / 7" parses 1, then 7, and returns their quotient worked out
  // at the arithmetic's digits.
  std::size_t used = 0;
  Number a;
  arithmetic.parse(text, used, a);
  if (used == text.size()) return a;
  Number b;
  std::size_t more = 0;
  arithmetic.parse(std::string_view(text).substr(used + 3), more, b);
  Number quotient;
  arithmetic.divide(a, b, quotient);
  return quotient;
}

std::string formatted(unsigned digits, const char* format_text, const char* value) {
  // The precision given here governs both the quotient and the digits printed: 20F10 for 1 / 3 at
  // 8 digits prints .3333333300, with the places past eight digits filled with zeros.
  const Arithmetic arithmetic(digits);
  PrintFormat format;
  std::size_t used = 0;
  // Errors come back as the words the table uses. Reading the format gives SYNTAX or FORMAT, and
  // format_number gives FORMAT again when the value does not fit, as with 2I for 123 or 3I for
  // -100, whose sign takes a column.
  NumberError error = basic::parse_format(format_text, used, format);
  if (error == NumberError::syntax) return "SYNTAX";
  if (error == NumberError::format) return "FORMAT";
  // The result is taken as the first length characters of this buffer, so it does not rely on a
  // terminating null.
  basic::PrintedNumber text{};
  std::size_t length = 0;
  error = basic::format_number(arithmetic, format, value_of(arithmetic, value), text.data(), length);
  if (error == NumberError::format) return "FORMAT";
  return {text.data(), length};
}

struct Row {
  // The Arithmetic's precision, 8 or 14 in these rows.
  unsigned digits;
  const char* format;  // the text after %
  const char* value;
  const char* expected;
};

// The rows pin the rounding as the interpreter does it. A half rounds .125 up to .13 but -.125 to
// -.12 at both precisions, and 2.5 to 3. but -2.5 to -2.; -.004 prints with no sign. Z blanks
// trailing zeros, so 3.5 in Z5F2 is " 3.5 ".
const Row rows[] = {
    {8, "5I", "123", "  123"},                 // PF01
    {8, "5I", "-123", " -123"},                // PF01
    {8, "5I", "0", "    0"},                   // PF01
    {8, "2I", "123", "FORMAT"},                // PF01
    {8, "3I", "123", "123"},
    {8, "3I", "-99", "-99"},                   // PF21
    {8, "3I", "-100", "FORMAT"},               // PF10
    {8, "5I", "12.7", "FORMAT"},               // PF01
    {8, "5I", ".4", "FORMAT"},                 // PF22
    {8, "10E2", "12345", "  1.23E+04"},        // PF04
    {8, "12E4", "-.00123", " -1.2300E-03"},    // PF04
    {8, "10E2", "0", "   .00E+00"},            // PF04
    {8, "12E7", "1 / 3", "FORMAT"},            // PF04
    {8, "5E2", "12345", "FORMAT"},             // PF04
    {8, "14E7", "1 / 3", " 3.3333333E-01"},    // PF25
    {8, "10E0", "5", "    5E+00"},             // PF25
    {8, "6E0", "5", "5E+00"},
    {8, "5E0", "5", "FORMAT"},
    {8, "Z10E2", "0", "  0E+00"},              // PF06
    {8, "Z10E2", "1.5", "  1.5E+00"},
    {8, "10E2", "-5", " -5.00E+00"},           // PF25
    {8, "10E2", "99.5", "  9.95E+01"},         // PF25
    {8, "10E2", ".0001234", "  1.23E-04"},     // PF25
    {8, "9E2", "1E30", " 1.00E+30"},           // PF25
    {8, "8E2", "1E30", "1.00E+30"},            // PF25
    {8, "10E1", "9.96", "   1.0E+01"},
    {8, "8F2", "1.5", "    1.50"},             // PF07
    {8, "8F2", "2.25", "    2.25"},            // PF07
    {8, "8F2", "-3", "   -3.00"},              // PF07
    {8, "6F1", "1", "   1.0"},                 // PF07
    {8, "8F2", "1E10", "FORMAT"},              // PF10
    {8, "4F2", "10", "FORMAT"},                // PF10
    {8, "5F2", "10", "10.00"},
    {8, "8F3", "1 / 7", "    .143"},           // PF13
    {8, "8F3", "2 / 7", "    .286"},           // PF13
    {8, "8F3", "4 / 7", "    .571"},           // PF13
    {8, "8F2", "3.456", "    3.46"},           // PF31
    {8, "8F2", "-3.456", "   -3.46"},          // PF31
    {8, "8F2", "345.6", "  345.60"},           // PF31
    {8, "20F10", "1 / 3", "         .3333333300"},  // PF12
    {8, "5F2", ".125", "  .13"},               // PF14
    {8, "5F2", "-.125", " -.12"},              // PF30
    {8, "5F2", "-.1251", " -.13"},
    {8, "5F0", "2.5", "   3."},                // PF30
    {8, "5F0", "-2.5", "  -2."},               // PF30
    {8, "5F0", "0", "   0."},                  // PF30
    {8, "5F2", "-.004", "  .00"},              // PF02
    {8, "5F2", ".01", "  .01"},                // PF02
    {8, "5F2", "9.995", "10.00"},
    {8, "4F2", "9.995", "FORMAT"},
    {14, "6F2", ".125", "   .13"},             // D1418
    {14, "6F2", "-.125", "  -.12"},            // D1418
    {8, "$6I", "5", "    $5"},                 // PF16
    {8, "$C10I", "12345", "   $12,345"},       // PF16
    {8, "CZ10F2", "1234", "  1,234.  "},       // PF16
    {8, "Z$8F2", "1", "   $1.  "},             // PF16
    {8, "$Z8F2", "1", "   $1.  "},             // PF16
    {8, "$6F2", "-3.5", "$-3.50"},             // PF05
    {8, "$5F2", "-3.5", "FORMAT"},
    {8, "C12I", "1234567", "   1,234,567"},
    {8, "C5I", "123", "  123"},
    {8, "C6I", "-1234", "-1,234"},
    {8, "Z5F2", "3.5", " 3.5 "},               // PF06
    {8, "Z5F2", "0", " 0.  "},                 // PF06
    {8, "", "12.5", " 12.5"},
    // Malformed formats (findings §4).
    {8, "5", "1", "FORMAT"},                   // PF27
    {8, "F2", "1", "SYNTAX"},                  // PF11
    {8, "I", "42", "SYNTAX"},                  // PF28
};

class FormatRow : public testing::TestWithParam<Row> {};

// The failure message echoes the row as a PRINT would be written: % and the format, a comma, then
// the value.
TEST_P(FormatRow, GivesTheInterpretersText) {
  const Row& row = GetParam();
  EXPECT_EQ(formatted(row.digits, row.format, row.value), row.expected)
      << "%" << row.format << "," << row.value;
}

// ValuesIn makes one test per row, numbered in table order, so a failure's index points back into
// rows.
INSTANTIATE_TEST_SUITE_P(Table, FormatRow, testing::ValuesIn(rows));

// parse_format stops at the first character it does not take. In "#C$Z12F2,X" that is the comma,
// after four flags, width 12, type F and two decimals, eight characters in all.
TEST(FormatParse, ReadsFlagsWidthTypeAndDecimals) {
  PrintFormat format;
  std::size_t used = 0;
  ASSERT_EQ(basic::parse_format("#C$Z12F2,X", used, format), NumberError::none);
  EXPECT_EQ(used, 8u);
  EXPECT_TRUE(format.keep && format.commas && format.dollar && format.blank_zeros);
  EXPECT_EQ(format.width, 12u);
  EXPECT_EQ(format.type, 'F');
  EXPECT_EQ(format.decimals, 2u);
  // With no width or type after the #, only that one character is read: keep is set and type is
  // left 0.
  ASSERT_EQ(basic::parse_format("#,1", used, format), NumberError::none);
  EXPECT_EQ(used, 1u);
  EXPECT_TRUE(format.keep);
  EXPECT_EQ(format.type, 0);
  ASSERT_EQ(basic::parse_format("5I2", used, format), NumberError::none);
  EXPECT_EQ(used, 2u);
}

}  // namespace
