#include "basic/lister.h"

#include <algorithm>
#include <cstdio>

#include "basic/keywords.h"

namespace basic {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";
constexpr unsigned char close_brace = '}';

int hex_value(char digit) {
  const std::size_t at = hex_digits.find(digit);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

class LineWriter {
 public:
  explicit LineWriter(ListedLine& out) : out_(out) {}
  void put(char c) { out_[length_++] = c; }
  void put(std::string_view text) {
    for (const char c : text) put(c);
  }
  void put_number(unsigned value) {
    std::array<char, 6> digits{};
    const int n = std::snprintf(digits.data(), digits.size(), "%u", value);
    put(std::string_view(digits.data(), static_cast<std::size_t>(n)));
  }
  void put_escape(unsigned char byte) {
    put(static_cast<char>(open_brace));
    put(hex_digits[byte >> 4]);
    put(hex_digits[byte & 0xF]);
    put(static_cast<char>(close_brace));
  }
  // A '{' from the body, which may have to be written as an escape once the
  // text after it is known.
  void put_brace() {
    braces_[brace_count_++] = length_;
    put(static_cast<char>(open_brace));
  }
  // Writes {7B} for every '{' that the text after it would make read as an
  // escape. Whether it does depends on the three characters after it alone,
  // which a '{' among them keeps from reading as hex digits and '}' however
  // it is written: so the braces can be settled from the last to the first.
  void settle_braces() {
    for (std::size_t k = brace_count_; k-- > 0;) {
      const std::size_t at = braces_[k];
      if (!read_escape(std::string_view(out_.data() + at, length_ - at))) continue;
      std::copy_backward(out_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         out_.begin() + static_cast<std::ptrdiff_t>(length_),
                         out_.begin() + static_cast<std::ptrdiff_t>(length_ + 3));
      out_[at + 1] = '7', out_[at + 2] = 'B', out_[at + 3] = static_cast<char>(close_brace);
      length_ += 3;
    }
  }
  std::size_t length() const { return length_; }

 private:
  ListedLine& out_;
  std::size_t length_ = 0;
  std::array<std::size_t, longest_body> braces_{};
  std::size_t brace_count_ = 0;
};

}  // namespace

bool needs_escape(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return true;
  return byte >= 0x80 && keyword_text(byte).empty();
}

std::optional<unsigned char> read_escape(std::string_view text) {
  if (text.size() < escape_length || text[0] != static_cast<char>(open_brace) ||
      text[3] != static_cast<char>(close_brace))
    return std::nullopt;
  const int high = hex_value(text[1]);
  const int low = hex_value(text[2]);
  if (high < 0 || low < 0) return std::nullopt;
  const auto byte = static_cast<unsigned char>(16 * high + low);
  if (!needs_escape(byte) && byte != open_brace) return std::nullopt;
  return byte;
}

Listed list_line(const Line& line, ListedLine& out) {
  LineWriter writer(out);
  Listed listed;
  writer.put_number(line.number);
  const auto body = line.body;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const unsigned char byte = body[i];
    if (byte == line_number_mark && body.size() - i > 2) {
      writer.put_number(body[i + 1] + 256u * body[i + 2]);
      i += 2;
    } else if (needs_escape(byte)) {
      writer.put_escape(byte);
      ++listed.escaped;
    } else if (byte >= 0x80) {
      writer.put(keyword_text(byte));
    } else if (byte == open_brace) {
      writer.put_brace();
    } else {
      writer.put(static_cast<char>(byte));
    }
  }
  writer.settle_braces();
  listed.length = writer.length();
  return listed;
}

}  // namespace basic
