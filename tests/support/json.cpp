/*
 * Parses JSON text by recursive descent. parse_json builds a Reader over the text. Its value
 * method looks at the first non-space byte and hands off to the array, object, string, number or
 * keyword reader, and the array and object readers call value again for nested items. The Reader's
 * only state is the byte offset at_, which moves forward as bytes are consumed and appears in
 * every error fail raises. The resulting Json tree is read through at and the as_ accessors, which
 * throw when a member is absent or of another kind.
 */
#include "tests/support/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace kel_test {
namespace {

// Deep enough for any data file of the tests, shallow enough that hostile
// nesting can't exhaust the stack.
constexpr int deepest_nesting = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The whole text must be one value, so trailing bytes other than white space, as in "1 2", fail
  // here.
  Json document() {
    Json value = this->value(0);
    skip_space();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(at_));
  }

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // Returns '\0' past the end, which no caller accepts, so truncated text ends in an error rather
  // than a read out of bounds.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }

  // substr clamps at the end of the text, so a word cut short, such as "tru", simply fails to
  // match.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Json value(int depth) {
    // A scalar inside 64 nested arrays sits at depth 64 and is read. Inside 65 it sits at depth 65
    // and fails.
    if (depth > deepest_nesting) fail("nesting too deep");
    skip_space();
    Json out;
    const char c = peek();
    if (c == '{') {
      out.kind = Json::Kind::object;
      read_object(out, depth);
    } else if (c == '[') {
      out.kind = Json::Kind::array;
      read_array(out, depth);
    } else if (c == '"') {
      out.kind = Json::Kind::string;
      out.string = read_string();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      out.kind = Json::Kind::number;
      out.number = read_number();
    } else if (take_word("true")) {
      out.kind = Json::Kind::boolean;
      out.boolean = true;
    } else if (take_word("false")) {
      // false relies on the default of boolean, and null needs no assignment because kind starts
      // as null.
      out.kind = Json::Kind::boolean;
    } else if (!take_word("null")) {
      fail("no JSON value");
    }
    return out;
  }

  void read_array(Json& out, int depth) {
    expect('[');
    skip_space();
    if (peek() == ']') return void(++at_);
    for (;;) {
      out.items.push_back(value(depth + 1));
      skip_space();
      if (peek() == ']') return void(++at_);
      // A trailing comma, as in [1,], sends ']' to value, which fails with "no JSON value".
      expect(',');
    }
  }

  void read_object(Json& out, int depth) {
    expect('{');
    skip_space();
    if (peek() == '}') return void(++at_);
    for (;;) {
      skip_space();
      std::string name = read_string();
      skip_space();
      expect(':');
      // Duplicate names are all kept in order, and Json::at returns the first of them.
      out.members.push_back({std::move(name), value(depth + 1)});
      skip_space();
      if (peek() == '}') return void(++at_);
      expect(',');
    }
  }

  unsigned hex4() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) fail("bad \\u escape");
      code = code * 16 + static_cast<unsigned>(digit);
      ++at_;
    }
    return code;
  }

  // hex4 yields at most 0xFFFF, so three bytes cover every code; for example, 0xE9 becomes 0xC3
  // 0xA9.
  static void put_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  char escaped(char c) {
    switch (c) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      // fail never returns, so no value is needed after the default.
      default: fail("bad escape");
    }
  }

  std::string read_string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      // The cast stops bytes from 0x80 up from reading as negative and being refused; they pass
      // through unchanged.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
      } else if (peek() == 'u') {
        ++at_;
        const unsigned code = hex4();
        // The data files hold no characters beyond the first plane.
        if (code >= 0xD800 && code <= 0xDFFF) fail("surrogate \\u escape");
        put_utf8(out, code);
      } else {
        out += escaped(peek());
        ++at_;
      }
    }
  }

  void digits() {
    const std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    if (at_ == start) fail("digit expected");
  }

  double read_number() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    // A leading zero ends the integer part, so "01" reads as 0 and the 1 that follows is refused
    // by the next reader. A leading '+' never reaches here, because value only sends '-' and
    // digits.
    if (peek() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (peek() == '.') ++at_, digits();
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      digits();
    }
    double value = 0;
    // from_chars parses exactly the span scanned above, and an exponent such as 1e999 reports out
    // of range and fails.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_) fail("number out of range");
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Json parse_json(std::string_view text) { return Reader(text).document(); }

const Json& Json::at(std::string_view name) const {
  if (kind != Kind::object) throw std::runtime_error("JSON: not an object");
  for (const Member& member : members)
    if (member.name == name) return member.value;
  throw std::runtime_error("JSON: no member \"" + std::string(name) + "\"");
}

const std::string& Json::as_string() const {
  if (kind != Kind::string) throw std::runtime_error("JSON: not a string");
  return string;
}

int Json::as_int() const {
  // Rejects fractions and anything beyond ±1e9, so the cast below stays within a 32-bit int.
  if (kind != Kind::number || number != std::trunc(number) || std::fabs(number) > 1e9)
    throw std::runtime_error("JSON: not an integer");
  return static_cast<int>(number);
}

std::vector<std::string> Json::as_strings() const {
  if (kind != Kind::array) throw std::runtime_error("JSON: not an array");
  std::vector<std::string> out;
  // Each item must itself be a string, or as_string throws.
  for (const Json& item : items) out.push_back(item.as_string());
  return out;
}

}  // namespace kel_test
