#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/hostfile.h"
#include "common/standard_streams.h"

namespace kel {

namespace {

// Not an errno value: the target exists but is no regular file, and a rename
// over it would put a file where a device, a pipe or a folder was.
constexpr int not_regular = -1;

// Short, so that it fits beside a target whose own name is as long as a
// name may be.
constexpr const char* temp_name = ".kel-XXXXXX";

bool copy_path(const char* from, std::array<char, PATH_MAX>& to) {
  const std::size_t length = std::strlen(from);
  if (length >= to.size()) return false;
  std::memcpy(to.data(), from, length + 1);
  return true;
}

mode_t created_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReplacementFile::fail(int error) {
  error_ = error;
  abandon();
  return false;
}

void ReplacementFile::abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (temp_[0] != '\0') unlink(temp_.data());
  temp_[0] = '\0';
}

bool ReplacementFile::open(const char* target) {
  abandon();
  error_ = 0;
  given_ = target;
  folder_refused_ = false;
  struct stat info {};
  const bool link = lstat(target, &info) == 0 && S_ISLNK(info.st_mode);
  if (link ? realpath(target, target_.data()) == nullptr : !copy_path(target, target_))
    return fail(link ? errno : ENAMETOOLONG);

  if (stat(target_.data(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return fail(not_regular);
    mode_ = info.st_mode & 07777;
    has_owner_ = true;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else if (errno == ENOENT) {
    mode_ = created_file_mode();
    has_owner_ = false;
  } else {
    return fail(errno);
  }

  const char* slash = std::strrchr(target_.data(), '/');
  directory_length_ = slash == nullptr ? 0 : static_cast<std::size_t>(slash - target_.data()) + 1;
  const std::size_t name_length = std::strlen(temp_name);
  if (directory_length_ + name_length >= temp_.size()) return fail(ENAMETOOLONG);
  std::memcpy(temp_.data(), target_.data(), directory_length_);
  std::memcpy(temp_.data() + directory_length_, temp_name, name_length + 1);

  const int fd = mkstemp(temp_.data());
  if (fd < 0) {
    const int error = errno;
    temp_[0] = '\0';
    // A folder that is not there is told as the target's own failure.
    folder_refused_ = error != ENOENT && error != ENOTDIR;
    return fail(error);
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    return fail(error);
  }
  return true;
}

bool ReplacementFile::write(const void* bytes, std::size_t size) {
  if (file_ == nullptr) return fail(EBADF);
  if (std::fwrite(bytes, 1, size, file_) == size) return true;
  return fail(errno != 0 ? errno : EIO);
}

bool ReplacementFile::commit() {
  if (file_ == nullptr) return fail(EBADF);
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) return fail(errno != 0 ? errno : EIO);
  const int fd = fileno(file_);
  // Only root may give a file away; for anyone else the new file stays
  // theirs, as any file they write does.
  if (has_owner_ && fchown(fd, owner_, group_) != 0) {
    // not an error: the file is then the caller's
  }
  // After the owner: a change of owner may clear bits that fchmod then sets.
  if (fchmod(fd, mode_) != 0 || fsync(fd) != 0) return fail(errno);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) return fail(errno);
  if (std::rename(temp_.data(), target_.data()) != 0) return fail(errno);
  temp_[0] = '\0';
  return sync_directory();
}

bool ReplacementFile::sync_directory() {
  std::array<char, PATH_MAX> directory{};
  if (directory_length_ == 0) {
    directory[0] = '.';
  } else {
    std::memcpy(directory.data(), target_.data(), directory_length_);
  }
  const int fd = ::open(directory.data(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return fail(errno);
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  return synced || fail(error);
}

void ReplacementFile::tell_failure(std::FILE* out) const {
  if (!folder_refused_) {
    tell_cant(out, "write", given_, reason());
    return;
  }
  // The folder without its last '/', but for the root itself.
  const int length = directory_length_ > 1 ? static_cast<int>(directory_length_) - 1
                                           : static_cast<int>(directory_length_);
  std::fprintf(out, "%s: can't create a file in the folder of %s (%.*s): %s\n", program_name(),
               given_, length == 0 ? 1 : length, length == 0 ? "." : target_.data(), reason());
}

const char* ReplacementFile::reason() const {
  return error_ == not_regular ? "it is not a regular file" : std::strerror(error_);
}

}  // namespace kel
