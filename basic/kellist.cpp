// kellist: show a North Star BASIC program as the interpreter's LIST shows
// it, or a BASIC data file as CSV or JSON Lines, from a host file or
// straight from a floppy image.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "basic/cruncher.h"
#include "basic/data_text.h"
#include "basic/lister.h"
#include "basic/program.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/standard_streams.h"
#include "floppy/floppy_image.h"
#include "floppy/floppy_text.h"
#include "floppy/floppy_update.h"
#include "floppy/unreadable.h"

namespace {

constexpr kel::ToolHelp help{
    "kellist", "usage: kellist [-d] [-p D] [-j] [-r N | -s BYTES] [-b REPORT] FILE | IMAGE NAME",
    "  -d         list FILE as a data file (an image's type-3 file is one anyway)\n"
    "  -p D       the interpreter's digits: 8 (the default), 10, 12 or 14\n"
    "  -j         JSON Lines instead of CSV\n"
    "  -r N       N items a record (1 by default)\n"
    "  -s BYTES   a random-access file, one record a slot of BYTES bytes\n"
    "  -b REPORT  FluxEngine's CSV report of the image's read\n",
    true};
constexpr int basic_program_type = 2;
constexpr int basic_data_type = 3;

struct Options {
  const char* report_path = nullptr;
  bool data = false;
  bool data_options = false;  // any of -p, -j, -r, -s
  basic::DataListing listing;
};

// The whole word as a number from 1 to `most`, or 0.
std::size_t count_of(const char* word, std::size_t most) {
  std::size_t value = 0;
  for (const char* c = word; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = std::min(value * 10 + static_cast<std::size_t>(*c - '0'), most + 1);
  }
  return value > most ? 0 : value;
}

Options parse_options(int argc, char* argv[]) {
  Options options;
  bool records = false;
  for (int option; (option = kel::next_option(argc, argv, help, "dp:jr:s:b:")) != -1;) {
    options.data_options = options.data_options || (option != 'd' && option != 'b');
    if (option == 'b') {
      options.report_path = optarg;
    } else if (option == 'd') {
      options.data = true;
    } else if (option == 'p') {
      options.listing.digits = static_cast<unsigned>(count_of(optarg, basic::most_digits));
      if (!basic::valid_digits(options.listing.digits))
        kel::wrong_use(help, "-p takes 8, 10, 12 or 14");
    } else if (option == 'j') {
      options.listing.form = basic::TextForm::json;
    } else if (option == 'r') {
      records = true;
      options.listing.per_record = count_of(optarg, 65'535);
      if (options.listing.per_record == 0)
        kel::wrong_use(help, "-r takes a number of items from 1 to 65535");
    } else if (option == 's') {
      options.listing.slot_size = count_of(optarg, basic::largest_data_file);
      if (options.listing.slot_size == 0)
        kel::wrong_use(help, "-s takes a slot size from 1 to 358400 bytes");
    }
  }
  if (records && options.listing.slot_size > 0)
    kel::wrong_use(help, "-r and -s can't be given together");
  return options;
}

// A complaint on standard error, after the lines listed so far.
template <typename... Args>
void complain(const char* format, Args... args) {
  kel::flush_standard_output();
  std::fputs("kellist: ", stderr);
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
}

[[noreturn]] void fail_on(const char* what, const char* path, int status) {
  const int reason = errno;
  kel::flush_standard_output();  // the lines listed so far come first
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

// A host file named as keldump names a data file, NAME_3.
bool is_data_file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const floppy::HostNameParts parts = floppy::parse_host_name(slash ? slash + 1 : path);
  return parts.typ == basic_data_type;
}

// An image that ends inside the blocks of the program listed from it, or
// whose blocks of it the flux reader could not all read.
struct CutImage {
  const char* image_path;
  const char* name;
  bool cut = false;
  int unreadable = 0;
  std::int64_t first_unreadable = 0;
  floppy::UnreadableText phrase{};
};

// Records do not tell where they start: the program can only be read up to
// its first unreadable block, whose fill is no record of its own.
std::size_t readable_length(const floppy::BlockMarks& marks, const floppy::FloppyGeometry& geometry,
                            const floppy::FloppyDirEntry& entry, CutImage& damage) {
  const std::int64_t end = std::int64_t{entry.dskadd} + entry.dsklen;
  damage.unreadable = marks.count(entry.dskadd, end);
  damage.phrase = floppy::unreadable_phrase(marks, entry.dskadd, end);
  std::int64_t first = entry.dskadd;
  while (first < end && !marks.unreadable(first)) ++first;
  damage.first_unreadable = first;
  return static_cast<std::size_t>(first - entry.dskadd) *
         static_cast<std::size_t>(geometry.disk_blocksize);
}

// The blocks of the BASIC program NAME on a floppy image; the program ends
// where its end mark is, the rest of its last block is left over. `damage`
// tells whether the image ends before the last of the blocks, and which of
// them are unreadable.
std::span<const unsigned char> read_from_image(const char* image_path, const char* name,
                                               Options& options, basic::ProgramBuffer& buffer,
                                               CutImage& damage) {
  std::FILE* nsfile = open_or_quit(image_path);
  floppy::BlockMarks marks;
  if (!floppy::find_unreadable(nsfile, kel::stream_length(nsfile), options.report_path, stderr,
                               marks))
    kel::quit(2);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);
  floppy::FloppyDirEntry entry;
  if (!floppy::find_file(nsfile, geometry, name, entry)) {
    complain("no file \"%s\" on %s", name, image_path);
    kel::quit(1);
  }
  options.data = options.data || entry.whole_typ == basic_data_type;
  if (entry.whole_typ != basic_program_type && !options.data) {
    complain("\"%s\" on %s is of type %d, not a BASIC program (type 2) or data file (type 3)",
             name, image_path, entry.whole_typ);
    kel::quit(1);
  }
  const long start = long{entry.dskadd} * geometry.disk_blocksize;
  const auto length = static_cast<std::size_t>(entry.dsklen) *
                      static_cast<std::size_t>(geometry.disk_blocksize);
  if (std::fseek(nsfile, start, SEEK_SET) != 0) fail_on("read", image_path, 2);
  const auto data = read_data(nsfile, image_path, length, buffer);
  damage.cut = data.size() < std::min(length, buffer.size());
  return data.first(std::min(data.size(), readable_length(marks, geometry, entry, damage)));
}

// Tells the unreadable blocks of the file listed; 1 where there are any.
int tell_unreadable(const CutImage* damage, bool listed_up_to_them) {
  if (damage == nullptr || damage->unreadable == 0) return 0;
  if (listed_up_to_them)
    complain("%s on %s holds %s; listed up to block %lld", damage->name, damage->image_path,
             damage->phrase.text, static_cast<long long>(damage->first_unreadable));
  else
    complain("%s on %s holds %s", damage->name, damage->image_path, damage->phrase.text);
  return 1;
}

// Lists every line up to the end mark, or up to the damage and then tells
// it; 1 for a damaged program. Where the image ends inside the program, or
// its unreadable blocks begin, that is the damage told.
int list_program(std::span<const unsigned char> data, const char* source,
                 const CutImage* cut) {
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
  if (walk.end() == basic::WalkEnd::end_mark) return tell_unreadable(cut, false);
  if (cut != nullptr && cut->unreadable > 0 && basic::ran_out_of_data(walk))
    return tell_unreadable(cut, true);
  if (cut != nullptr && cut->cut && basic::ran_out_of_data(walk)) {
    complain("%s ends inside %s; only the part it holds was listed", cut->image_path, cut->name);
    return 1;
  }
  basic::DamageText damage{};
  basic::describe_damage(walk, damage);
  complain("%s: damaged at byte %zu: %s", source, walk.offset(), damage.data());
  tell_unreadable(cut, true);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kellist");
  Options options = parse_options(argc, argv);
  const int operands = kel::take_operands(argc, argv, help, {"FILE", "NAME", 1, 2});
  char* const* words = argv + optind;

  static basic::ProgramBuffer buffer;
  std::span<const unsigned char> data;
  static std::array<char, 4200> source{};
  static CutImage damage{words[0], operands == 2 ? words[1] : ""};
  if (operands == 1) {
    if (options.report_path != nullptr)
      kel::wrong_use(help, "-b is for a file on an image: its report names the image's blocks");
    options.data = options.data || is_data_file_name(words[0]);
    std::FILE* file = open_or_quit(words[0]);
    data = read_data(file, words[0], buffer.size(), buffer);
    std::snprintf(source.data(), source.size(), "%s", words[0]);
  } else {
    data = read_from_image(words[0], words[1], options, buffer, damage);
    std::snprintf(source.data(), source.size(), "%s on %s", words[1], words[0]);
  }
  static std::array<char, 4200> cut_note{};
  if (damage.cut) {
    std::snprintf(cut_note.data(), cut_note.size(), "%s ends inside %s; only the part it holds "
                  "was listed", words[0], words[1]);
    options.listing.cut_note = cut_note.data();
  }
  const CutImage* from_image = operands == 2 ? &damage : nullptr;
  if (options.data) {
    const int status =
        basic::list_data(data, options.listing, "kellist", source.data(), stdout, stderr);
    return kel::finish(std::max(status, tell_unreadable(from_image, damage.unreadable > 0)));
  }
  if (options.data_options) {
    complain("%s is a BASIC program: -p, -j, -r and -s are for data files", source.data());
    kel::quit(1);
  }
  return kel::finish(list_program(data, source.data(), from_image));
}
