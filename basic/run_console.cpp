#include "basic/run_console.h"

#include <cerrno>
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

Console::Read Console::read_line(bool keep_line) {
  flush();
  reply_length_ = 0;
  int c = 0;
  errno = 0;
  while ((c = std::getc(in_)) != EOF && c != '\n')
    if (reply_length_ < longest_reply) reply_[reply_length_++] = static_cast<char>(c);
  if (c == EOF) {
    if (interrupted != 0) return Read::interrupted;
    if (reply_length_ == 0) return Read::end;
  }
  if (reply_length_ > 0 && reply_[reply_length_ - 1] == '\r') --reply_length_;
  reply_[reply_length_] = '\0';
  if (echo_) {
    std::fwrite(reply_.data(), 1, reply_length_, out_);
    column_ += static_cast<unsigned>(reply_length_);
  }
  if (keep_line) {
    if (!echo_) column_ += static_cast<unsigned>(reply_length_);
  } else if (echo_) {
    new_line();
  } else {
    column_ = 0;
  }
  return Read::line;
}

Console::Read Console::read_key(unsigned char& key) {
  const bool echo = echo_;
  echo_ = false;
  const Read read = read_line(true);
  echo_ = echo;
  if (read != Read::line) return read;
  if (echo_ == false) column_ -= static_cast<unsigned>(reply_length_);
  key = reply_length_ == 0 ? '\r' : static_cast<unsigned char>(reply_[0]);
  return read;
}

}  // namespace basic::run
