// A file replaced all or nothing: the new contents are written to a
// temporary file in the target's own directory, pushed through to the disk,
// given the target's permission bits and renamed over it, and the directory
// is flushed too. A machine that stops at any moment leaves the old file or
// the new one, never a mix; a failure the program sees leaves the old file
// and no temporary file.
#pragma once

#include <sys/types.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>

namespace kel {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // A file never committed is removed.
  ~ReplacementFile() { abandon(); }

  // Creates the temporary file beside `target`, or beside the file that a
  // symbolic link `target` names, so that the link stays and the file it
  // names is replaced. An existing target must be a regular file; it passes
  // its permission bits (and, where the caller may give it, its owner) on
  // to the new file. A new target gets what a plain create would give it.
  bool open(const char* target);

  // Appends to the new contents; false, with the reason kept, where the
  // write failed (a full disk, for one).
  bool write(const void* bytes, std::size_t size);

  // Flushes the new file to the disk, renames it over the target and
  // flushes the directory. False where any step failed; where the rename
  // itself was not made, the temporary file is gone and the target as it was.
  bool commit();

  // Removes the temporary file, if one is open.
  void abandon();

  // Why the last step failed, for a message: the system's reason.
  const char* reason() const;

  // Tells on `out` why the last step failed, naming the target as the
  // caller gave it: "PROGRAM: can't write TARGET: REASON", or, where the
  // folder refused the temporary file, "PROGRAM: can't create a file in the
  // folder of TARGET (FOLDER): REASON", for the target itself may well be
  // writable.
  void tell_failure(std::FILE* out) const;

 private:
  bool fail(int error);
  bool sync_directory();

  const char* given_ = "";  // the target as the caller named it
  bool folder_refused_ = false;
  std::array<char, PATH_MAX> target_{};
  std::array<char, PATH_MAX> temp_{};
  std::size_t directory_length_ = 0;  // of target_, up to its last '/'
  std::FILE* file_ = nullptr;
  mode_t mode_ = 0;
  bool has_owner_ = false;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  int error_ = 0;
};

}  // namespace kel
