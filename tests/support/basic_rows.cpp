#include "tests/support/basic_rows.h"

namespace kel_test {

std::vector<BasicRow> basic_rows() {
  std::vector<BasicRow> rows = {
      // The line number: leading spaces and zeros go, the space after it stays.
      {"10 PRINT", "06 0A 00 20 82 0D"},
      {"  0011PRINT", "05 0B 00 82 0D", "11PRINT"},
      {"0", "04 00 00 0D"},
      {"65535  X", "07 FF FF 20 20 58 0D"},
      // Outside strings ] ; : are read as ) , \ .
      {"12 X]=Y;Z:W", "0D 0C 00 20 58 29 F5 59 2C 5A 5C 57 0D", "12 X)=Y,Z\\W"},
      // The first entry of the table wins, also inside names; case counts.
      {"13 FORM=TOTAL+INTO", "0F 0D 00 20 81 4D F5 B1 54 41 4C E3 C6 4F 0D"},
      {"14 print", "0A 0E 00 20 70 72 69 6E 74 0D"},
      {"15 FILESIZE FILE INPUT INP INT INCHAR$", "10 0F 00 20 BD 20 BB 20 86 20 D9 20 C6 20 BA 0D"},
      // A token that two entries share is listed as the first.
      {"16 [=>=<>=<=<> <,>", "0F 10 00 20 E0 EF F0 EF F0 F1 20 F4 2C F6 0D", "16 (>=<=>=<=<> <,>"},
      {"17 !A^2-B*C/D", "0F 11 00 20 92 41 E1 32 E5 42 E2 43 E7 44 0D"},
      {"18 X=NOT A AND B OR C", "12 12 00 20 58 F5 F7 20 41 20 EC 20 42 20 ED 20 43 0D"},
      // Strings are copied, closed or not.
      {"19 PRINT \"A;B:GOTO 5\"", "13 13 00 20 82 20 22 41 3B 42 3A 47 4F 54 4F 20 35 22 0D"},
      {"20 PRINT \"A;B", "0B 14 00 20 82 20 22 41 3B 42 0D"},
      // After SAVE and its kind the rest is kept; after REM and DATA it is not.
      {"21 NSAVE \"X\";Y GOTO 5", "13 15 00 20 A9 20 22 58 22 3B 59 20 47 4F 54 4F 20 35 0D"},
      {"22 CAT;LOAD", "0B 16 00 20 AF 3B 4C 4F 41 44 0D"},
      {"23 REM A;PRINT", "0A 17 00 20 8F 20 41 2C 82 0D", "23 REM A,PRINT"},
      {"24 DATA 1;2", "0A 18 00 20 87 20 31 2C 32 0D", "24 DATA 1,2"},
      // Line numbers after GOTO and its kind become operands.
      {"25 GOTO 0100", "0A 19 00 20 88 20 9A 64 00 0D", "25 GOTO 100"},
      {"26 ON X GOTO 10, 20 ,30",
       "18 1A 00 20 93 20 58 20 88 20 9A 0A 00 2C 20 9A 14 00 20 2C 9A 1E 00 0D"},
      {"27 GOSUB 1;2", "0E 1B 00 20 89 20 9A 01 00 2C 9A 02 00 0D", "27 GOSUB 1,2"},
      {"28 GOTO 10.5", "0C 1C 00 20 88 20 9A 0A 00 2E 35 0D"},
      {"29 GOTO X*10", "0B 1D 00 20 88 20 58 E2 31 30 0D"},
      {"30 IF X THEN 269 ELSE 65535",
       "14 1E 00 20 84 20 58 20 B2 20 9A 0D 01 20 B4 20 9A FF FF 0D"},
      {"31 ERRSET 5,L,E:EXIT 6:RESTORE 7",
       "1A 1F 00 20 9F 20 9A 05 00 2C 4C 2C 45 5C 96 20 9A 06 00 5C 8E 20 9A 07 00 0D",
       "31 ERRSET 5,L,E\\EXIT 6\\RESTORE 7"},
      {"32 IF X THEN PRINT", "0C 20 00 20 84 20 58 20 B2 20 82 0D"},
      // {XX} stands for a byte LIST can't show; any other braces are text.
      {"33 {05}{7F}{C0}\"{0D}\"", "0B 21 00 20 05 7F C0 22 0D 22 0D"},
      {"34 {41}{7f}{", "0E 22 00 20 7B 34 31 7D 7B 37 66 7D 7B 0D"},
      {"35 {7B}05}{7B}05}", "0D 23 00 20 7B 30 35 7D 7B 30 35 7D 0D"},
      {"36 X{9A}", "07 24 00 20 58 9A 0D"},
      // CHR$ and ASC are neighbours in the table and in the token bytes.
      {"37 X=ASC(CHR$(65))", "0F 25 00 20 58 F5 B6 E0 B5 E0 36 35 29 29 0D"},
      {"38 APPEND F;X", "0A 26 00 20 A7 20 46 3B 58 0D"},
      // The closing quote ends the string, so the ; after it is crunched.
      {"39 PRINT \"A\";B", "0C 27 00 20 82 20 22 41 22 2C 42 0D", "39 PRINT \"A\",B"},
      // Kept as typed still reads {XX}; 0x1F is the last control byte, 0x7E
      // the last byte shown as it is.
      {"40 SAVE {05}", "08 28 00 20 AA 20 05 0D"},
      {"41 LOAD {1F};X~", "0B 29 00 20 A5 20 1F 3B 58 7E 0D"},
  };
  for (auto& row : rows)
    if (row.listed.empty()) row.listed = row.typed;
  return rows;
}

std::string bytes_of(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace kel_test
