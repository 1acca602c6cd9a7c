#include "common/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kel {
namespace {

const char* the_program = "kel";
int first_failure = 0;  // the errno of the first flush of standard output that failed

void note_failure(int error) {
  if (first_failure == 0) first_failure = error;
}

// Standard output's writes go through here, so that the reason of the first
// one that fails is kept: the C library drops a full buffer whose write
// failed (a later flush then fails for no reason it can give), and a write
// in the middle of a listing is checked by no one.
ssize_t write_standard_output(void*, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      note_failure(wrote < 0 ? errno : EIO);
      break;  // fewer bytes than asked for: the stream counts it a failure
    }
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<ssize_t>(done);
}

int close_standard_output(void*) {
  if (::close(STDOUT_FILENO) == 0) return 0;
  note_failure(errno);
  return -1;
}

// Puts the stream above in the place of standard output, buffered as the C
// library buffers it: by lines on a terminal, in blocks elsewhere. The C
// libraries of Linux (GNU and musl) both have fopencookie and let stdout be
// set; where the stream can't be made, standard output stays as it was.
void watch_standard_output() {
  cookie_io_functions_t functions{};
  functions.write = write_standard_output;
  functions.close = close_standard_output;
  std::FILE* watched = fopencookie(nullptr, "w", functions);
  if (watched == nullptr) return;
  std::setvbuf(watched, nullptr, isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
  stdout = watched;
}

}  // namespace

const char* program_name() { return the_program; }

void open_standard_streams(const char* program) {
  the_program = program;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free descriptor, which is this one; read-only, so
    // that a write to a closed standard output still fails and is told.
    const int taken = open("/dev/null", O_RDONLY);
    if (taken != fd) std::_Exit(2);
  }
  watch_standard_output();
}

void flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0) note_failure(errno);
}

int finish(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_errno = errno;
  const bool clean = flushed && std::ferror(stdout) == 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int close_errno = errno;
  if (clean && closed) return status;
  int reason = first_failure != 0 ? first_failure : !clean ? flush_errno : close_errno;
  if (reason == 0) reason = EIO;
  std::fprintf(stderr, "%s: write error on standard output: %s\n", the_program,
               std::strerror(reason));
  return status == 0 ? 1 : status;
}

void quit(int status) { std::exit(finish(status)); }

}  // namespace kel
