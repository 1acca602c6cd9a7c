// kelrun: run a North Star BASIC program on the host, printing what the
// interpreter would have printed, from a saved program, a listing, or a
// floppy image.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>

#include "basic/cruncher.h"
#include "basic/data_file.h"
#include "basic/interpreter.h"
#include "basic/listing.h"
#include "basic/program.h"
#include "basic/run_code.h"
#include "basic/run_console.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_text.h"

namespace {

constexpr kel::ToolHelp help{
    "kelrun", "usage: kelrun [-p D] FILE | IMAGE NAME",
    "  -p D       the interpreter's digits: 8 (the default), 10, 12 or 14\n", true};
constexpr int basic_program_type = 2;
constexpr int interrupted_status = 130;

unsigned parse_digits(int argc, char* argv[]) {
  unsigned digits = basic::default_digits;
  for (int option; (option = kel::next_option(argc, argv, help, "p:")) != -1;) {
    const std::string_view word = optarg;
    digits = word == "8" ? 8 : word == "10" ? 10 : word == "12" ? 12 : word == "14" ? 14 : 0;
    if (digits == 0) kel::wrong_use(help, "-p takes 8, 10, 12 or 14");
  }
  return digits;
}

template <typename... Args>
[[noreturn]] void refuse(const char* format, Args... args) {
  kel::flush_standard_output();
  std::fputs("kelrun: ", stderr);
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
  kel::quit(1);
}

[[noreturn]] void fail_on(const char* what, const char* path) {
  const int reason = errno;
  kel::tell_cant(stderr, what, path, kel::reason_of(reason));
  kel::quit(2);
}

std::FILE* open_or_quit(const char* path) {
  std::FILE* file = kel::open_image(path, "rb");
  if (file == nullptr) fail_on("open", path);
  return file;
}

std::span<const unsigned char> read_data(std::FILE* file, const char* path, std::size_t wanted,
                                         basic::ProgramBuffer& buffer) {
  const std::size_t size = std::fread(buffer.data(), 1, std::min(wanted, buffer.size()), file);
  if (std::ferror(file)) fail_on("read", path);
  return {buffer.data(), size};
}

// A listing holds printable text and line ends only; a saved program always
// holds other bytes: its binary line numbers, its tokens, its end mark.
bool is_listing(std::span<const unsigned char> bytes) {
  return std::ranges::all_of(bytes, [](unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
  });
}

// The program in FILE, read whole first (so that a pipe will do): a saved
// program as it is, a listing crunched as kelsave crunches it. A listing
// writes each stored byte in at most four characters ({XX}), a line
// number and a line end; no file larger than that holds a program.
std::span<const unsigned char> read_file(const char* path, basic::ProgramBuffer& buffer) {
  static std::array<unsigned char, 4 * basic::largest_program + 1> text;
  std::FILE* file = open_or_quit(path);
  const std::size_t size = std::fread(text.data(), 1, text.size(), file);
  if (std::ferror(file)) fail_on("read", path);
  if (size == text.size()) refuse("%s is larger than any BASIC program or its listing", path);
  const std::span<const unsigned char> bytes(text.data(), size);
  if (!is_listing(bytes)) {
    const std::size_t kept = std::min(size, buffer.size());
    std::copy_n(bytes.begin(), kept, buffer.begin());
    return {buffer.data(), kept};
  }
  static basic::ProgramAssembler program;
  if (size == 0) return program.program();
  std::FILE* listing = fmemopen(text.data(), size, "rb");
  if (listing == nullptr) fail_on("read", path);
  basic::ListingRefusal refusal;
  switch (basic::read_listing(listing, program, refusal)) {
    case basic::ListingEnd::read_error:
      fail_on("read", path);
    case basic::ListingEnd::refused:
      refuse("%s:%ld: %s", path, refusal.line, refusal.reason.data());
    case basic::ListingEnd::read:
      break;
  }
  std::fclose(listing);
  return program.program();
}

// The blocks of the BASIC program NAME on a floppy image; `cut` tells
// whether the image ends before the last of them.
std::span<const unsigned char> read_from_image(const char* image_path, const char* name,
                                               basic::ProgramBuffer& buffer, bool& cut) {
  std::FILE* nsfile = open_or_quit(image_path);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);
  floppy::FloppyDirEntry entry;
  if (!floppy::find_file(nsfile, geometry, name, entry))
    refuse("no file \"%s\" on %s", name, image_path);
  if (entry.whole_typ != basic_program_type)
    refuse("\"%s\" on %s is of type %d, not a BASIC program (type 2)", name, image_path,
           entry.whole_typ);
  const long start = long{entry.dskadd} * geometry.disk_blocksize;
  const auto length =
      static_cast<std::size_t>(entry.dsklen) * static_cast<std::size_t>(geometry.disk_blocksize);
  if (std::fseek(nsfile, start, SEEK_SET) != 0) fail_on("read", image_path);
  const auto data = read_data(nsfile, image_path, length, buffer);
  cut = data.size() < std::min(length, buffer.size());
  return data;
}

// A program with damage is not run: the damage is told as kellist tells it.
void check_records(std::span<const unsigned char> data, const char* source, bool cut,
                   const char* image_path, const char* name) {
  basic::RecordWalk walk(data);
  basic::Line line;
  while (walk.next(line)) {
  }
  if (walk.end() == basic::WalkEnd::end_mark) return;
  if (cut && basic::ran_out_of_data(walk))
    refuse("%s ends inside %s; the program is not whole", image_path, name);
  basic::DamageText damage{};
  basic::describe_damage(walk, damage);
  refuse("%s: damaged at byte %zu: %s", source, walk.offset(), damage.data());
}

void refuse_unsupported(const basic::run::Code& code) {
  basic::run::Unsupported found;
  if (!basic::run::find_unsupported(code, found)) return;
  const int length = static_cast<int>(found.keyword.size());
  if (found.needs_files)
    refuse("line %u: %.*s%s works on files, which kelrun does not run yet; nothing was run",
           found.line, length, found.keyword.data(), found.channel ? " #" : "");
  refuse("line %u: %.*s needs the machine itself, which kelrun does not have; nothing was run",
         found.line, length, found.keyword.data());
}

int status_of(const basic::run::Outcome& outcome) {
  switch (outcome.ending) {
    case basic::run::Ending::ended:
      return 0;
    case basic::run::Ending::interrupted:
      return interrupted_status;
    case basic::run::Ending::input_ended:
      kel::flush_standard_output();
      std::fprintf(stderr, "kelrun: the input ended where line %u waits for a reply\n",
                   outcome.line);
      return 1;
    case basic::run::Ending::error:
    case basic::run::Ending::step_limit:
      break;
  }
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelrun");
  const unsigned digits = parse_digits(argc, argv);
  const int operands = kel::take_operands(argc, argv, help, {"FILE", "NAME", 1, 2});
  char* const* words = argv + optind;

  static basic::ProgramBuffer buffer;
  static std::array<char, 4200> source{};
  std::span<const unsigned char> program;
  bool cut = false;
  if (operands == 1) {
    program = read_file(words[0], buffer);
    std::snprintf(source.data(), source.size(), "%s", words[0]);
  } else {
    program = read_from_image(words[0], words[1], buffer, cut);
    std::snprintf(source.data(), source.size(), "%s on %s", words[1], words[0]);
  }
  check_records(program, source.data(), cut, words[0], operands == 2 ? words[1] : "");

  const basic::Arithmetic arithmetic(digits);
  static basic::run::Code code;
  code.decode(program, arithmetic);
  refuse_unsupported(code);

  basic::run::Console console(stdout, stdin, isatty(STDIN_FILENO) == 0);
  basic::run::catch_interrupt();
  basic::run::Interpreter interpreter(code, arithmetic, console);
  return kel::finish(status_of(interpreter.run()));
}
