#include "basic/keywords.h"

#include <array>

namespace basic {
namespace {

constexpr After kept = After::kept_as_typed;
constexpr After numbers = After::line_numbers;

// In the order the interpreter tries them: a longer keyword that begins with
// a shorter one must come first (>= before >), and the order also decides
// which text a shared token is listed as.
constexpr std::array<Keyword, 97> table{{
    {"LET", 0x80}, {"FOR", 0x81}, {"PRINT", 0x82}, {"NEXT", 0x83},
    {"IF", 0x84}, {"READ", 0x85}, {"INPUT", 0x86}, {"DATA", 0x87},
    {"GOTO", 0x88, numbers}, {"GOSUB", 0x89, numbers}, {"RETURN", 0x8A}, {"DIM", 0x8B},
    {"STOP", 0x8C}, {"END", 0x8D}, {"RESTORE", 0x8E, numbers}, {"REM", 0x8F},
    {"FN", 0x90}, {"DEF", 0x91}, {"!", 0x92}, {"ON", 0x93},
    {"OUT", 0x94}, {"FILL", 0x95}, {"EXIT", 0x96, numbers}, {"OPEN", 0x97},
    {"CLOSE", 0x98}, {"WRITE", 0x99}, {"CHAIN", 0x9B}, {"LINE", 0x9C},
    {"DESTROY", 0x9D}, {"CREATE", 0x9E}, {"ERRSET", 0x9F, numbers}, {"RUN", 0xA0},
    {"LIST", 0xA1}, {"MEMSET", 0xA2}, {"SCR", 0xA3}, {"AUTO", 0xA4},
    {"LOAD", 0xA5, kept}, {"CONT", 0xA6}, {"APPEND", 0xA7, kept}, {"REN", 0xA8},
    {"NSAVE", 0xA9, kept}, {"SAVE", 0xAA, kept}, {"BYE", 0xAB}, {"EDIT", 0xAC},
    {"DEL", 0xAD}, {"PSIZE", 0xAE}, {"CAT", 0xAF, kept}, {"STEP", 0xB0},
    {"TO", 0xB1}, {"THEN", 0xB2, numbers}, {"SIZE", 0xBC}, {"TAB", 0xB3},
    {"ELSE", 0xB4, numbers}, {"CHR$", 0xB5}, {"ASC", 0xB6}, {"VAL", 0xB7},
    {"STR$", 0xB8}, {"NOENDMARK", 0xB9}, {"INCHAR$", 0xBA}, {"FILESIZE", 0xBD},
    {"FILEPTR", 0xBE}, {"FILE", 0xBB}, {"(", 0xE0}, {"[", 0xE0},
    {"*", 0xE2}, {"+", 0xE3}, {"-", 0xE5}, {"/", 0xE7},
    {"AND", 0xEC}, {"OR", 0xED}, {">=", 0xEF}, {"<=", 0xF0},
    {"<>", 0xF1}, {"=>", 0xEF}, {"=<", 0xF0}, {"<", 0xF4},
    {"=", 0xF5}, {">", 0xF6}, {"NOT", 0xF7}, {"^", 0xE1},
    {"INT", 0xC6}, {"LEN", 0xCC}, {"CALL", 0xCD}, {"RND", 0xCE},
    {"SGN", 0xCA}, {"SIN", 0xCB}, {"SQRT", 0xC4}, {"ATN", 0xD2},
    {"INFO", 0xD7}, {"FREE", 0xD8}, {"INP", 0xD9}, {"EXAM", 0xDA},
    {"ABS", 0xDB}, {"COS", 0xDC}, {"LOG", 0xDD}, {"EXP", 0xDE},
    {"TYP", 0xDF},
}};

}  // namespace

std::optional<KeywordMatch> match_keyword(std::string_view text) {
  for (const Keyword& keyword : table)
    if (text.starts_with(keyword.text)) return KeywordMatch{keyword.token, keyword.text.size()};
  return std::nullopt;
}

std::string_view keyword_text(unsigned char token) {
  for (const Keyword& keyword : table)
    if (keyword.token == token) return keyword.text;
  return {};
}

After what_follows(unsigned char token) {
  for (const Keyword& keyword : table)
    if (keyword.token == token) return keyword.after;
  return After::text;
}

}  // namespace basic
