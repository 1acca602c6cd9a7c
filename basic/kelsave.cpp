// kelsave: turn a listing of a North Star BASIC program back into the bytes
// the interpreter stores for it, or the text of a data file back into the
// bytes WRITE # lays out, ready to be put on a disk.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "basic/cruncher.h"
#include "basic/data_text.h"
#include "basic/listing.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/replace_file.h"
#include "common/standard_streams.h"
#include "floppy/floppy_update.h"

namespace {

constexpr kel::ToolHelp help{
    "kelsave", "usage: kelsave [-d] [-p D] [-j | -F SEP] [-s BYTES] [-l LENGTH] TEXT OUT",
    "  -d         TEXT is a data file's CSV (or JSON Lines), not a program\n"
    "  -p D       the interpreter's digits: 8 (the default), 10, 12 or 14\n"
    "  -j         TEXT is JSON Lines\n"
    "  -F SEP     CSV's separator: , or ; or tab\n"
    "  -s BYTES   a random-access file: each record at its slot of BYTES bytes\n"
    "  -l LENGTH  a file of at least LENGTH bytes\n",
    true};

struct Options {
  bool data = false;
  bool data_options = false;  // any of -p, -j, -F, -s, -l
  basic::DataSaving saving;
  std::size_t least_length = 0;
};

// The whole word as a number from `least` to `most`, or `least` - 1.
std::size_t number_of(const char* word, std::size_t least, std::size_t most) {
  std::size_t value = 0;
  for (const char* c = word; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return least - 1;
    value = std::min(value * 10 + static_cast<std::size_t>(*c - '0'), most + 1);
  }
  return *word == '\0' || value < least || value > most ? least - 1 : value;
}

// A separator as -F takes it: the character itself, or "tab".
char separator_of(const char* word) {
  if (std::strcmp(word, ",") == 0 || std::strcmp(word, ";") == 0 || std::strcmp(word, "\t") == 0)
    return word[0];
  return std::strcmp(word, "tab") == 0 ? '\t' : 0;
}

Options parse_options(int argc, char* argv[]) {
  Options options;
  for (int option; (option = kel::next_option(argc, argv, help, "dp:jF:s:l:")) != -1;) {
    options.data_options = options.data_options || option != 'd';
    if (option == 'd') {
      options.data = true;
    } else if (option == 'p') {
      options.saving.digits = static_cast<unsigned>(number_of(optarg, 1, basic::most_digits));
      if (!basic::valid_digits(options.saving.digits))
        kel::wrong_use(help, "-p takes 8, 10, 12 or 14");
    } else if (option == 'j') {
      options.saving.form = basic::TextForm::json;
    } else if (option == 'F') {
      options.saving.separator = separator_of(optarg);
      if (options.saving.separator == 0) kel::wrong_use(help, "-F takes , or ; or tab");
    } else if (option == 's') {
      options.saving.slot_size = number_of(optarg, 1, basic::largest_data_file);
      if (options.saving.slot_size == 0)
        kel::wrong_use(help, "-s takes a slot size from 1 to 358400 bytes");
    } else if (option == 'l') {
      options.least_length = number_of(optarg, 0, basic::largest_data_file);
      if (options.least_length > basic::largest_data_file)
        kel::wrong_use(help, "-l takes a length from 0 to 358400 bytes");
    }
  }
  if (options.saving.form == basic::TextForm::json && options.saving.separator != 0)
    kel::wrong_use(help, "-F is for CSV, not -j");
  return options;
}

// An OUT named as keldump names a data file, NAME_3, is saved as one.
bool is_data_file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return floppy::parse_host_name(slash ? slash + 1 : path).typ == 3;
}

// Status 2 where the text can't be read, 1 where OUT can't be written.
[[noreturn]] void fail_on(const char* what, const char* path, const char* reason, int status) {
  kel::tell_cant(stderr, what, path, reason);
  kel::quit(status);
}

[[noreturn]] void refuse(const char* text_path, long line_number, const char* reason) {
  std::fprintf(stderr, "kelsave: %s:%ld: %s\n", text_path, line_number, reason);
  kel::quit(1);
}

void write_out(const char* out_path, std::span<const unsigned char> bytes) {
  kel::ReplacementFile out;
  if (!out.open(out_path) || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
    out.tell_failure(stderr);
    kel::quit(1);
  }
}

int save_data(std::FILE* text, const char* text_path, const char* out_path,
              const Options& options) {
  static basic::DataBuilder data;
  static basic::DataSaver saver;
  basic::SaveRefusal refusal;
  switch (saver.save(text, options.saving, data, "kelsave", text_path, stderr, refusal)) {
    case basic::SaveEnd::read_error:
      fail_on("read", text_path, kel::reason_of(errno), 2);
    case basic::SaveEnd::refused:
      refuse(text_path, refusal.line, refusal.reason.data());
    case basic::SaveEnd::saved:
      break;
  }
  write_out(out_path, data.file(options.least_length));
  return kel::finish(0);
}

// A later line replaces an earlier one of the same number, as typing does;
// in a listing edited by hand that is more often a slip, so it is told.
void note_given(unsigned line_number, long text_line) {
  static std::array<long, basic::highest_line_number + 1> given_on{};
  long& earlier = given_on[line_number];
  if (earlier != 0)
    std::fprintf(stderr,
                 "kelsave: line %u is given twice (text lines %ld and %ld); the later one is "
                 "kept\n",
                 line_number, earlier, text_line);
  earlier = text_line;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelsave");
  Options options = parse_options(argc, argv);
  kel::take_operands(argc, argv, help, {"TEXT", "OUT", 2, 2});
  const char* text_path = argv[optind];
  const char* out_path = argv[optind + 1];
  options.data = options.data || is_data_file_name(out_path);
  if (options.data_options && !options.data)
    kel::wrong_use(help, "-p, -j, -F, -s and -l go with -d");

  std::FILE* text = kel::open_image(text_path, "rb");
  if (text == nullptr) fail_on("open", text_path, kel::reason_of(errno), 2);
  if (kel::names_same_file(text, out_path)) {
    std::fprintf(stderr, "kelsave: can't write %s: it is %s itself\n", out_path, text_path);
    kel::quit(1);
  }
  if (options.data) return save_data(text, text_path, out_path, options);

  static basic::ProgramAssembler program;
  basic::ListingRefusal refusal;
  switch (basic::read_listing(text, program, refusal, note_given)) {
    case basic::ListingEnd::read_error:
      fail_on("read", text_path, kel::reason_of(errno), 2);
    case basic::ListingEnd::refused:
      // A first line without a number is most often a data file's CSV.
      if (refusal.first_without_number)
        std::strncat(refusal.reason.data(), "; a data file's CSV is saved with -d",
                     refusal.reason.size() - std::strlen(refusal.reason.data()) - 1);
      refuse(text_path, refusal.line, refusal.reason.data());
    case basic::ListingEnd::read:
      break;
  }

  write_out(out_path, program.program());
  return kel::finish(0);
}
