// The terminal of a run: the output line with its width and automatic
// breaks, and the lines INPUT reads. The interpreter's other channels (the
// data files of a later release) stand beside it.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>

namespace basic::run {

inline constexpr unsigned default_width = 80;
inline constexpr unsigned narrowest_width = 10;
inline constexpr unsigned widest_width = 165;
// A reply longer than this is cut: no terminal line of the machine's is.
inline constexpr std::size_t longest_reply = 4096;

class Console {
 public:
  // `echo`: write each line read after its prompt, as a terminal shows what
  // is typed; for input that is not a terminal.
  Console(std::FILE* out, std::FILE* in, bool echo) : out_(out), in_(in), echo_(echo) {}

  // Characters of a string: a character that would land past the width
  // goes to a new line first, so strings are cut anywhere.
  void text(const char* characters, std::size_t length);
  // A number is never cut: where it does not fit on the rest of the line,
  // it starts a new one.
  void number(const char* characters, std::size_t length);
  // Spaces up to column `column`, whatever the width; nothing where the
  // line is already there.
  void tab(unsigned long column);
  void new_line();
  // A new line where the line holds something: before a message.
  void end_line() {
    if (column_ != 0) new_line();
  }
  unsigned column() const { return column_; }
  void set_width(unsigned width) { width_ = width; }

  enum class Read { line, end, interrupted };
  // The next line of input, without its line end; echoed when asked, with
  // the line end unless `keep_line` (INPUT1).
  Read read_line(bool keep_line);
  const char* reply() const { return reply_.data(); }
  std::size_t reply_length() const { return reply_length_; }
  // One key: the first character of the next line (CR for an empty one);
  // the rest of the line goes with it.
  Read read_key(unsigned char& key);

  void flush() { std::fflush(out_); }

 private:
  Read take_line();
  void put(char c) {
    std::putc(c, out_);
    ++column_;
  }

  std::FILE* out_;
  std::FILE* in_;
  bool echo_;
  unsigned column_ = 0;
  unsigned width_ = default_width;
  std::array<char, longest_reply + 1> reply_{};
  std::size_t reply_length_ = 0;
};

// Set by SIGINT, read between statements.
extern volatile std::sig_atomic_t interrupted;
void catch_interrupt();

}  // namespace basic::run
