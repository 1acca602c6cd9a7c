/*
 * Runs built tools as child processes in a scratch directory and collects their output. A Workdir
 * makes two temporary directories. In dir_ the tests write input files and the tool runs, and
 * capture_ receives the child's stdout and stderr files, so those never appear in names. Each run
 * method builds argv and goes through run_program. That method forks, rewires descriptors and sets
 * limits and environment in the child, then execs; the parent feeds stdin, drains any
 * pseudo-terminal, waits and reads the capture files back. The destructor removes both
 * directories.
 */
#include "tests/support/workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kel_test {
namespace {

// mkdtemp replaces the trailing XXXXXX in the string's own buffer, so the returned name is the
// created directory. An empty TMPDIR falls back to /tmp.
std::string make_temp_dir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

// Reads in binary mode, so bytes such as \r\n come back unchanged.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tool that hangs is killed after this long, so that a test fails instead of
// waiting for ever.
constexpr unsigned run_time_limit_seconds = 60;

// Writes `bytes` into the pipe and closes it. A tool that stops reading
// early ends the feed with EPIPE; the signal is ignored meanwhile.
void feed_pipe(const int (&feed)[2], const std::string& bytes) {
  ::close(feed[0]);
  // Without this, writing to a tool that has closed its stdin would kill the test process instead
  // of returning EPIPE.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(feed[1], bytes.data() + done, bytes.size() - done);
    // Partial writes resume from done, and a write interrupted before any byte is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(feed[1]);
  std::signal(SIGPIPE, old_handler);
}

}  // namespace

std::string tool_path(std::string_view tool) {
  return std::string(KEL_TOOL_DIR) + "/" + std::string(tool);
}

Workdir::Workdir() : dir_(make_temp_dir("kelwork.")), capture_(make_temp_dir("kelcapture.")) {}

Workdir::~Workdir() {
  // Errors go into this code and are ignored, so the destructor never throws.
  std::error_code ignored;
  // A test may leave a directory without write permission behind.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir_, ignored);
  std::filesystem::remove_all(capture_, ignored);
}

std::string Workdir::path(std::string_view name) const {
  return dir_ + "/" + std::string(name);
}

void Workdir::write(std::string_view name, std::string_view bytes, mode_t mode) const {
  const std::string file = path(name);
  {
    // The inner scope closes the stream before chmod, so a read-only mode such as 0444 is applied
    // only after the bytes are in. It also applies to a file that already existed, whose mode the
    // open would keep.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("can't write " + file);
  }
  ::chmod(file.c_str(), mode);
}

std::string Workdir::read(std::string_view name) const { return slurp(path(name)); }

bool Workdir::exists(std::string_view name) const {
  struct stat info {};
  // lstat does not follow links, so a symlink whose target is missing still counts as present.
  return ::lstat(path(name).c_str(), &info) == 0;
}

void Workdir::symlink(std::string_view target, std::string_view name) const {
  // The target is stored as given, so a relative target resolves from the working directory.
  if (::symlink(std::string(target).c_str(), path(name).c_str()) != 0)
    throw std::runtime_error("can't make symlink " + std::string(name));
}

std::vector<std::string> Workdir::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    found.push_back(entry.path().filename().string());
  // Sorted because directory_iterator yields entries in no fixed order.
  std::sort(found.begin(), found.end());
  return found;
}

RunResult Workdir::run(std::string_view tool, const std::vector<std::string>& args) const {
  return run_as(tool, tool, args);
}

RunResult Workdir::run_as(std::string_view tool, std::string_view argv0,
                          const std::vector<std::string>& args) const {
  std::vector<std::string> argv{std::string(argv0)};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(tool_path(tool), argv);
}

RunResult Workdir::run_with(std::string_view tool, const std::vector<std::string>& args,
                            const RunOptions& options) const {
  std::vector<std::string> argv{std::string(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(tool_path(tool), argv, options);
}

RunResult Workdir::run_program(const std::string& program, const std::vector<std::string>& argv,
                               const RunOptions& options) const {
  const std::string out_file = capture_ + "/stdout";
  const std::string err_file = capture_ + "/stderr";
  // execv takes char*, so the strings are copied and argp points into the copy, which stays alive
  // up to the exec.
  std::vector<std::string> words = argv;
  std::vector<char*> argp;
  for (auto& word : words) argp.push_back(word.data());
  argp.push_back(nullptr);
  using Stdout = RunOptions::Stdout;
  // /dev/full makes every write fail with ENOSPC.
  const char* stdout_path =
      options.stdout_to == Stdout::full_disk ? "/dev/full" : out_file.c_str();

  int master = -1, slave = -1;
  if (options.stdout_to == Stdout::terminal) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    // Raw mode stops the terminal driver from turning \n into \r\n, so the captured bytes are the
    // tool's own.
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
  }
  int feed[2] = {-1, -1};
  if (options.piped_stdin && ::pipe(feed) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The child drops the write end so the tool sees end of file once the parent closes its copy.
    if (feed[1] >= 0) ::close(feed[1]);
    const int in = feed[0] >= 0 ? feed[0] : ::open("/dev/null", O_RDONLY);
    const int out = slave >= 0 ? slave : ::open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 reports a failure in setting up, distinct from 127 for an exec that fails.
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const int fd : {in, out, err})
      if (fd > 2) ::close(fd);
    // Closing after dup2 leaves descriptor 1 closed, so the tool's writes to stdout fail.
    if (options.stdout_to == Stdout::closed) ::close(1);
    if (options.stderr_closed) ::close(2);
    if (master >= 0) ::close(master);
    // Set in the child only, so the test process's environment is left as it was.
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (options.fsync_fails) {
      // The sanitizers' runtime would refuse to run after a library loaded
      // before it; the options the run was given stay.
      std::string asan = "verify_asan_link_order=0";
      if (const char* given = std::getenv("ASAN_OPTIONS"); given && *given)
        asan = std::string(given) + ":" + asan;
      ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
      ::setenv("LD_PRELOAD", KEL_FAILING_FSYNC, 1);
    }
    ::alarm(run_time_limit_seconds);  // survives exec
    if (options.file_size_limit >= 0) {
      // Ignored, the signal leaves the failed write to be seen and told.
      std::signal(SIGXFSZ, SIG_IGN);
      // Setting the hard limit as well keeps an unprivileged tool from raising the soft one.
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(program.c_str(), argp.data());
    ::_exit(127);
  }
  // stdin is fed in full before the terminal is drained or the child reaped.
  if (options.piped_stdin) feed_pipe(feed, *options.piped_stdin);
  std::string from_terminal;
  // The parent's copy of the slave must be closed, or reads on the master would not end once the
  // tool exits.
  if (slave >= 0) {
    ::close(slave);
    char chunk[4096];
    // Until the read fails with EIO, once the tool has exited.
    for (ssize_t got;
         (got = ::read(master, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR);)
      if (got > 0) from_terminal.append(chunk, static_cast<std::size_t>(got));
    ::close(master);
  }
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  // Only captured runs read the stdout file. Terminal runs use the pty bytes, and full_disk or
  // closed runs give empty output.
  result.out = options.stdout_to == Stdout::captured ? slurp(out_file) : from_terminal;
  result.err = slurp(err_file);
  // A tool ended by a signal, such as SIGALRM from the time limit, keeps status -1 and sets signal
  // instead.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

std::string pattern(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  // The seed is mixed into the starting state, and each byte is bits 16–23 of the state after one
  // linear congruential step, all modulo 2^32. The same length and seed give the same bytes, so a
  // test can rebuild what it expects.
  unsigned state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

}  // namespace kel_test
