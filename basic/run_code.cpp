#include "basic/run_code.h"

#include <algorithm>
#include <string_view>

#include "basic/keywords.h"

namespace basic::run {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return c >= 'A' && c <= 'Z'; }

bool in_format(unsigned char c) {
  return is_digit(c) || c == '#' || c == 'C' || c == 'Z' || c == '$' || c == 'I' || c == 'F' ||
         c == 'E';
}

}  // namespace

void Code::decode(std::span<const unsigned char> program, const Arithmetic& arithmetic) {
  tokens_.clear();
  lines_.clear();
  numbers_.clear();
  text_.clear();
  // Never a null pointer behind an empty literal, so that copying none of
  // its characters is defined.
  text_.reserve(program.size() + 1);
  // Each byte of a body makes at most one token, each line one more.
  tokens_.reserve(program.size() + 1);
  index_.assign(highest_line_number + 1, -1);
  RecordWalk walk(program);
  Line line;
  while (walk.next(line)) {
    index_[line.number] = static_cast<int>(lines_.size());
    lines_.push_back({line.number, static_cast<std::uint32_t>(tokens_.size())});
    decode_line(line, arithmetic);
  }
  stored_size_ = walk.offset() + 1;
}

void Code::decode_line(const Line& line, const Arithmetic& arithmetic) {
  const auto body = line.body;
  std::size_t at = 0;
  auto add = [this](Kind kind, unsigned char byte, std::uint32_t value, std::size_t length = 0) {
    tokens_.push_back({kind, byte, static_cast<std::uint16_t>(length), value});
  };
  while (at < body.size()) {
    const unsigned char c = body[at];
    if (c == ' ') {
      ++at;
    } else if (c == line_number_mark && at + 2 < body.size()) {
      add(Kind::line_number, 0, body[at + 1] | (unsigned{body[at + 2]} << 8));
      at += 3;
    } else if (c == '"') {
      const std::size_t start = ++at;
      while (at < body.size() && body[at] != '"') ++at;
      add(Kind::text, 0, static_cast<std::uint32_t>(text_.size()), at - start);
      text_.insert(text_.end(), body.begin() + static_cast<std::ptrdiff_t>(start),
                   body.begin() + static_cast<std::ptrdiff_t>(at));
      if (at < body.size()) ++at;
    } else if (c == '%') {
      const std::size_t start = ++at;
      while (at < body.size() && in_format(body[at])) ++at;
      add(Kind::format, 0, static_cast<std::uint32_t>(text_.size()), at - start);
      text_.insert(text_.end(), body.begin() + static_cast<std::ptrdiff_t>(start),
                   body.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (is_digit(c) || (c == '.' && at + 1 < body.size() && is_digit(body[at + 1]))) {
      at = decode_number(body, at, arithmetic);
    } else if (is_letter(c)) {
      unsigned slot = static_cast<unsigned>(c - 'A') * 11;
      ++at;
      if (at < body.size() && is_digit(body[at]))
        slot += static_cast<unsigned>(body[at++] - '0') + 1;
      if (at < body.size() && body[at] == '$') {
        add(Kind::string_name, 0, slot);
        ++at;
      } else {
        add(Kind::name, 0, slot);
      }
    } else if (c == '\\') {
      add(Kind::separator, c, 0);
      ++at;
    } else if (c >= 0x80) {
      add(Kind::keyword, c, 0);
      ++at;
      // A remark is text, whatever it holds; the rest of its line is kept
      // for nothing.
      if (c == token::rem) at = body.size();
    } else {
      add(Kind::character, c, 0);
      ++at;
    }
  }
  add(Kind::line_end, 0, line.number);
}

// A literal: digits, a point, more digits, and an exponent whose sign the
// cruncher has stored as the token of + or -.
std::size_t Code::decode_number(std::span<const unsigned char> body, std::size_t at,
                                const Arithmetic& arithmetic) {
  std::array<char, longest_record> text{};
  std::size_t length = 0;
  std::size_t end = at;
  while (end < body.size() && (is_digit(body[end]) || body[end] == '.'))
    text[length++] = static_cast<char>(body[end++]);
  if (end < body.size() && body[end] == 'E') {
    std::size_t after = end + 1;
    char sign = 0;
    if (after < body.size() && (body[after] == token::plus || body[after] == token::minus)) {
      sign = body[after] == token::plus ? '+' : '-';
      ++after;
    }
    if (after < body.size() && is_digit(body[after])) {
      text[length++] = 'E';
      if (sign != 0) text[length++] = sign;
      end = after;
      while (end < body.size() && is_digit(body[end]))
        text[length++] = static_cast<char>(body[end++]);
    }
  }
  std::size_t used = 0;
  Number value;
  const NumberError error = arithmetic.parse(std::string_view(text.data(), length), used, value);
  if (error != NumberError::none || used == 0) {
    tokens_.push_back({Kind::bad_number, 0, 0, 0});
    return end;
  }
  tokens_.push_back({Kind::number, 0, 0, static_cast<std::uint32_t>(numbers_.size())});
  numbers_.push_back(value);
  // What the literal's text holds beyond the number (a second point) is
  // decoded again, as the next token.
  return at + std::min(used, end - at);
}

}  // namespace basic::run
