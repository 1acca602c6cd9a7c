/*
 * Builds the table of data-file item rows: a fixed list of numbers and strings with their stored
 * bytes in hex, plus one row holding every byte value, then fills in the CSV and JSON texts a row
 * leaves out. hex_of renders bytes in the rows' own " XX" form, so bytes made in code can be
 * appended to a literal prefix such as "03 FF". escapes and every_byte_row build the expected
 * listing of all 256 bytes. data_rows_of filters the finished table by precision and drops refused
 * rows.
 */
#include "tests/support/data_rows.h"

#include <cstdio>

namespace kel_test {
namespace {

// Each byte becomes a space and two uppercase hex digits, so the text starts with a space and
// joins straight onto a prefix: "AB" gives " 41 42". The four-byte buffer holds the space, both
// digits and the terminator.
std::string hex_of(const std::string& bytes) {
  std::string hex;
  for (const char c : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, " %02X", static_cast<unsigned char>(c));
    hex += two;
  }
  return hex;
}

// Every byte value once, in order: 256 bytes, so the long form.
std::string every_byte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

std::string escapes(int from, int to, const char* form) {
  std::string text;
  for (int b = from; b <= to; ++b) {
    char one[8];
    std::snprintf(one, sizeof one, form, b);
    text += one;
  }
  return text;
}

DataRow every_byte_row() {
  // Bytes 0x20 to 0x7E as the CSV shows them: the quote doubled inside the quoted field, and the
  // left brace written as {7B} so it is not read as the start of a {XX} escape.
  const std::string printable_csv =
      " !\"\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{7B}|}~";
  // JSON escapes the quote and the backslash instead and leaves the brace plain.
  const std::string printable_json =
      " !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  const std::string csv =
      "\"" + escapes(0x00, 0x1F, "{%02X}") + printable_csv + escapes(0x7F, 0xFF, "{%02X}") + "\"";
  const std::string json = "[\"" + escapes(0x00, 0x07, "\\u%04X") + "\\b\\t\\n\\u000B\\f\\r" +
                           escapes(0x0E, 0x1F, "\\u%04X") + printable_json +
                           escapes(0x7F, 0xFF, "\\u%04X") + "\"]";
  // At 256 bytes the string is past the 255 that the 03 n form holds, so it is stored as 02 01 00,
  // the length high byte first. The same CSV text serves as typed and as listed.
  return {csv, 8, "02 01 00" + hex_of(every_byte()), csv, json};
}

}  // namespace

std::vector<DataRow> data_rows() {
  // These two lengths sit on either side of the change from the 03 n form to the 02 hi lo form.
  const std::string a255(255, 'A');
  const std::string a256(256, 'A');
  std::vector<DataRow> rows = {
      // Numbers: the mantissa in BCD, then the power of ten plus 0x40 with
      // the sign in bit 7.
      {"1", 8, "10 00 00 00 41"},
      {"-2.5", 8, "25 00 00 00 C1"},
      {"0.001", 8, "10 00 00 00 3E"},
      {".5", 8, "50 00 00 00 40", "0.5"},
      {"12345678", 8, "12 34 56 78 48"},
      {"1E20", 8, "10 00 00 00 55", "1E+20"},
      {"1E-60", 8, "10 00 00 00 05"},
      {"1.2345678E+08", 8, "12 34 56 78 49"},
      {"0", 8, "10 00 00 00 00"},
      {"-0", 8, "10 00 00 00 00", "0"},
      // Plain decimal from 0.00001 up to below 10^D.
      {"0.00001", 8, "10 00 00 00 3C"},
      {"0.0000099", 8, "99 00 00 00 3B", "9.9E-06"},
      {"99999999", 8, "99 99 99 99 48"},
      {"-100000000", 8, "10 00 00 00 C9", "-1E+08"},
      // Half up to D digits, the carry moving the exponent.
      {"12345678.5", 8, "12 34 56 79 48", "12345679", "", Warned::rounded},
      {"12345678.49999", 8, "12 34 56 78 48", "12345678", "", Warned::rounded},
      {"99999999.5", 8, "10 00 00 00 49", "1E+08", "", Warned::rounded},
      {"19999999.5", 8, "20 00 00 00 48", "20000000", "", Warned::rounded},
      {"123456785", 8, "12 34 56 79 49", "1.2345679E+08", "", Warned::rounded},
      // The limits, and one step past each.
      {"1E-64", 8, "10 00 00 00 01"},
      {"9.9999999E+62", 8, "99 99 99 99 7F"},
      {"1E+63", 8, "", "item 1 (\"1E+63\"): a number of 1E+63 or more (SYNTAX ERROR)"},
      {"9.99999995E62", 8, "",
       "item 1 (\"9.99999995E62\"): a number of 1E+63 or more (SYNTAX ERROR)"},
      // At exponent -64 the digits stay with the exponent byte 00, of
      // either sign: a zero to the interpreter, and so a warning.
      {"5E-65", 8, "50 00 00 00 00", "#5000000000", "[{\"raw\":\"5000000000\"}]",
       Warned::kept_as_zero},
      {"9.9999999E-65", 8, "99 99 99 99 00", "#9999999900", "[{\"raw\":\"9999999900\"}]",
       Warned::kept_as_zero},
      {"-1.5E-65", 8, "15 00 00 00 00", "#1500000000", "[{\"raw\":\"1500000000\"}]",
       Warned::kept_as_zero},
      {"1E-65", 8, "10 00 00 00 00", "0", "", Warned::kept_as_zero},
      {"-1E-65", 8, "10 00 00 00 00", "0", "", Warned::kept_as_zero},
      {"9.9999999E-66", 8, "",
       "item 1 (\"9.9999999E-66\"): a number below 1E-65 other than 0 (SYNTAX ERROR)"},
      // Bytes no WRITE gives: kept raw.
      {"#1000000080", 8, "10 00 00 00 80", "#1000000080", "[{\"raw\":\"1000000080\"}]"},
      {"#1A00000041", 8, "1A 00 00 00 41", "#1A00000041", "[{\"raw\":\"1A00000041\"}]"},
      // The four precisions.
      {"1", 10, "10 00 00 00 00 41"},
      {"-123456789012", 12, "12 34 56 78 90 12 CC"},
      {"1", 14, "10 00 00 00 00 00 00 41"},
      {"12345678901234.5", 14, "12 34 56 78 90 12 35 4E", "12345678901235", "", Warned::rounded},
      {"0.00000000012345678901", 10, "12 34 56 78 90 37", "1.23456789E-10", "", Warned::rounded},
      // Strings: 03 n under 256 bytes, 02 hi lo from 256 on.
      {"\"\"", 8, "03 00"},
      {"\"" + a255 + "\"", 8, "03 FF" + hex_of(a255)},
      {"\"" + a256 + "\"", 8, "02 01 00" + hex_of(a256)},
      {"#02000548454C4C4F", 8, "02 00 05 48 45 4C 4C 4F", "#02000548454C4C4F",
       "[{\"raw\":\"02000548454C4C4F\"}]"},
      {"\"say \"\"hi\"\", {x}\"", 8, "03 0D 73 61 79 20 22 68 69 22 2C 20 7B 78 7D",
       "\"say \"\"hi\"\", {7B}x}\"", "[\"say \\\"hi\\\", {x}\"]"},
      {"\"{41}{7b}{0D}\"", 8, "03 06 41 7B 37 62 7D 0D", "\"A{7B}7b}{0D}\"",
       "[\"A{7b}\\r\"]"},
  };
  // The every-byte row sets both listed texts itself, so the defaults below leave it alone.
  rows.push_back(every_byte_row());
  for (auto& row : rows) {
    // A refused row keeps its reason in csv and gets no JSON text.
    if (row.stored.empty()) continue;
    if (row.csv.empty()) row.csv = row.typed;
    // The JSON default wraps the CSV text in brackets: "1" gives "[1]".
    if (row.json.empty()) row.json = "[" + row.csv + "]";
  }
  return rows;
}

// Builds the whole table again on each call, then keeps the rows of this precision that have
// bytes.
std::vector<DataRow> data_rows_of(unsigned digits) {
  std::vector<DataRow> rows;
  for (const auto& row : data_rows())
    if (row.digits == digits && !row.stored.empty()) rows.push_back(row);
  return rows;
}

}  // namespace kel_test
