/*
 * Holds the one ordered keyword table, pairing each keyword's text with its token and with how the
 * rest of the line is handled, and answers three lookups by scanning it from the top. Text becomes
 * a token for crunching, a token becomes text for listing, and a token gives its After kind. Each
 * lookup stops at the first matching entry, so the table's order decides which keyword wins a
 * prefix match and which text a shared token lists as.
 */
#include "basic/keywords.h"

#include <array>

namespace basic {
namespace {

// Short names keep the table rows short; a row that names neither kind takes After::text from
// Keyword's default.
constexpr After kept = After::kept_as_typed;
constexpr After numbers = After::line_numbers;

// In the order the interpreter tries them: a longer keyword that begins with
// a shorter one must come first (>= before >), and the order also decides
// which text a shared token is listed as.
constexpr std::array<Keyword, 97> table{{
    {"LET", token::let}, {"FOR", token::for_}, {"PRINT", token::print}, {"NEXT", token::next},
    {"IF", token::if_}, {"READ", token::read}, {"INPUT", token::input}, {"DATA", token::data},
    {"GOTO", token::goto_, numbers}, {"GOSUB", token::gosub, numbers}, {"RETURN", token::return_},
    {"DIM", token::dim}, {"STOP", token::stop}, {"END", token::end},
    {"RESTORE", token::restore, numbers}, {"REM", token::rem}, {"FN", token::fn},
    {"DEF", token::def}, {"!", token::bang}, {"ON", token::on}, {"OUT", token::out},
    {"FILL", token::fill}, {"EXIT", token::exit, numbers}, {"OPEN", token::open},
    {"CLOSE", token::close}, {"WRITE", token::write}, {"CHAIN", token::chain},
    {"LINE", token::line}, {"DESTROY", token::destroy}, {"CREATE", token::create},
    {"ERRSET", token::errset, numbers}, {"RUN", token::run}, {"LIST", token::list},
    {"MEMSET", token::memset}, {"SCR", token::scr}, {"AUTO", token::auto_},
    {"LOAD", token::load, kept}, {"CONT", token::cont}, {"APPEND", token::append, kept},
    {"REN", token::ren}, {"NSAVE", token::nsave, kept}, {"SAVE", token::save, kept},
    {"BYE", token::bye}, {"EDIT", token::edit}, {"DEL", token::del}, {"PSIZE", token::psize},
    {"CAT", token::cat, kept}, {"STEP", token::step}, {"TO", token::to},
    {"THEN", token::then, numbers}, {"SIZE", token::size}, {"TAB", token::tab},
    {"ELSE", token::else_, numbers}, {"CHR$", token::chr_string}, {"ASC", token::asc},
    {"VAL", token::val}, {"STR$", token::str_string}, {"NOENDMARK", token::noendmark},
    {"INCHAR$", token::inchar_string}, {"FILESIZE", token::filesize}, {"FILEPTR", token::fileptr},
    {"FILE", token::file}, {"(", token::parenthesis}, {"[", token::parenthesis},
    {"*", token::times}, {"+", token::plus}, {"-", token::minus}, {"/", token::divide},
    {"AND", token::and_}, {"OR", token::or_}, {">=", token::greater_equal},
    {"<=", token::less_equal}, {"<>", token::not_equal}, {"=>", token::greater_equal},
    {"=<", token::less_equal}, {"<", token::less}, {"=", token::equal}, {">", token::greater},
    {"NOT", token::not_}, {"^", token::power}, {"INT", token::int_}, {"LEN", token::len},
    {"CALL", token::call}, {"RND", token::rnd}, {"SGN", token::sgn}, {"SIN", token::sin},
    {"SQRT", token::sqrt}, {"ATN", token::atn}, {"INFO", token::info}, {"FREE", token::free},
    {"INP", token::inp}, {"EXAM", token::exam}, {"ABS", token::abs}, {"COS", token::cos},
    {"LOG", token::log}, {"EXP", token::exp}, {"TYP", token::typ},
}};

}  // namespace

// starts_with compares exact bytes, so "let" matches nothing while "LET" matches. Given "<>X", the
// entry "<>" is reached before "<" and yields not_equal with length 2. Empty text matches no
// entry, since no keyword's text is empty.
std::optional<KeywordMatch> match_keyword(std::string_view text) {
  for (const Keyword& keyword : table)
    if (text.starts_with(keyword.text)) return KeywordMatch{keyword.token, keyword.text.size()};
  return std::nullopt;
}

// The scan stops at the first entry, so greater_equal lists as ">=" rather than "=>". A byte no
// entry has, such as 0x9A, gives an empty view, which needs_escape relies on.
std::string_view keyword_text(unsigned char token) {
  for (const Keyword& keyword : table)
    if (keyword.token == token) return keyword.text;
  return {};
}

// A byte below 0x80, or any byte no entry has, falls through to After::text.
After what_follows(unsigned char token) {
  for (const Keyword& keyword : table)
    if (keyword.token == token) return keyword.after;
  return After::text;
}

}  // namespace basic
