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
}

void flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0) note_failure(errno);
}

int finish(int status) {
  errno = 0;
  // glibc keeps unwritten bytes after a failed write, so the flush repeats
  // the failure and errno tells why.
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
