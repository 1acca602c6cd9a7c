// kelsave: turn a listing of a North Star BASIC program back into the bytes
// the interpreter stores for it, ready to be put on a disk.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "basic/cruncher.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/replace_file.h"
#include "common/standard_streams.h"

namespace {

constexpr kel::ToolHelp help{"kelsave", "usage: kelsave TEXT OUT", "", true};

// Status 2 where the listing can't be read, 1 where the program can't be
// written.
[[noreturn]] void fail_on(const char* what, const char* path, const char* reason, int status) {
  kel::tell_cant(stderr, what, path, reason);
  kel::quit(status);
}

[[noreturn]] void refuse(const char* text_path, long line_number, const char* reason) {
  std::fprintf(stderr, "kelsave: %s:%ld: %s\n", text_path, line_number, reason);
  kel::quit(1);
}

// A line of text far longer than any line the interpreter can store: the
// longest stored body, each byte typed as an escape, and room to spare for
// leading zeros and spaces.
constexpr std::size_t longest_text_line = 4096;

// Reads the listing line by line, LF or CR LF ended, the last line perhaps
// without either.
class LineReader {
 public:
  explicit LineReader(std::FILE* file) : file_(file) {}

  enum class Got { line, end, too_long, error };
  Got next(std::string_view& line) {
    std::size_t size = 0;
    int c = 0;
    while ((c = std::getc(file_)) != EOF && c != '\n') {
      if (size == text_.size()) return skip_rest(), Got::too_long;
      text_[size++] = static_cast<char>(c);
    }
    if (std::ferror(file_)) return Got::error;
    if (c == EOF && size == 0) return Got::end;
    if (size > 0 && text_[size - 1] == '\r') --size;
    line = std::string_view(text_.data(), size);
    return Got::line;
  }

 private:
  void skip_rest() {
    for (int c = 0; (c = std::getc(file_)) != EOF && c != '\n';) {
    }
  }

  std::FILE* file_;
  std::array<char, longest_text_line> text_{};
};

bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelsave");
  while (kel::next_option(argc, argv, help, "") != -1) {
  }
  kel::take_operands(argc, argv, help, {"TEXT", "OUT", 2, 2});
  const char* text_path = argv[optind];
  const char* out_path = argv[optind + 1];

  std::FILE* text = kel::open_image(text_path, "rb");
  if (text == nullptr) fail_on("open", text_path, kel::reason_of(errno), 2);

  static basic::ProgramAssembler program;
  LineReader reader(text);
  basic::CrunchedLine crunched;
  std::string_view line;
  for (long number = 1;; ++number) {
    const LineReader::Got got = reader.next(line);
    if (got == LineReader::Got::end) break;
    if (got == LineReader::Got::error) fail_on("read", text_path, kel::reason_of(errno), 2);
    if (got == LineReader::Got::too_long)
      refuse(text_path, number, "a line of more than 4096 characters");
    if (blank(line)) continue;
    const basic::CrunchResult result = basic::crunch_line(line, crunched);
    if (result.refusal != basic::Refusal::none) {
      basic::ReasonText reason{};
      basic::describe(result, reason);
      refuse(text_path, number, reason.data());
    }
    if (!program.add(crunched))
      refuse(text_path, number, "the program would be larger than 358400 bytes");
  }

  const auto bytes = program.program();
  kel::ReplacementFile out;
  if (!out.open(out_path) || !out.write(bytes.data(), bytes.size()) || !out.commit())
    fail_on("write", out_path, out.reason(), 1);
  return kel::finish(0);
}
