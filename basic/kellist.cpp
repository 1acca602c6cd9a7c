// kellist: show a North Star BASIC program as the interpreter's LIST shows
// it, from a host file or straight from a floppy image.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "basic/cruncher.h"
#include "basic/lister.h"
#include "basic/program.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_text.h"

namespace {

constexpr kel::ToolHelp help{"kellist", "usage: kellist FILE | kellist IMAGE NAME", "", true};
constexpr int basic_program_type = 2;

// A complaint on standard error, after the lines listed so far.
template <typename... Args>
void complain(const char* format, Args... args) {
  std::fflush(stdout);
  std::fputs("kellist: ", stderr);
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
}

[[noreturn]] void fail_on(const char* what, const char* path, int status) {
  const int reason = errno;
  std::fflush(stdout);  // the lines listed so far come first
  kel::tell_cant(stderr, what, path, kel::reason_of(reason));
  kel::quit(status);
}

std::FILE* open_or_quit(const char* path) {
  std::FILE* file = kel::open_image(path, "rb");
  if (file == nullptr) fail_on("open", path, 2);
  return file;
}

// Reads up to the buffer's size from where `file` stands.
std::span<const unsigned char> read_data(std::FILE* file, const char* path, std::size_t wanted,
                                         basic::ProgramBuffer& buffer) {
  const std::size_t size = std::fread(buffer.data(), 1, std::min(wanted, buffer.size()), file);
  if (std::ferror(file)) fail_on("read", path, 2);
  return {buffer.data(), size};
}

// The blocks of the BASIC program NAME on a floppy image; the program ends
// where its end mark is, the rest of its last block is left over.
std::span<const unsigned char> read_from_image(const char* image_path, const char* name,
                                               basic::ProgramBuffer& buffer) {
  std::FILE* nsfile = open_or_quit(image_path);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);
  floppy::FloppyDirEntry entry;
  if (!floppy::find_file(nsfile, geometry, name, entry)) {
    complain("no file \"%s\" on %s", name, image_path);
    kel::quit(1);
  }
  if (entry.whole_typ != basic_program_type) {
    complain("%s on %s is of type %d, not a BASIC program (type 2)", name, image_path,
             entry.whole_typ);
    kel::quit(1);
  }
  const long start = long{entry.dskadd} * geometry.disk_blocksize;
  const auto length = static_cast<std::size_t>(entry.dsklen) *
                      static_cast<std::size_t>(geometry.disk_blocksize);
  if (std::fseek(nsfile, start, SEEK_SET) != 0) fail_on("read", image_path, 2);
  return read_data(nsfile, image_path, length, buffer);
}

// Lists every line up to the end mark, or up to the damage and then tells
// it; 1 for a damaged program.
int list_program(std::span<const unsigned char> data, const char* source) {
  basic::RecordWalk walk(data);
  basic::Line line;
  basic::ListedLine text{};
  bool first = true;
  unsigned previous = 0;
  while (walk.next(line)) {
    const basic::Listed listed = basic::list_line(line, text);
    // The listing is printable text only: every other byte is written {XX}.
    std::fwrite(text.data(), 1, listed.length, stdout);
    std::putchar('\n');
    if (listed.escaped > 0)
      complain("%s: line %u: %d byte%s LIST can't show, written as {XX}", source, line.number,
               listed.escaped, listed.escaped == 1 ? "" : "s");
    if (!basic::lists_back(line))
      complain("%s: line %u: the listing crunches to other bytes", source, line.number);
    if (!first && line.number <= previous)
      complain("%s: line %u after line %u, out of order", source, line.number, previous);
    first = false;
    previous = line.number;
  }
  if (walk.end() == basic::WalkEnd::end_mark) return 0;
  basic::DamageText damage{};
  basic::describe_damage(walk, damage);
  complain("%s: damaged at byte %zu: %s", source, walk.offset(), damage.data());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kellist");
  while (kel::next_option(argc, argv, help, "") != -1) {
  }
  const int operands = kel::take_operands(argc, argv, help, {"FILE", "NAME", 1, 2});
  char* const* words = argv + optind;

  static basic::ProgramBuffer buffer;
  std::span<const unsigned char> data;
  static std::array<char, 4200> source{};
  if (operands == 1) {
    std::FILE* file = open_or_quit(words[0]);
    data = read_data(file, words[0], buffer.size(), buffer);
    std::snprintf(source.data(), source.size(), "%s", words[0]);
  } else {
    data = read_from_image(words[0], words[1], buffer);
    std::snprintf(source.data(), source.size(), "%s on %s", words[1], words[0]);
  }
  return kel::finish(list_program(data, source.data()));
}
