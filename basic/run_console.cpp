#include "basic/run_console.h"

#include <csignal>

namespace basic::run {

volatile std::sig_atomic_t interrupted = 0;

namespace {
void on_interrupt(int) { interrupted = 1; }
}  // namespace

// Without SA_RESTART, so that a read waiting at an INPUT returns.
void catch_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

void Console::text(const char* characters, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (column_ >= width_) new_line();
    put(characters[i]);
  }
}

void Console::number(const char* characters, std::size_t length) {
  if (column_ > 0 && column_ + length > width_) new_line();
  text(characters, length);
}

void Console::tab(unsigned long column) {
  while (column_ < column) put(' ');
}

void Console::new_line() {
  std::putc('\n', out_);
  column_ = 0;
}

Console::Read Console::take_line() {
  flush();
  reply_length_ = 0;
  int c = 0;
  while ((c = std::getc(in_)) != EOF && c != '\n')
    if (reply_length_ < longest_reply) reply_[reply_length_++] = static_cast<char>(c);
  if (c == EOF) {
    if (interrupted != 0) return Read::interrupted;
    if (reply_length_ == 0) return Read::end;
  }
  if (reply_length_ > 0 && reply_[reply_length_ - 1] == '\r') --reply_length_;
  reply_[reply_length_] = '\0';
  return Read::line;
}

// What is typed stays on the line (a terminal showed it, or the echo
// writes it), and so does the line end unless INPUT1 keeps the line.
Console::Read Console::read_line(bool keep_line) {
  const Read read = take_line();
  if (read != Read::line) return read;
  if (echo_) std::fwrite(reply_.data(), 1, reply_length_, out_);
  if (keep_line) {
    column_ += static_cast<unsigned>(reply_length_);
  } else {
    if (echo_) std::putc('\n', out_);
    column_ = 0;
  }
  return Read::line;
}

Console::Read Console::read_key(unsigned char& key) {
  const Read read = take_line();
  if (read == Read::line) key = reply_length_ == 0 ? '\r' : static_cast<unsigned char>(reply_[0]);
  return read;
}

}  // namespace basic::run
