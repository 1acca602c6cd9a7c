#include "basic/listing.h"

#include <array>
#include <string_view>

namespace basic {
namespace {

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

ListingEnd refuse(ListingRefusal& refusal, long line, const char* reason) {
  refusal.line = line;
  std::snprintf(refusal.reason.data(), refusal.reason.size(), "%s", reason);
  return ListingEnd::refused;
}

}  // namespace

ListingEnd read_listing(std::FILE* text, ProgramAssembler& program, ListingRefusal& refusal,
                        void (*given)(unsigned number, long text_line)) {
  LineReader reader(text);
  CrunchedLine crunched;
  std::string_view line;
  bool any_line = false;
  for (long number = 1;; ++number) {
    const LineReader::Got got = reader.next(line);
    if (got == LineReader::Got::end) return ListingEnd::read;
    if (got == LineReader::Got::error) return ListingEnd::read_error;
    if (got == LineReader::Got::too_long)
      return refuse(refusal, number, "a line of more than 4096 characters");
    if (blank(line)) continue;
    const CrunchResult result = crunch_line(line, crunched);
    if (result.refusal != Refusal::none) {
      refusal.line = number;
      describe(result, refusal.reason);
      refusal.first_without_number = result.refusal == Refusal::no_line_number && !any_line;
      return ListingEnd::refused;
    }
    if (!program.add(crunched))
      return refuse(refusal, number, "the program would be larger than 358400 bytes");
    if (given != nullptr) given(crunched.number, number);
    any_line = true;
  }
}

}  // namespace basic
