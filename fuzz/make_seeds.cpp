// Writes the seed corpus of every fuzz target into DIR/TARGET/, a handful of
// small valid inputs each, made by the test suite's image builders.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "basic/cruncher.h"
#include "tests/support/basic_rows.h"
#include "tests/support/bytes.h"
#include "tests/support/data_rows.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/label_builder.h"

namespace {

using kel_test::FloppyImage;
using kel_test::HdImage;

// Bytes that differ from block to block, so that data read from the wrong
// place shows.
std::string filler(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>((i * 7 + seed * 131 + i / 256) & 0xFF);
  return bytes;
}

struct Seed {
  std::string name;
  std::string bytes;
};

// A floppy holding each kind of entry: a program with its go address, a
// data file, one flagged double density, a name with '/' and a zero byte,
// and one that runs past the image's end.
FloppyImage floppy_with_entries(std::size_t length) {
  FloppyImage image(length);
  const std::size_t blocks = length / image.block_size();
  image.entry(0, "VOLUME", 0, 4, 0x80)
      .entry(1, "PROG", 4, 2, 1, 0x2A00)
      .entry(2, "DATA", 6, 1, 3)
      .entry(5, "A/B", 7, 1, 0x82)
      .entry(6, std::string("Z\0Q", 3), 8, 0, 2)
      .entry(9, "TAIL", static_cast<int>(blocks) - 1, 3, 0);
  image.block(4, filler(2 * image.block_size(), 1));
  image.block(6, filler(image.block_size(), 2));
  return image;
}

std::vector<Seed> floppy_seeds() {
  return {
      {"single", floppy_with_entries(kel_test::single_density_length).bytes},
      {"double", floppy_with_entries(kel_test::double_density_length).bytes},
      {"largest-single", floppy_with_entries(99'999).bytes},
      {"smallest-double", floppy_with_entries(100'000).bytes},
      {"cut-in-directory",
       floppy_with_entries(kel_test::single_density_length).bytes.substr(0, 150)},
      {"empty", FloppyImage(kel_test::single_density_length).bytes},
      {"unreadable-directory-block",
       floppy_with_entries(kel_test::single_density_length).unreadable(0).unreadable(5).bytes},
  };
}

// kelinfo's kinds: floppies of the three sizes, one that CP/M keeps, a
// hard-disk image with a file, and a file that is none of them.
std::vector<Seed> info_seeds() {
  FloppyImage cpm(179'200);
  cpm.entry(0, "CP/M 2.2", 0, 4, 0x80).entry(1, "BIOS", 4, 6, 0x80)
      .entry(2, "DIR.SEC1", 0, 350, 0x80);
  HdImage hd(20);
  hd.at(0, std::string("\x00\xFF", 2)).dir_entry(0, "ONE", 31, 4, 16).dib(16, {17, 0xFFFF});
  return {{"single", floppy_with_entries(kel_test::single_density_length).bytes},
          {"one-side", floppy_with_entries(179'200).bytes},
          {"double", floppy_with_entries(kel_test::double_density_length).bytes},
          {"cpm", cpm.bytes},
          {"harddisk", hd.bytes},
          {"text", "not a disk\n"}};
}

std::vector<Seed> label_seeds() {
  kel_test::LabelFields plain;
  plain.autoexec = "BOOT";
  plain.version_major = 5;
  plain.version_minor = 1;
  plain.total_sectors = 36'720;
  plain.reserved_sectors = 256;
  plain.dib_factor = 3;
  plain.directory_size = 128;
  plain.directory_address = 128;
  plain.heads_minus_one = 5;
  plain.cylinders_minus_one = 152;
  kel_test::LabelFields long_name = plain;
  long_name.autoexec = std::string(40, 'N');
  kel_test::LabelFields largest;
  largest.heads_minus_one = 255;
  largest.cylinders_minus_one = 65'535;
  largest.directory_address = 65'535;
  return {{"plain", kel_test::label_bytes(plain)},
          {"name-into-fields", kel_test::label_bytes(long_name)},
          {"largest", kel_test::label_bytes(largest)}};
}

// The compact input the fetch target expands: image length, flags, write
// limit, entry index, the entry and the DIB, taken from a built image.
std::string fetch_input(std::uint32_t length, bool refuses_far_seek, int write_limit,
                        std::size_t index, const std::string& name, int filesize, int factor,
                        int first_group, const std::vector<std::uint16_t>& groups) {
  HdImage image(static_cast<std::size_t>(first_group) + 1 > 17 ? first_group + 1 : 17);
  image.dir_entry(index, name, filesize, factor, first_group).dib(first_group, groups);
  std::string input = kel_test::le16(static_cast<int>(length & 0xFFFF)) +
                      kel_test::le16(static_cast<int>(length >> 16));
  input += static_cast<char>(refuses_far_seek ? 1 : 0);
  input += kel_test::le16(write_limit) + kel_test::le16(static_cast<int>(index));
  input += image.bytes.substr(kel_test::hd_directory_start + 32 * index, 32);
  std::string dib =
      image.bytes.substr(static_cast<std::size_t>(first_group) * kel_test::hd_track, 256);
  return input + dib;
}

std::vector<Seed> fetch_seeds() {
  const std::uint32_t whole = 64 * kel_test::hd_track;
  return {
      {"one-group", fetch_input(whole, false, 0xFFFF, 0, "ONE", 7, 3, 20, {0xFFFF})},
      {"three-groups", fetch_input(whole, true, 0xFFFF, 3, "THREE", 30, 3, 20, {24, 30, 0xFFFF})},
      {"groups-across-tracks",
       fetch_input(whole, false, 0xFFFF, 9, "BIG/FILE", 70, 5, 18, {40, 0xFFFF})},
      {"ends-early", fetch_input(whole, false, 0xFFFF, 1, "SHORT", 40, 2, 20, {21, 0xFFFF})},
      {"beyond-end", fetch_input(30 * kel_test::hd_track + 700, true, 0xFFFF, 2, "CUT", 20, 2, 20,
                                 {29, 33, 0xFFFF})},
      {"full-host-disk", fetch_input(whole, false, 5, 4, "FULL", 12, 3, 20, {22, 0xFFFF})},
      {"group-size-one",
       fetch_input(whole, false, 0xFFFF, 5, "TINY", 3, 0, 20, {21, 22, 23, 0xFFFF})},
  };
}

std::vector<Seed> remap_seeds() {
  HdImage two(2);
  for (std::size_t s = 0; s < 16; ++s)
    two.logical_sector(0, s, filler(512, static_cast<unsigned>(s)));
  two.logical_sector(1, 3, filler(512, 99));
  return {{"two-tracks", two.bytes},
          {"part-track", two.bytes.substr(0, kel_test::hd_track + 700)},
          {"one-sector", two.bytes.substr(0, 512)}};
}

std::vector<Seed> label_name_seeds() {
  return {{"plain", "disk.img"},
          {"translated", "/tmp/my disk;1,2"},
          {"ends-in-slash", "images/"},
          {"long", "a-rather-long-name.dsk"},
          {"bare", "A"}};
}

std::vector<Seed> text_seeds() {
  return {{"lines", "first line\nsecond line\n"},
          {"mixed-ends", "dos\r\nlone\rcr\r\0\nend"},
          {"end-mark", std::string("text\x1A" "after", 10)},
          {"zeros", std::string("A\0\0", 3)}};
}

// Each rule's typed line, for the cruncher.
std::vector<Seed> typed_line_seeds() {
  std::vector<Seed> seeds;
  for (const auto& row : kel_test::basic_rows())
    seeds.push_back({"line-" + std::to_string(seeds.size()), row.typed});
  return seeds;
}

// The rows crunched into one program, whole, with leftovers after its end
// mark, and cut inside its last record.
std::vector<Seed> program_seeds() {
  static basic::ProgramAssembler assembler;
  basic::CrunchedLine line;
  for (const auto& row : kel_test::basic_rows())
    if (basic::crunch_line(row.typed, line).refusal == basic::Refusal::none) assembler.add(line);
  const auto bytes = assembler.program();
  const std::string program(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {{"program", program},
          {"leftovers", program + filler(300, 5)},
          {"cut", program.substr(0, program.size() - 4)}};
}

// The data rows of each precision as one file, the first byte choosing the
// precision (and, from bit 2 on, the form, a slot size and the items a
// record); then one cut inside its last item, one with a stale tail and one
// in slots of 16 bytes.
std::vector<Seed> data_seeds() {
  std::vector<Seed> seeds;
  std::string first;
  for (const unsigned digits : {8u, 10u, 12u, 14u}) {
    std::string bytes;
    for (const auto& row : kel_test::data_rows_of(digits)) bytes += kel_test::bytes_of(row.stored);
    const char choice = static_cast<char>((digits - 8) / 2);
    seeds.push_back({"rows-" + std::to_string(digits), std::string(1, choice) + '\x10' + bytes +
                                                           '\x01'});
    if (first.empty()) first = bytes;
  }
  seeds.push_back({"json-records", "\x34\x10" + first + '\x01'});
  seeds.push_back({"cut", "\x00\x10" + first.substr(0, first.size() - 3)});
  seeds.push_back({"tail", "\x00\x10" + first + '\x01' + filler(200, 7)});
  std::string slots(64, ' ');
  slots.replace(0, 8, kel_test::bytes_of("03 01 41 10 00 00 00 41"));
  slots[8] = '\x01';
  slots.replace(32, 3, kel_test::bytes_of("03 00 01"));
  seeds.push_back({"slots", std::string("\x08\x0F", 2) + slots});
  return seeds;
}

// Programs for the interpreter, each preceded by the byte that chooses the
// digits: loops, subroutines, functions, strings, formats, DATA and INPUT.
std::vector<Seed> run_seeds() {
  const std::vector<std::vector<std::string>> listings = {
      {"10 FOR I=1 TO 10\\A(I)=I*I\\NEXT I", "20 GOSUB 100\\PRINT %8F2,A(3),%#5I,7",
       "30 ERRSET 90,L,E\\X=1/0", "90 PRINT L;E\\END", "100 PRINT TAB(5),\"SUB\",\\RETURN"},
      {"10 DEF FNA(X,Y)=X*10+Y", "20 DEF FNF(N)", "30 IF N<=1 THEN RETURN 1",
       "40 RETURN N*FNF(N-1)", "50 FNEND", "60 PRINT FNA(2,3);FNF(5);NOT -2;2^-2"},
      {"10 DIM A$(20),B(2,3)", "20 A$=\"HELLO\"+CHR$(65)+STR$(1/3)", "30 PRINT A$(2,4);LEN(A$)",
       "40 A$(3)=\"XY\"\\IF A$<\"Z\" THEN PRINT ASC(A$) ELSE 60", "50 LINE 20\\PRINT A$,A$",
       "60 ON 2 GOTO 10,70", "70 READ X,Y$\\RESTORE\\DATA 5,\"S\"\\PRINT VAL(\"12AB\")"},
      {"10 INPUT \"N\",N,A$", "20 INPUT1 B,C", "30 PRINT N;A$;B;C;RND(.5);SQRT(N*N)",
       "40 FOR I=1 TO 3\\EXIT 50\\NEXT", "50 STOP"},
  };
  std::vector<Seed> seeds;
  for (std::size_t i = 0; i < listings.size(); ++i) {
    const auto assembler = std::make_unique<basic::ProgramAssembler>();
    basic::CrunchedLine line;
    for (const std::string& typed : listings[i])
      if (basic::crunch_line(typed, line).refusal == basic::Refusal::none) assembler->add(line);
    const auto bytes = assembler->program();
    seeds.push_back({"program-" + std::to_string(i),
                     std::string(1, static_cast<char>(i)) +
                         std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  }
  return seeds;
}

// Texts of data files as kellist writes them and as spreadsheets do: the
// first byte picks the precision, the form and the separator, the second a
// slot size.
std::vector<Seed> data_text_seeds() {
  std::string csv;
  std::string json;
  for (const auto& row : kel_test::data_rows_of(8)) csv += row.csv + "\n", json += row.json + "\n";
  return {{"kellist-csv", std::string("\x00\x00", 2) + csv},
          {"kellist-json", std::string("\x04\x00", 2) + json},
          {"spreadsheet", std::string("\x00\x00", 2) +
                              "\xEF\xBB\xBFName;Score;Count\r\nANN;12.5;3\r\n\"B;\"\"O\r\nB\";;\r\n"},
          {"tabs", std::string("\x18\x00", 2) + "ANN\t13\t\nBOB\t\t2,5\n"},
          {"slots", std::string("\x20\x3F", 2) + "0,ANN,13\n2,,\n5\n"}};
}

// Disks kelpack packs: files with gaps between them, out of directory order,
// in each full size; and the damaged ones above, which it refuses.
std::vector<Seed> pack_seeds() {
  std::vector<Seed> seeds = floppy_seeds();
  for (const std::size_t length : {std::size_t{89'600}, std::size_t{179'200},
                                   kel_test::double_density_length}) {
    FloppyImage image(length);
    const int blocks = static_cast<int>(length / image.block_size());
    image.block(4, filler(length - 4 * image.block_size(), 3))
        .entry(0, "VOLUME", 0, 4, 0x80)
        .entry(1, "LAST", blocks - 3, 3, 1, 0x2A00)
        .entry(2, "FIRST", 6, 2, 2)
        .entry(4, "EMPTY", 30, 0, 2)
        .entry(7, "MID", 20, 5, 3);
    seeds.push_back({"gaps-" + std::to_string(length), image.bytes});
  }
  return seeds;
}

// FluxEngine's reports, each led by the byte that picks the image: every
// status on both sides, the last sector of each, and CR LF with a quoted
// status and times with fractions.
std::vector<Seed> flux_report_seeds() {
  const std::string all = kel_test::flux_report(
      {{0, 0, 0, "OK"}, {11, 0, 8, "bad checksum"}, {13, 0, 1, "sector not found"},
       {0, 1, 0, "present but no data found"}, {34, 1, 9, "conflicting data"}});
  std::string crlf = kel_test::flux_header;
  crlf.insert(crlf.size() - 1, "\r");
  crlf += "3,0,2,3,0,2000.5,1,2,3,4.25,0,512,\"bad checksum\"\r\n";
  return {{"statuses", '\x02' + all},
          {"one-side", '\x01' + kel_test::flux_report({{34, 0, 9, "bad checksum"}})},
          {"crlf", '\x00' + crlf},
          {"header-only", '\x00' + kel_test::flux_header}};
}

bool write_seeds(const std::string& dir, const std::vector<Seed>& seeds) {
  ::mkdir(dir.c_str(), 0755);
  for (const Seed& seed : seeds) {
    const std::string path = dir + "/" + seed.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) == seed.bytes.size();
    if (std::fclose(file) != 0 || !written) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: kel_fuzz_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  const std::vector<Seed> floppy = floppy_seeds();
  const bool written = write_seeds(dir + "/floppy_directory", floppy) &&
                       write_seeds(dir + "/floppy_extract", floppy) &&
                       write_seeds(dir + "/floppy_pack", pack_seeds()) &&
                       write_seeds(dir + "/hd_label", label_seeds()) &&
                       write_seeds(dir + "/hd_fetch", fetch_seeds()) &&
                       write_seeds(dir + "/hd_remap", remap_seeds()) &&
                       write_seeds(dir + "/volume_label", label_name_seeds()) &&
                       write_seeds(dir + "/info", info_seeds()) &&
                       write_seeds(dir + "/text_round_trip", text_seeds()) &&
                       write_seeds(dir + "/basic_list", program_seeds()) &&
                       write_seeds(dir + "/basic_crunch", typed_line_seeds()) &&
                       write_seeds(dir + "/data_list", data_seeds()) &&
                       write_seeds(dir + "/data_round_trip", data_seeds()) &&
                       write_seeds(dir + "/data_save", data_text_seeds()) &&
                       write_seeds(dir + "/flux_report", flux_report_seeds()) &&
                       write_seeds(dir + "/kelrun_program", run_seeds());
  if (!written) {
    std::fprintf(stderr, "kel_fuzz_seeds: can't write the seeds under %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
