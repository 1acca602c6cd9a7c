// Preloaded into a tool, makes every flush to the disk fail as a disk that
// fails under the write does, so that the tests can see a file replaced
// only once its new contents have reached the disk.
#include <cerrno>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}

extern "C" int fdatasync(int) {
  errno = EIO;
  return -1;
}
