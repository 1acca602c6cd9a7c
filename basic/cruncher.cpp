/*
 * Turns one typed line of a BASIC listing into the bytes the interpreter stores, and builds a
 * whole program from such lines. The Cruncher first checks every character and reads the leading
 * line number. It then steps through the body, storing keyword tokens from match_keyword,
 * line-number operands after tokens that what_follows marks, and strings and {XX} escapes as
 * typed. crunch_line accepts a line only if list_line's text for it crunches back to the same
 * bytes. ProgramAssembler appends each record to one of two pools, keeping its offset and length
 * under its line number; compact copies the records in force, in number order, into the other
 * pool.
 */
#include "basic/cruncher.h"

#include <algorithm>
#include <cstdio>

#include "basic/keywords.h"
#include "basic/lister.h"

namespace basic {
namespace {

// The ceiling take_number saturates at, one past the highest line number; callers detect an
// overflow by comparing with it.
constexpr unsigned too_big = highest_line_number + 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Outside strings the interpreter reads these as their neighbours on the
// keyboard's other shift: ] as ), ; as , and : as the statement separator \.
char substitute(char c) {
  // substitute returns any other character unchanged, so crunch_next can test substitute(c) != c
  // to spot the three.
  switch (c) {
    case ']': return ')';
    case ';': return ',';
    case ':': return '\\';
    default: return c;
  }
}

class Cruncher {
 public:
  // The cruncher keeps a view of the text and a reference to the output line, so both must outlive
  // it; run writes straight into line.
  Cruncher(std::string_view text, CrunchedLine& line) : text_(text), line_(line) {}

  // A refusal from either first step ends the work with nothing crunched; after that, crunch_next
  // does the advancing and the loop has no body.
  CrunchResult run() {
    if (!check_characters() || !take_line_number()) return result_;
    while (more() && crunch_next()) {
    }
    return result_;
  }

 private:
  // This also stops at the first refusal, which ends every copying loop as soon as a store fails.
  bool more() const { return at_ < text_.size() && result_.refusal == Refusal::none; }
  char peek() const { return text_[at_]; }

  // Only the first refusal is kept, so a later failure cannot hide its cause; the false return
  // lets callers write return refuse(...).
  bool refuse(Refusal refusal) {
    if (result_.refusal == Refusal::none) result_.refusal = refusal;
    return false;
  }

  // Once body is full, nothing more is written and line_too_long is set; size never passes
  // body.size().
  bool store(unsigned char byte) {
    if (line_.size == line_.body.size()) return refuse(Refusal::line_too_long);
    line_.body[line_.size++] = byte;
    return true;
  }

  // The whole text is checked before any parsing, and the offending byte is kept for describe's
  // 0x%02X; a TAB, for example, gives control_character with byte 0x09.
  bool check_characters() {
    for (const char c : text_) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) {
        result_.byte = byte;
        return refuse(byte >= 0x80 ? Refusal::high_byte : Refusal::control_character);
      }
    }
    return true;
  }

  // A run of digits as a number, too_big for any above 65535.
  unsigned take_number() {
    // value is clamped at too_big after every digit, so it never grows past it and value * 10
    // cannot wrap; "0010" gives 10, while "70000" reaches 70000 at its fifth digit and ends as
    // too_big.
    unsigned value = 0;
    for (; at_ < text_.size() && is_digit(peek()); ++at_)
      value = std::min(too_big, value * 10 + static_cast<unsigned>(peek() - '0'));
    return value;
  }

  // The body starts right after the digits, a space there included.
  bool take_line_number() {
    while (at_ < text_.size() && peek() == ' ') ++at_;
    // Leading spaces are skipped, but the first other character must be a digit.
    if (at_ == text_.size() || !is_digit(peek())) return refuse(Refusal::no_line_number);
    line_.number = take_number();
    if (line_.number == too_big) return refuse(Refusal::line_number_too_big);
    return true;
  }

  // Stores the byte an escape at the current place stands for; false where
  // none stands there.
  bool take_escape() {
    // read_escape is given the rest of the text; on a match, the byte it returns is stored and at_
    // skips escape_length characters.
    const auto byte = read_escape(text_.substr(at_));
    if (!byte) return false;
    // A failed store is not reported here; it sits in result_, and more() then ends the loops.
    store(*byte);
    at_ += escape_length;
    return true;
  }

  void copy_one() {
    // Either way at_ moves forward, so every caller of copy_one makes progress.
    if (!take_escape()) store(static_cast<unsigned char>(text_[at_++]));
  }

  void copy_string() {
    // Copying the opening quote first keeps the loop from taking it for the closing one; a string
    // never closed runs to the line's end.
    copy_one();  // the opening quote
    while (more()) {
      // The test is made before copy_one, which moves at_ past the character.
      const bool closing = peek() == '"';
      copy_one();
      if (closing) return;
    }
  }

  void copy_spaces() {
    while (more() && peek() == ' ') copy_one();
  }

  // Numbers after GOTO and the like: each a run of digits, with spaces
  // around it and a comma (or a ; read as one) before the next.
  void take_line_numbers() {
    // For "GOTO 100,200", each number is stored as line_number_mark and then its low and high
    // bytes (100 becomes 64 00), with a ',' between the numbers. The first non-digit hands the
    // rest of the line back to crunch_next.
    for (;;) {
      copy_spaces();
      if (!more() || !is_digit(peek())) return;
      const unsigned number = take_number();
      if (number == too_big) {
        refuse(Refusal::operand_too_big);
        return;
      }
      store(line_number_mark);
      store(static_cast<unsigned char>(number & 0xFF));
      store(static_cast<unsigned char>(number >> 8));
      copy_spaces();
      // A ';' counts as the comma here, but ',' is what gets stored.
      if (!more() || substitute(peek()) != ',') return;
      store(',');
      ++at_;
    }
  }

  // One step of the line outside strings; false at the end of the line.
  bool crunch_next() {
    // Escapes are tried first, so a {XX} outside a string gives its byte and is never matched as
    // part of a keyword.
    if (take_escape()) return true;
    const char c = peek();
    if (c == '"') {
      copy_string();
      return true;
    }
    // Spaces and the three substituted characters are stored on their own and never start a
    // keyword.
    if (c == ' ' || substitute(c) != c) {
      store(static_cast<unsigned char>(substitute(c)));
      ++at_;
      return true;
    }
    const auto keyword = match_keyword(text_.substr(at_));
    if (!keyword) {
      // With no keyword here, a single character (a letter, a digit or an operator) is copied and
      // matching resumes at the next one.
      copy_one();
      return true;
    }
    store(keyword->token);
    at_ += keyword->length;
    switch (what_follows(keyword->token)) {
      // The rest of the line is copied without substitution, and returning false ends run's loop.
      case After::kept_as_typed:
        while (more()) copy_one();
        return false;
      case After::line_numbers:
        take_line_numbers();
        return true;
      case After::text:
        return true;
    }
    return true;
  }

  std::string_view text_;
  CrunchedLine& line_;
  std::size_t at_ = 0;
  CrunchResult result_;
};

// The line is reset, so bytes from an earlier use of it do not carry over; no round-trip check is
// made here.
CrunchResult crunch_only(std::string_view text, CrunchedLine& line) {
  line.size = 0;
  line.number = 0;
  return Cruncher(text, line).run();
}

}  // namespace

// The listing is crunched without its own round-trip check. A refusal, another number or other
// bytes all count as a mismatch.
bool lists_back(const Line& line) {
  ListedLine text{};
  const Listed listed = list_line(line, text);
  CrunchedLine again;
  // && short-circuits, so the bytes are compared only once the sizes agree.
  return crunch_only({text.data(), listed.length}, again).refusal == Refusal::none &&
         again.number == line.number && again.size == line.body.size() &&
         std::equal(line.body.begin(), line.body.end(), again.body.begin());
}

CrunchResult crunch_line(std::string_view text, CrunchedLine& line) {
  CrunchResult result = crunch_only(text, line);
  // Only a line that crunched without a refusal is listed back.
  if (result.refusal == Refusal::none && !lists_back({line.number, line.bytes()}))
    result.refusal = Refusal::lists_otherwise;
  return result;
}

void describe(const CrunchResult& result, ReasonText& text) {
  // Every case gets a format string; result.byte is always passed, and snprintf ignores it where
  // the format has no %02X.
  const char* reason = "";
  switch (result.refusal) {
    case Refusal::none: reason = "no problem"; break;
    case Refusal::control_character: reason = "a control character (0x%02X)"; break;
    case Refusal::high_byte: reason = "a byte from 0x80 (0x%02X)"; break;
    case Refusal::no_line_number: reason = "no line number"; break;
    case Refusal::line_number_too_big:
      reason = "a line number above 65535 (OUT OF BOUNDS ERROR)";
      break;
    case Refusal::operand_too_big:
      reason = "a line number above 65535 after GOTO or the like (OUT OF BOUNDS ERROR)";
      break;
    case Refusal::line_too_long: reason = "the line would take more than 255 bytes"; break;
    case Refusal::lists_otherwise:
      reason = "LIST would show it as text that crunches to other bytes";
      break;
  }
  std::snprintf(text.data(), text.size(), reason, result.byte);
}

// length is the record's size, body plus shortest_record. live is the size of the records in force
// after the line replaces any record of the same number, whose length_ is 0 if none exists. With
// live_ at 100, an old record of 8 bytes and a new one of 12, live is 104, and 105 must fit
// counting the end mark.
bool ProgramAssembler::add(const CrunchedLine& line) {
  const std::size_t length = line.size + shortest_record;
  const std::size_t live = live_ - length_[line.number] + length;
  if (live + 1 > largest_program) return false;
  // Compacting drops the bytes of replaced records before appending.
  if (used_ + length > largest_program) compact();
  // The old record's bytes stay in the pool, but with its offset overwritten it is no longer in
  // force.
  offset_[line.number] = static_cast<std::uint32_t>(used_);
  length_[line.number] = static_cast<std::uint8_t>(length);
  used_ += put_record(line.number, line.bytes(), pools_[current_], used_);
  live_ = live;
  return true;
}

// Walking every line number in ascending order leaves the copied records sorted. Copying into the
// other pool keeps a record from overwriting ones not yet moved.
void ProgramAssembler::compact() {
  ProgramBuffer& from = pools_[current_];
  ProgramBuffer& to = pools_[1 - current_];
  std::size_t at = 0;
  for (std::size_t number = 0; number < line_numbers; ++number) {
    const std::size_t length = length_[number];
    if (length == 0) continue;
    std::copy_n(from.begin() + offset_[number], length,
                to.begin() + static_cast<std::ptrdiff_t>(at));
    offset_[number] = static_cast<std::uint32_t>(at);
    at += length;
  }
  current_ = 1 - current_;
  used_ = at;
}

// The span points into the current pool, so a later add or program call can change what it shows.
std::span<const unsigned char> ProgramAssembler::program() {
  compact();
  pools_[current_][used_] = end_mark;
  return {pools_[current_].data(), used_ + 1};
}

}  // namespace basic
