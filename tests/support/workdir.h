// A fresh temporary directory to run a built tool in, with what the tool
// printed, its exit status and the files it left.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel_test {

struct RunResult {
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error
  int status = -1;     // exit status; -1 if the tool did not exit by itself
  int signal = 0;      // the signal that ended it, if any
};

// How a run's standard output is set up, and what it finds in its
// environment besides what the test itself has.
struct RunOptions {
  // terminal: a pseudo-terminal in raw mode, its bytes captured as they come.
  enum class Stdout { captured, full_disk, closed, terminal };
  Stdout stdout_to = Stdout::captured;
  bool stderr_closed = false;
  std::vector<std::pair<std::string, std::string>> env{};
  // Where not negative, the run may write no file past this many bytes: a
  // write there fails with EFBIG, as on a disk that is full, root or not.
  off_t file_size_limit = -1;
  // Every fsync and fdatasync fails with EIO, as on a disk that fails under
  // the write.
  bool fsync_fails = false;
  // Where set, standard input is a pipe that these bytes are written into
  // (and then closed); otherwise it is /dev/null.
  std::optional<std::string> piped_stdin{};
};

class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;

  void write(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;
  void symlink(std::string_view target, std::string_view name) const;
  // The names in the directory, sorted, without . and ..
  std::vector<std::string> names() const;

  // Runs the tool from the build tree with the directory as its working
  // directory; argv[0] is the bare tool name, as a shell would give it.
  RunResult run(std::string_view tool, const std::vector<std::string>& args) const;
  // As run, with argv[0] given.
  RunResult run_as(std::string_view tool, std::string_view argv0,
                   const std::vector<std::string>& args) const;
  RunResult run_with(std::string_view tool, const std::vector<std::string>& args,
                     const RunOptions& options) const;
  // Runs any program, found by its path, with argv[0] as given.
  RunResult run_program(const std::string& program, const std::vector<std::string>& argv,
                        const RunOptions& options = {}) const;

 private:
  std::string dir_;      // where the tool runs
  std::string capture_;  // where its stdout and stderr go, outside dir_
};

std::string tool_path(std::string_view tool);

// Bytes that differ from sector to sector and from byte to byte, so that a
// block read from the wrong place never passes for the right one.
std::string pattern(std::size_t length, unsigned seed);

}  // namespace kel_test
