/*
 * Wraps the host calls the tools share to open, create, measure and close files and to word their
 * failures. Each passes back errno so that tell_cant and reason_of can name the cause.
 */
#include "common/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/standard_streams.h"

namespace kel {

std::FILE* open_image(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  if (file == nullptr) return nullptr;
  struct stat info {};
  const bool told = fstat(fileno(file), &info) == 0;
  // fopen can succeed on a directory, so it is refused with EISDIR. A failed fstat keeps its own
  // errno, saved before fclose can change it.
  if (!told || S_ISDIR(info.st_mode)) {
    const int reason = told ? EISDIR : errno;  // what the caller may tell
    std::fclose(file);
    errno = reason;
    return nullptr;
  }
  return file;
}

void tell_cant(std::FILE* out, const char* verb, const char* path, const char* reason) {
  std::fprintf(out, "%s: can't %s %s: %s\n", program_name(), verb, path, reason);
}

// An errno of 0 is told as EIO, so a failure is never worded as success.
const char* reason_of(int error) { return std::strerror(error != 0 ? error : EIO); }

bool write_protected(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && (info.st_mode & 0222) == 0;
}

bool write_protected(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return false;
  if ((info.st_mode & 0222) == 0) return true;
  return access(path, W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

bool names_same_file(std::FILE* open_file, const char* path) {
  struct stat open_info {};
  struct stat path_info {};
  if (fstat(fileno(open_file), &open_info) != 0) return false;
  if (stat(path, &path_info) != 0) return false;
  return open_info.st_dev == path_info.st_dev &&
         open_info.st_ino == path_info.st_ino;
}

std::FILE* create_host_file(const char* name) {
  // The old name is removed first and the file is then created with O_EXCL and O_NOFOLLOW, so the
  // write never goes through an existing file or symbolic link at that name.
  if (unlink(name) != 0 && errno != ENOENT) return nullptr;
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int reason = errno;
    close(fd);
    errno = reason;
  }
  return file;
}

long stream_length(std::FILE* file) {
  // An unseekable stream counts as 0 bytes; otherwise the position is put back at the start.
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  return length < 0 ? 0 : length;
}

bool close_output(std::FILE* file) {
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return flushed && closed;
}

}  // namespace kel
