#include "common/hostfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/standard_streams.h"

namespace kel {

std::FILE* open_image(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  if (file == nullptr) return nullptr;
  struct stat info {};
  const bool told = fstat(fileno(file), &info) == 0;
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

long stream_length(std::FILE* file) {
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

namespace {

// The permissions a file made now gets: those of the file it replaces, or
// what the umask leaves of rw-rw-rw-.
mode_t mode_for(const char* path) {
  struct stat info {};
  if (stat(path, &info) == 0) return info.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool replace_file(const char* path, const unsigned char* bytes, std::size_t size) {
  // The file aside is ".NAME.XXXXXX" beside NAME, in the same directory, so
  // that the rename stays within one file system.
  static constexpr std::string_view suffix = ".XXXXXX";
  std::array<char, 4096> aside{};
  const char* slash = std::strrchr(path, '/');
  const std::size_t dir_length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path + 1);
  const std::size_t length = std::strlen(path);
  if (length + 1 + suffix.size() + 1 > aside.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(aside.data(), path, dir_length);
  aside[dir_length] = '.';
  std::memcpy(aside.data() + dir_length + 1, path + dir_length, length - dir_length);
  std::memcpy(aside.data() + length + 1, suffix.data(), suffix.size());

  const mode_t mode = mode_for(path);
  const int fd = mkstemp(aside.data());
  if (fd < 0) return false;
  const bool done = fchmod(fd, mode) == 0 && write_all(fd, bytes, size) && fsync(fd) == 0;
  int reason = errno;
  const bool closed = ::close(fd) == 0;
  if (done && !closed) reason = errno;
  if (done && closed && std::rename(aside.data(), path) == 0) return true;
  if (done && closed) reason = errno;
  ::unlink(aside.data());
  errno = reason;
  return false;
}

}  // namespace kel
