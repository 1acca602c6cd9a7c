// Every reader on a few hundred random and damaged images: each run ends by
// itself with a status from its tool's table, prints nothing on stderr (where
// a sanitizer report would go), leaves the image as it was, and writes exactly
// the host files an independent model of the formats predicts.
//
// The images come from a seeded generator; a failure names the seed of its
// case, and the same build always generates the same cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/basic_rows.h"
#include "tests/support/bytes.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::get_le16;
using kel_test::HdImage;
using kel_test::put_le16;
using kel_test::RunResult;
using kel_test::Workdir;
using Args = std::vector<std::string>;

constexpr unsigned base_seed = 20261208;

class Dice {
 public:
  explicit Dice(unsigned seed) : engine_(seed) {}
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(engine_); }
  bool chance(unsigned percent) { return below(100) < percent; }
  unsigned char byte() { return static_cast<unsigned char>(below(256)); }
  template <typename T>
  T pick(const std::vector<T>& choices) {
    return choices[below(static_cast<unsigned>(choices.size()))];
  }
  std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(byte());
    return out;
  }
  // Mostly letters, with the bytes that trip up name handling mixed in.
  std::string name_bytes(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
      out += chance(75) ? static_cast<char>('A' + below(26))
                        : pick<char>({' ', '\0', '\xFF', '/', '.', '%', '\n', '\x80'});
    return out;
  }
  int int16() { return pick<int>({0, 1, 0xFFFF, 0x8000, 0x7FFF, static_cast<int>(below(65536))}); }

 private:
  std::mt19937 engine_;
};

// Bytes [offset, offset + n) of the image, zero bytes where it has none.
std::string slice(const std::string& image, std::uint64_t offset, std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n && offset + i < image.size(); ++i) out[i] = image[offset + i];
  return out;
}

bool covered(const std::string& image, std::uint64_t offset, std::size_t n) {
  return offset + n <= image.size();
}

std::string hex(unsigned value, int digits) {
  static const char* const digit = "0123456789ABCDEF";
  std::string out;
  for (int i = digits - 1; i >= 0; --i) out += digit[(value >> (4 * i)) & 0xF];
  return out;
}

// A host file name holds only printable ASCII and no '/'.
std::string host_name_of(std::string name) {
  for (char& c : name)
    if (c == '/' || c < 0x20 || c >= 0x7F) c = '_';  // signed or not, 0x80 on is caught
  return name;
}

bool plain_text(const std::string& out) {
  return std::all_of(out.begin(), out.end(),
                     [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

struct Expected {
  std::map<std::string, std::string> files;  // host files besides the image
  int status = 0;
};

// What a run must leave behind: the image untouched, exactly the expected
// host files, nothing on stderr, and the expected status.
void check_run(const Workdir& work, const std::string& image_name, const std::string& image,
               const RunResult& result, const Expected& expected) {
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(work.read(image_name), image) << "the image was changed";
  std::vector<std::string> names{image_name};
  for (const auto& [name, bytes] : expected.files) names.push_back(name);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(work.names(), names);
  for (const auto& [name, bytes] : expected.files)
    EXPECT_TRUE(work.read(name) == bytes) << "host file " << name << " differs";
}

// Runs `count` generated cases in fresh directories; a failure names its seed.
template <typename Case>
void for_each_case(unsigned first_seed, unsigned count, Case&& run_case) {
  for (unsigned seed = first_seed; seed < first_seed + count; ++seed) {
    SCOPED_TRACE("case seed " + std::to_string(seed));
    Dice dice(seed);
    Workdir work;
    run_case(dice, work);
  }
}

// ---- Floppy images ----

bool kept_by_another_system(const std::string& image);

// Entries of random bytes name up to 65,535 blocks each, which keldump would
// write out in full unless another system keeps the disk; from entry `first`
// on they are cut to at most 7 blocks.
std::string small_files_unless_kept(std::string image, std::size_t first) {
  if (kept_by_another_system(image)) return image;
  const std::size_t directory = image.size() <= 99'999 ? 1'024 : 2'048;
  for (std::size_t at = 16 * first; at + 16 <= std::min(image.size(), directory); at += 16)
    put_le16(image, at + 10, get_le16(image, at + 10) & 7);
  return image;
}

std::string random_floppy(Dice& dice) {
  const std::size_t length = dice.pick<std::size_t>(
      {0, 15, 16, 1'023, 2'048, 89'600, 99'999, 100'000, 179'200, 358'400,
       dice.below(400'000)});
  if (dice.chance(5)) return small_files_unless_kept(dice.bytes(length), 0);  // noise throughout
  const bool single = length <= 99'999;
  const std::size_t block = single ? 256 : 512;
  const char fill = dice.pick<char>({' ', '\0', '\xFF', 'x'});
  std::string image(length, fill);
  // The data area may hold anything; the directory gets generated entries.
  if (dice.chance(50) && length > 4 * block)
    image.replace(4 * block, length - 4 * block, dice.bytes(length - 4 * block));
  // One image in 25 has a file of the largest length, to keep the files small.
  bool long_file_made = !dice.chance(4);
  for (std::size_t i = 0; i < block / 4 && 16 * i + 16 <= length; ++i) {
    std::string entry(16, ' ');
    if (dice.chance(30)) {
      entry = dice.name_bytes(8) + dice.bytes(8);
      int dsklen = static_cast<int>(dice.below(10));
      if (!long_file_made) dsklen = 0xFFFF, long_file_made = true;
      put_le16(entry, 8, dice.chance(80) ? static_cast<int>(dice.below(720)) : dice.int16());
      put_le16(entry, 10, dsklen);
      entry[12] = static_cast<char>(dice.byte());
      put_le16(entry, 13, dice.int16());
    }
    image.replace(16 * i, 16, entry);
  }
  // One image in ten is laid out as another system's: an entry from block 0
  // over a side or the whole disk (or a block short of it), and the other
  // system's code in the entries from 28 on.
  if (dice.chance(10) && length >= 28 * 16) {
    const std::size_t code_end = std::min(length, 4 * block);
    image.replace(28 * 16, code_end - 28 * 16, dice.bytes(code_end - 28 * 16));
    const std::string keeper = dice.pick<std::string>({"CP/M 2.2", "KEEP OUT"}) +
                               kel_test::le16(0) +
                               kel_test::le16(dice.pick<int>({349, 350, 699, 700, 0xFFFF}));
    image.replace(16 * dice.below(28), 12, keeper);
    return small_files_unless_kept(image, 28);
  }
  return image;
}

// Another system keeps a disk that an entry from block 0 covers: 350 blocks
// on an image no longer than a single-sided disk, 700 on a longer one.
bool kept_by_another_system(const std::string& image) {
  const std::size_t block = image.size() <= 99'999 ? 256 : 512;
  const int covering = image.size() <= 179'200 ? 350 : 700;
  for (std::size_t at = 0; at < block * 4; at += 16)
    if (covered(image, at, 16) && image[at] != ' ' && get_le16(image, at + 8) == 0 &&
        get_le16(image, at + 10) >= covering)
      return true;
  return false;
}

Expected keldump_model(const std::string& image) {
  Expected expected;
  if (kept_by_another_system(image)) return {{}, 1};  // nothing unpacked
  const std::size_t block = image.size() <= 99'999 ? 256 : 512;
  for (std::size_t i = 0; i < block / 4; ++i) {
    const std::size_t at = 16 * i;
    if (!covered(image, at, 16) || image[at] == ' ') continue;
    std::string name;
    for (std::size_t k = 0; k < 8 && image[at + k] != ' ' && image[at + k] != '\0'; ++k)
      name += image[at + k];
    name = host_name_of(name);
    const unsigned type = static_cast<unsigned char>(image[at + 12]) & 7;
    name += "_" + hex(type, 1);
    if (type == 1) name += "_" + hex(static_cast<unsigned>(get_le16(image, at + 13)), 4);
    const int dskadd = get_le16(image, at + 8);
    const int dsklen = get_le16(image, at + 10);
    if (dsklen == 0) continue;
    // A later entry never overwrites the file an earlier one wrote.
    if (expected.files.count(name)) {
      expected.status = 1;
      continue;
    }
    // A length beyond the whole disk is damaged: only the run's part on the disk.
    const int disk_blocks = block == 256 ? 350 : 700;
    int blocks = dsklen;
    if (dsklen > disk_blocks) {
      blocks = std::max(0, disk_blocks - dskadd);
      expected.status = 1;
    }
    std::string bytes;
    for (int b = 0; b < blocks; ++b) {
      const std::uint64_t offset = static_cast<std::uint64_t>(dskadd + b) * block;
      if (!covered(image, offset, block)) expected.status = 1;
      bytes += slice(image, offset, block);
    }
    expected.files[name] = bytes;
  }
  return expected;
}

TEST(Robustness, KeldirListsAnyFloppyImageWithoutHarm) {
  for_each_case(base_seed, 200, [](Dice& dice, const Workdir& work) {
    const std::string image = random_floppy(dice);
    work.write("ns.img", image);
    check_run(work, "ns.img", image, work.run("keldir", {"ns.img"}), {});
  });
}

TEST(Robustness, KeldumpWritesExactlyTheBlocksEachEntryNames) {
  for_each_case(base_seed + 1000, 200, [](Dice& dice, const Workdir& work) {
    const std::string image = random_floppy(dice);
    work.write("ns.img", image);
    check_run(work, "ns.img", image, work.run("keldump", {"ns.img"}), keldump_model(image));
  });
}

// The name of entry `at` as keldir and keldump show it, up to a space or zero.
std::string stem(const std::string& image, std::size_t at) {
  std::string name;
  for (std::size_t k = 0; k < 8 && image[at + k] != ' ' && image[at + k] != '\0'; ++k)
    name += image[at + k];
  return name;
}

// kelput and kelerase either refuse and leave the image as it was, or change
// only what they say: the new file's blocks and entry, or blanked entries.
TEST(Robustness, KelputAndKeleraseChangeOnlyWhatTheySay) {
  for_each_case(base_seed + 5000, 150, [](Dice& dice, const Workdir& work) {
    const std::string image = random_floppy(dice);
    const std::size_t block = image.size() <= 99'999 ? 256 : 512;
    work.write("ns.img", image);
    const std::string data = dice.bytes(dice.pick<std::size_t>({0, 1, 700, dice.below(20'000)}));
    work.write("NEW_2", data);
    const auto put = work.run("kelput", {dice.chance(50) ? "-f" : "-t2", "ns.img", "NEW_2"});
    EXPECT_TRUE(put.signal == 0 && put.err.empty() && put.status <= 1) << put.out;
    std::string now = work.read("ns.img");
    if (put.status != 0) {
      EXPECT_TRUE(now == image) << put.out;
    }
    int dsklen = 0, dskadd = 0;
    if (put.status == 0 &&
        std::sscanf(put.out.c_str(), "Put NEW_2 as NEW, type 2, %d %*s from block %d",
                    &dsklen, &dskadd) == 2) {
      char line[40];
      std::snprintf(line, sizeof line, "\nNEW       %3d  %3d %c   2 \n", dskadd,
                    block == 512 ? 2 * dsklen : dsklen, block == 512 ? 'D' : 'S');
      EXPECT_NE(work.run("keldir", {"ns.img"}).out.find(line), std::string::npos) << line;
      EXPECT_TRUE(now.substr(static_cast<std::size_t>(dskadd) * block, data.size()) == data);
    } else {
      EXPECT_NE(put.status, 0) << put.out;
    }

    std::string name = "NEW";
    for (std::size_t at = 0; at + 16 <= block * 4 && at + 16 <= now.size(); at += 16)
      if (now[at] != ' ' && !stem(now, at).empty() && dice.chance(20)) name = stem(now, at);
    const auto erase = work.run("kelerase", {"ns.img", name});
    EXPECT_TRUE(erase.signal == 0 && erase.err.empty() && erase.status <= 1) << erase.out;
    const std::string erased = work.read("ns.img");
    ASSERT_EQ(erased.size(), now.size());
    for (std::size_t at = 0; at < erased.size(); at += 16) {
      const bool in_directory = at + 16 <= block * 4;
      if (erased.compare(at, 16, now, at, 16) == 0) {
        EXPECT_FALSE(erase.status == 0 && in_directory && erased[at] != ' ' &&
                     stem(erased, at) == name) << "left " << name;
        continue;
      }
      EXPECT_TRUE(erase.status == 0 && in_directory && stem(now, at) == name &&
                  erased.compare(at, 16, std::string(16, ' ')) == 0) << "changed " << at;
    }
  });
}

// kelcat and kellist on a file of any floppy, most times made a BASIC program
// or data file of random bytes. kelcat gives the part the image holds of the run of the
// name's first entry, status 1 for a cut run or a missing name; -a the same
// text without CR, up to its first ^Z or else its trailing zero bytes (zero
// bytes before the mark are text). kellist writes only plain text, and each
// line on its stderr is a complaint of its own.
TEST(Robustness, KelcatAndKellistReadTheFirstEntryOfTheName) {
  for_each_case(base_seed + 6000, 200, [](Dice& dice, const Workdir& work) {
    std::string image = random_floppy(dice), name = "NONE", raw;
    const std::size_t block = image.size() <= 99'999 ? 256 : 512;
    for (std::size_t at = 0; at + 16 <= block * 4 && at + 16 <= image.size(); at += 16)
      // A name with a line feed would break the complaints into lines.
      if (image[at] != ' ' && !stem(image, at).empty() &&
          stem(image, at).find('\n') == std::string::npos && dice.chance(30)) {
        name = stem(image, at);
        // A BASIC program, or a data file, which kellist lists as CSV.
        if (dice.chance(70)) image[at + 12] = dice.chance(50) ? '\x02' : '\x03';
      }
    work.write("ns.img", image);
    int status = 1;
    for (std::size_t at = 0; at + 16 <= block * 4 && at + 16 <= image.size(); at += 16) {
      if (image[at] == ' ' || stem(image, at) != name) continue;
      const std::uint64_t start = block * static_cast<std::uint64_t>(get_le16(image, at + 8));
      const std::uint64_t end =
          start + block * static_cast<std::uint64_t>(get_le16(image, at + 10));
      status = end > start && end > image.size();  // an empty run is never cut
      if (start < image.size()) raw = image.substr(start, end - start);
      break;
    }
    const bool as_text = dice.chance(50);
    const auto result =
        work.run("kelcat", as_text ? Args{"-a", "ns.img", name} : Args{"ns.img", name});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.err.empty(), status == 0) << result.err;
    std::string out = result.out;
    if (as_text) {  // line ends aside, which the end-to-end rows show
      const std::size_t mark = raw.find('\x1A');
      raw.resize(mark != std::string::npos ? mark : raw.find_last_not_of('\0') + 1);
      std::erase(raw, '\r');
      for (std::string* text : {&raw, &out}) std::erase(*text, '\n');
    }
    EXPECT_TRUE(out == raw) << name;

    const RunResult listed = work.run("kellist", {"ns.img", name});
    EXPECT_TRUE(listed.signal == 0 && listed.status <= 1) << listed.status;
    std::istringstream complaints(listed.err);
    for (std::string line; std::getline(complaints, line);)
      EXPECT_TRUE(line.starts_with("kellist: ")) << line;
    EXPECT_TRUE(plain_text(listed.out)) << listed.out;
    EXPECT_EQ(work.read("ns.img"), image) << "the image was changed";
    EXPECT_EQ(work.names(), Args{"ns.img"});
  });
}

// Random bytes, most of them items, listed by kellist -d in either form and
// saved back by kelsave -d: the items up to the end mark or the damage come
// back byte for byte with the end mark after them, in whole blocks of spaces.
TEST(Robustness, KelsaveDataOfKellistDataGivesTheItemsBack) {
  for_each_case(base_seed + 6500, 60, [](Dice& dice, const Workdir& work) {
    const std::string digits = dice.pick<std::string>({"8", "10", "12", "14"});
    const std::size_t number = std::stoul(digits) / 2 + 1;
    std::string data;
    for (std::size_t n = dice.below(40); n > 0; --n) {
      const unsigned kind = dice.below(10);
      if (kind < 4) data += static_cast<char>(0x10 + dice.below(0xF0)) + dice.bytes(number - 1);
      else if (kind < 8) data += "\x03" + std::string(1, static_cast<char>(n)) + dice.bytes(n);
      else data += dice.bytes(1 + dice.below(4));
    }
    if (dice.chance(70)) data += '\x01';
    data += dice.bytes(dice.below(600));
    work.write("D_3", data);
    const bool json = dice.chance(50);
    Args list = {"-d", "-p", digits, "-r", std::to_string(1 + dice.below(4)), "D_3"};
    if (json) list.insert(list.begin(), "-j");
    const RunResult listed = work.run("kellist", list);
    EXPECT_TRUE(listed.signal == 0 && listed.status <= 1) << listed.status;
    EXPECT_TRUE(plain_text(listed.out)) << listed.out;
    work.write("d.txt", listed.out);
    Args save = {"-d", "-p", digits, "d.txt", "E_3"};
    if (json) save.insert(save.begin(), "-j");
    const RunResult saved = work.run("kelsave", save);
    EXPECT_EQ(saved.status, 0) << saved.err;
    const std::string back = work.read("E_3");
    ASSERT_TRUE(!back.empty() && back.size() % 512 == 0);
    const std::size_t end = back.find_last_not_of(' ');
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(back[end], '\x01');
    EXPECT_EQ(data.compare(0, end, back, 0, end), 0);
    // Status 0 where the end mark is there, and only fill after it.
    const bool ends_well = data.size() > end && data[end] == '\x01' &&
                           data.find_first_not_of(data.back(), end + 1) == std::string::npos;
    EXPECT_EQ(listed.status == 0, ends_well);
  });
}

// A full-length image whose files mostly lie apart, in any directory order,
// among labels and empty entries; now and then one is pushed onto another
// or off the disk, or the whole directory is random.
std::string random_full_floppy(Dice& dice) {
  const std::size_t length = dice.pick<std::size_t>({89'600, 179'200, 358'400});
  const std::size_t block = length <= 99'999 ? 256 : 512;
  const int blocks = static_cast<int>(length / block);
  if (dice.chance(15)) return (random_floppy(dice) + std::string(length, ' ')).substr(0, length);
  std::string image = std::string(4 * block, ' ') + dice.bytes(length - 4 * block);
  std::vector<std::string> entries(block / 4, std::string(16, ' '));
  for (int next = 4; std::string& entry : entries) {
    const int dsklen = dice.chance(10) ? 0 : 1 + static_cast<int>(dice.below(30));
    const int dskadd = next + static_cast<int>(dice.below(8));
    if (!dice.chance(15) || dskadd + dsklen > blocks) continue;
    next = dskadd + dsklen;
    entry = dice.name_bytes(8) + dice.bytes(8);
    if (entry[0] == ' ') entry[0] = 'N';
    const bool label = dice.chance(15);
    put_le16(entry, 8, label ? 0 : dice.chance(3) ? static_cast<int>(dice.below(blocks)) : dskadd);
    put_le16(entry, 10, label ? static_cast<int>(dice.below(5)) : dice.chance(2) ? blocks : dsklen);
  }
  // The entries' order in the directory is shuffled, not their blocks.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(dice.below(1'000'000)));
  for (std::size_t i = 0; i < entries.size(); ++i) image.replace(16 * i, 16, entries[i]);
  return image;
}

struct PackModel { bool sound, moves; std::string packed; };

// The files (entries in use of some length that are not labels) moved back
// to back from block 4 in the order of their first blocks, the rest spaces;
// sound only when no file starts in the directory, runs off the disk or
// shares a block.
PackModel kelpack_model(const std::string& image) {
  const std::size_t block = image.size() <= 99'999 ? 256 : 512;
  std::multimap<std::size_t, std::size_t> files;  // entries by first block
  for (std::size_t at = 0; at < block * 4; at += 16) {
    const int dskadd = get_le16(image, at + 8), dsklen = get_le16(image, at + 10);
    if (image[at] != ' ' && dsklen > 0 && (dskadd > 0 || dsklen > 4))
      files.emplace(static_cast<std::size_t>(dskadd), at);
  }
  PackModel model{true, false, image.substr(0, 4 * block)};
  std::size_t end = 4 * block;
  for (const auto& [dskadd, at] : files) {
    const std::size_t from = dskadd * block;
    const std::size_t length = static_cast<std::size_t>(get_le16(image, at + 10)) * block;
    if (from < end || from + length > image.size()) return {false, false, {}};
    end = from + length;
    model.moves = model.moves || from != model.packed.size();
    put_le16(model.packed, at + 8, static_cast<int>(model.packed.size() / block));
    model.packed += image.substr(from, length);
  }
  model.packed.resize(image.size(), ' ');
  return model;
}

// kelpack packs exactly the sound disks, as the model does, in place or into
// OUT; every refusal leaves the image as it was and no other file.
TEST(Robustness, KelpackPacksSoundDisksAndLeavesTheOthersAlone) {
  for_each_case(base_seed + 6000, 200, [](Dice& dice, const Workdir& work) {
    const std::string image = random_full_floppy(dice);
    const PackModel model = kelpack_model(image);
    const bool in_place = dice.chance(50);
    work.write("ns.img", image);
    const RunResult result =
        work.run("kelpack", in_place ? Args{"ns.img"} : Args{"ns.img", "out.img"});
    Expected expected{{}, model.sound ? 0 : 1};
    if (!in_place && model.sound) expected.files["out.img"] = model.packed;
    const bool packed_in_place = in_place && model.moves;  // a refused disk never moves
    check_run(work, "ns.img", packed_in_place ? model.packed : image, result, expected);
  });
}

// ---- Hard-disk images ----

constexpr std::size_t sector = kel_test::hd_sector;
constexpr std::size_t track = kel_test::hd_track;

std::string random_label_file(Dice& dice) {
  std::string bytes = dice.bytes(dice.pick<std::size_t>({0, 1, 63, 64, 65, dice.below(300)}));
  if (bytes.size() >= 2 && dice.chance(60)) bytes[0] = '\0', bytes[1] = '\xFF';
  return bytes;
}

TEST(Robustness, KellabelReadsAnyFileWithoutHarm) {
  for_each_case(base_seed + 2000, 200, [](Dice& dice, const Workdir& work) {
    const std::string image = random_label_file(dice);
    work.write("hd.img", image);
    Expected expected;
    expected.status = image.size() < 64 ? 1 : 0;
    check_run(work, "hd.img", image, work.run("kellabel", {"hd.img"}), expected);
  });
}

struct HdCase {
  std::string image;
  std::string wanted;
};

HdCase random_harddisk(Dice& dice) {
  const std::size_t tracks = 16 + dice.below(24);
  std::string image = dice.bytes(tracks * track);
  image.replace(65'536, 65'536, std::string(65'536, '\0'));
  const auto group_in_image = [&] {
    return static_cast<int>(16 + dice.below(static_cast<unsigned>(tracks) - 16));
  };
  std::vector<std::string> names;
  for (int e = 0; e < 8; ++e) {
    std::string entry = dice.bytes(32);
    entry[0] = static_cast<char>(dice.pick<unsigned char>({0, 1, 0xFF, dice.byte()}));
    const std::string name = dice.name_bytes(dice.pick<std::size_t>({1, 5, 14}));
    entry.replace(3, name.size(), name);
    if (name.size() < 14 && dice.chance(80)) entry[3 + name.size()] = '\0';
    const unsigned size = dice.pick<unsigned>({dice.below(40), dice.below(300), 0});
    put_le16(entry, 18, dice.chance(95) ? static_cast<int>(size) : dice.int16());
    entry[22] = static_cast<char>(dice.chance(85) ? dice.below(6) : dice.byte());
    const int group = group_in_image();
    put_le16(entry, 24, dice.chance(90) ? group : dice.int16());
    image.replace(65'536 + 32 * dice.below(2'048), 32, entry);
    names.push_back(name.substr(0, name.find('\0')));
  }
  // Some DIBs of the groups in the image hold addresses within it.
  for (std::size_t t = 16; t < tracks; ++t)
    for (std::size_t k = 0; k < 128; ++k)
      if (dice.chance(70))
        put_le16(image, t * track + 2 * k, dice.chance(95) ? group_in_image() : 0xFFFF);
  // A trailing part track or a cut directory now and then.
  if (dice.chance(20)) image.resize(dice.below(static_cast<unsigned>(image.size())));
  // A command-line word ends at its first zero byte.
  const std::string wanted = dice.chance(90) ? dice.pick(names) : dice.name_bytes(4);
  return {image, wanted.substr(0, wanted.find('\0'))};
}

Expected kelfetch_model(const std::string& image, const std::string& wanted) {
  Expected expected;
  for (std::size_t i = 0; i < 2'048; ++i) {
    const std::size_t at = 65'536 + 32 * i;
    if (!covered(image, at, 32) || image[at] == '\0') continue;
    std::string name;
    for (std::size_t k = 0; k < 14 && image[at + 3 + k] != '\0'; ++k) name += image[at + 3 + k];
    if (name.empty() || name != wanted) continue;

    const unsigned factor = static_cast<unsigned char>(image[at + 22]);
    const std::string host = host_name_of(name);
    if (factor > 30 || host == "." || host == ".." || host == "hd.img") {
      expected.status = 1;
      return expected;
    }
    const std::uint64_t group_size = std::uint64_t{1} << factor;
    const std::uint64_t first = static_cast<std::uint64_t>(get_le16(image, at + 24));
    const bool dib_whole = covered(image, first * track, 256);
    const std::string dib = slice(image, first * track, 256);
    std::uint64_t remaining = static_cast<std::uint64_t>(get_le16(image, at + 18));
    std::uint64_t group = first, s = 1, count = group_size - 1;
    std::size_t next = 0;
    std::string bytes;
    for (;;) {
      for (std::uint64_t k = 0; k < count && remaining > 0; ++k, ++s, --remaining) {
        const std::uint64_t offset = HdImage::skewed_offset(group + s / 16, s % 16);
        if (!covered(image, offset, sector)) {
          expected.status = 1;
          expected.files[host] = bytes;
          return expected;
        }
        bytes += slice(image, offset, sector);
      }
      if (remaining == 0) break;
      if (!dib_whole || next == 128 || get_le16(dib, 2 * next) == 0xFFFF) {
        expected.status = 1;
        break;
      }
      group = static_cast<std::uint64_t>(get_le16(dib, 2 * next++));
      s = 0;
      count = group_size;
    }
    expected.files[host] = bytes;
    return expected;
  }
  return expected;  // not found: status 0, no file
}

TEST(Robustness, KelfetchCopiesExactlyTheSectorsTheDirectoryNames) {
  for_each_case(base_seed + 3000, 250, [](Dice& dice, const Workdir& work) {
    const HdCase c = random_harddisk(dice);
    work.write("hd.img", c.image);
    check_run(work, "hd.img", c.image, work.run("kelfetch", {"hd.img", c.wanted}),
              kelfetch_model(c.image, c.wanted));
  });
}

// kelhdump copies the first entry of each name as kelfetch would, and passes
// over a later entry whose host file an earlier one has written; an image
// without the label mark it leaves alone.
Expected kelhdump_model(const std::string& image) {
  Expected expected;
  if (image.size() < 2 || image[0] != '\x00' || image[1] != '\xFF') return {{}, 1};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 2'048; ++i) {
    const std::size_t at = 65'536 + 32 * i;
    if (!covered(image, at, 32) || image[at] == '\0') continue;
    std::string name;
    for (std::size_t k = 0; k < 14 && image[at + 3 + k] != '\0'; ++k) name += image[at + 3 + k];
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.push_back(name);
    const std::string host = host_name_of(name);
    const Expected one = expected.files.count(host) ? Expected{{}, 1} : kelfetch_model(image, name);
    expected.files.insert(one.files.begin(), one.files.end());
    expected.status = std::max(expected.status, one.status);
  }
  return expected;
}

TEST(Robustness, KelhdirListsAndKelhdumpCopiesEveryFirstOfItsName) {
  for_each_case(base_seed + 5000, 150, [](Dice& dice, const Workdir& work) {
    std::string image = random_harddisk(dice).image;
    if (image.size() >= 2 && dice.chance(85)) image.replace(0, 2, std::string("\x00\xFF", 2));
    work.write("hd.img", image);
    check_run(work, "hd.img", image, work.run("kelhdir", {"hd.img"}), {});
    check_run(work, "hd.img", image, work.run("kelhdump", {"hd.img"}), kelhdump_model(image));
  });
}

TEST(Robustness, KelremapConvertsAnyLengthTrackByTrack) {
  for_each_case(base_seed + 4000, 100, [](Dice& dice, const Workdir& work) {
    const std::size_t length = dice.pick<std::size_t>(
        {0, 1, 511, 512, 8'191, 8'192, 8'193, 65'536, dice.below(6 * track)});
    const std::string image = dice.bytes(length);
    work.write("in.img", image);
    Expected expected;
    std::string& out = expected.files["out.img"];
    for (std::size_t t = 0; t * track < length; ++t)
      for (std::size_t k = 0; k < 16; ++k)
        out += slice(image, HdImage::skewed_offset(t, k), sector);
    check_run(work, "in.img", image, work.run("kelremap", {"in.img", "out.img"}), expected);
  });
}

// kelinfo gives each image one line in either form, in plain ASCII (both
// forms escape what a terminal would act on), and calls an image foreign
// exactly where an entry from block 0 covers its disk.
TEST(Robustness, KelcheckAndKelinfoReportOnAnyImageWithoutHarm) {
  for_each_case(base_seed + 5000, 100, [](Dice& dice, const Workdir& work) {
    const std::string floppy = random_floppy(dice);
    std::string hd = random_harddisk(dice).image;
    if (hd.size() >= 2 && dice.chance(50)) hd.replace(0, 2, std::string("\x00\xFF", 2));
    work.write("ns.img", floppy);
    work.write("hd.img", hd);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ns.img"}, {"hd.img"}, {"-H", "hd.img"}}) {
      const RunResult result = work.run("kelcheck", args);
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status;
    }
    for (const Args& args : {Args{"ns.img", "hd.img"}, Args{"-j", "ns.img", "hd.img"}}) {
      const RunResult info = work.run("kelinfo", args);
      EXPECT_TRUE(info.signal == 0 && info.err.empty() && info.status == 0) << info.err;
      EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), 2) << info.out;
      EXPECT_TRUE(plain_text(info.out)) << info.out;
      if (args[0] != "-j") continue;
      const std::string first = info.out.substr(0, info.out.find('\n'));
      const bool foreign = floppy.size() >= (floppy.size() <= 99'999 ? 1'024u : 2'048u) &&
                           floppy.size() <= 358'400 && floppy.rfind(std::string("\0\xFF", 2), 0) != 0 &&
                           kept_by_another_system(floppy);
      EXPECT_EQ(first.find("\"kind\":\"foreign\"") != std::string::npos, foreign) << first;
      const std::string format = floppy.size() <= 99'999    ? "null"
                                 : floppy.size() <= 179'200 ? "\"mdsad175\""
                                                            : "\"mdsad350\"";
      if (foreign) {
        EXPECT_NE(first.find("\"cpmtools\":" + format + ","), std::string::npos) << first;
      }
    }
    EXPECT_EQ(work.read("ns.img"), floppy);
    EXPECT_EQ(work.read("hd.img"), hd);
    EXPECT_EQ(work.names(), (std::vector<std::string>{"hd.img", "ns.img"}));
  });
}

// FluxEngine's report in any shape: its rows for any sector of either side,
// then bytes changed, cut, doubled or put in. A report is taken whole, or
// refused on one line naming where, and then nothing is checked or written.
std::string random_report(Dice& dice) {
  std::vector<kel_test::FluxRow> rows;
  for (unsigned n = dice.below(12); n > 0; --n)
    rows.push_back({static_cast<int>(dice.chance(97) ? dice.below(35) : 35),
                    static_cast<int>(dice.chance(97) ? dice.below(2) : 2),
                    static_cast<int>(dice.chance(97) ? dice.below(10) : 10),
                    dice.chance(97) ? dice.pick<std::string>({"OK", "bad checksum",
                                                              "sector not found",
                                                              "present but no data found",
                                                              "conflicting data", "\"OK\""})
                                    : dice.pick<std::string>({"ok", ""})});
  std::string report = kel_test::flux_report(rows);
  for (unsigned n = dice.chance(50) ? 0 : dice.below(4); n > 0 && !report.empty(); --n) {
    const std::size_t at = dice.below(static_cast<unsigned>(report.size()));
    switch (dice.below(4)) {
      case 0: report[at] = static_cast<char>(dice.pick<unsigned char>({',', '"', '\r', '\n', '\0', '.', dice.byte()})); break;
      case 1: report.resize(at); break;
      case 2: report.insert(at, report.substr(at, dice.below(500))); break;
      default: report.insert(at, dice.bytes(dice.below(40))); break;
    }
  }
  return report;
}

TEST(Robustness, AnyReportIsTakenWholeOrRefusedOnOneLine) {
  for_each_case(base_seed + 7000, 120, [](Dice& dice, const Workdir& work) {
    const std::string image = std::string(dice.pick<std::size_t>({89'600, 179'200, 358'400}), ' ');
    const std::string report = random_report(dice);
    work.write("ns.img", image);
    work.write("r.csv", report);
    const RunResult check = work.run("kelcheck", {"-b", "r.csv", "ns.img"});
    EXPECT_EQ(check.signal, 0);
    EXPECT_EQ(check.err, "");
    EXPECT_TRUE(check.status >= 0 && check.status <= 2) << check.status;
    if (check.status == 2) {
      EXPECT_EQ(check.out.rfind("kelcheck: r.csv line ", 0), 0u) << check.out;
      EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1) << check.out;
    }
    const RunResult merge = work.run("kelmerge", {"-b", "ns.img=r.csv", "out.img", "ns.img", "ns.img"});
    EXPECT_EQ(merge.signal, 0);
    EXPECT_EQ(merge.err, "");
    EXPECT_EQ(merge.status == 2, check.status == 2) << merge.out;
    EXPECT_EQ(work.exists("out.img"), merge.status != 2);
    if (merge.status != 2) {
      EXPECT_EQ(work.read("out.img").size(), image.size());
    }
    EXPECT_EQ(work.read("ns.img"), image);
    EXPECT_EQ(work.read("r.csv"), report);
  });
}

// ---- BASIC programs run by kelrun ----

// Programs that reach for the limits, and programs and files that can't
// run: each run ends by itself (or at Ctrl-C, for a loop without end) with
// its exact status, and where it refuses a program nothing of it has run.
// `out` is the whole output, or only its end or start where the limit's
// exact error is the interpreter's to pick; `err` holds what stderr must
// contain.
TEST(Robustness, KelrunStopsEveryProgramAtALimitOrARefusal) {
  enum Match { whole, ending, beginning };
  const std::string damaged = "08 0A 00 20 82 20 31 0D 03 14 00 0D 01";  // 10 PRINT 1, then 3
  kel_test::FloppyImage image(kel_test::single_density_length);
  image.entry(0, "P", 4, 1, 0x02).block(4, kel_test::bytes_of(damaged));
  // Q's second block lies past the image's end; its first ends inside a record.
  image.entry(1, "Q", 349, 2, 0x02)
      .block(349, "\xFC\x0A" + std::string(249, '\0') + "\x0D\x08\x14\x00\x20");
  const struct {
    std::string what, program;  // the bytes of p.bas
    Args args;
    int status;
    std::string out;
    Match match;
    std::vector<std::string> err;
    std::string typed = "";
    bool interrupted = false;  // Ctrl-C after a second, as a user would stop it
  } rows[] = {
      {"GOSUB nested without end", "10 GOSUB 10\n", {"p.bas"}, 1,
       "MEMORY FULL ERROR IN LINE 10\n", whole, {}},
      {"an array of more than memory", "10 PRINT 1\n20 DIM A(8000)\n", {"p.bas"}, 1,
       " 1\nMEMORY FULL ERROR IN LINE 20\n", whole, {}},
      {"an array past any bound", "10 DIM A(30000)\n", {"p.bas"}, 1,
       "OUT OF BOUNDS ERROR IN LINE 10\n", whole, {}},
      {"dimensions whose product overflows", "10 DIM A(29999,29999,29999)\n", {"p.bas"}, 1,
       " ERROR IN LINE 10\n", ending, {}},
      {"a string of more than memory", "10 DIM A$(29999)\n20 DIM B$(29999)\n", {"p.bas"}, 1,
       " ERROR IN LINE 20\n", ending, {}},
      {"a one-line function calling itself", "10 DEF FNA(X)=FNA(X+1)\n20 PRINT FNA(1)\n",
       {"p.bas"}, 1, " ERROR IN LINE 10\n", ending, {}},
      {"a multi-line function calling itself",
       "10 DEF FNF(N)\n20 RETURN FNF(N+1)\n30 FNEND\n40 PRINT FNF(1)\n", {"p.bas"}, 1,
       " ERROR IN LINE 20\n", ending, {}},
      {"an empty listing", "", {"p.bas"}, 1, "NO PROGRAM ERROR\n", whole, {}},
      // A listing takes at most four characters a stored byte: the largest
      // file that may hold one, and a byte more.
      {"the largest listing, of empty lines", std::string(4 * 358'400, '\n'), {"p.bas"}, 1,
       "NO PROGRAM ERROR\n", whole, {}},
      {"a file larger than any listing", std::string(4 * 358'400 + 1, '\n'), {"p.bas"}, 1, "",
       whole, {"kelrun: p.bas is larger than any BASIC program or its listing\n"}},
      {"a saved program of no lines", "\x01", {"p.bas"}, 1, "NO PROGRAM ERROR\n", whole, {}},
      {"a damaged saved program", kel_test::bytes_of(damaged), {"p.bas"}, 1, "", whole,
       {"kelrun: p.bas: damaged at byte 8: a length byte of 3, below 4\n"}},
      {"a damaged program on an image", "", {"ns.img", "P"}, 1, "", whole,
       {"kelrun: P on ns.img: damaged at byte 8: a length byte of 3, below 4\n"}},
      {"a program on an image that ends inside it", "", {"ns.img", "Q"}, 1, "", whole,
       {"kelrun: ns.img ends inside Q; the program is not whole\n"}},
      {"a listing line that does not crunch", "10 PRINT 1\n20 PRINT 2\nPRINT 3\n", {"p.bas"}, 1,
       "", whole, {"kelrun: p.bas:3: no line number\n"}},
      {"the end of the input at INPUT", "10 PRINT \"A\"\n20 INPUT X\n30 PRINT X\n", {"p.bas"}, 1,
       "A\n?", beginning, {"line 20"}},
      {"a statement that needs the machine", "10 OUT 5,3\n20 PRINT 2\n", {"p.bas"}, 1, "",
       whole, {"line 10", "OUT"}},
      {"Ctrl-C in a loop without end", "10 PRINT \"A\",\n20 GOTO 20\n", {"p.bas"}, 130,
       "A\nSTOP IN LINE 20\n", whole, {}, "", true},
      {"a program that is not there", "", {"none.bas"}, 2, "", whole,
       {"kelrun: can't open none.bas: No such file or directory\n"}},
      {"a folder", "", {"."}, 2, "", whole, {"kelrun: can't "}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Workdir work;
    work.write("p.bas", row.program);
    work.write("ns.img", image.bytes);
    Args timed = {"timeout", "--preserve-status", "-s", "INT", "1", kel_test::tool_path("kelrun")};
    timed.insert(timed.end(), row.args.begin(), row.args.end());
    const auto result = row.interrupted
                            ? work.run_program("/usr/bin/timeout", timed)
                            : work.run_with("kelrun", row.args, {.piped_stdin = row.typed});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, row.status) << result.err;
    const bool out_fits = row.match == whole    ? result.out == row.out
                          : row.match == ending ? result.out.ends_with(row.out)
                                                : result.out.starts_with(row.out);
    EXPECT_TRUE(out_fits) << result.out;
    for (const std::string& part : row.err) {
      EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    }
    if (row.err.empty()) {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(work.read("ns.img"), image.bytes);
  }
}

// ---- Failing disks and read-only images ----

TEST(Robustness, AWriteToAFullDiskIsNeverReportedAsSuccess) {
  Workdir work;
  std::string floppy(89'600, ' ');
  floppy.replace(0, 16, std::string("FILE    \x04\x00\x03\x00\x02\x00\x00 ", 16));
  work.write("ns.img", floppy);
  std::string hd(17 * track, '\0');
  hd.replace(0, 2, std::string("\x00\xFF", 2));
  // FILE: 16 sectors in groups of 16 from track 16.
  hd.replace(65'536, 8, std::string("\x01\x00\x00" "FILE\0", 8));
  put_le16(hd, 65'536 + 18, 16);
  hd[65'536 + 22] = 4;
  put_le16(hd, 65'536 + 24, 16);
  work.write("hd.img", hd);

  const std::vector<std::vector<std::string>> runs = {
      {"keldump", "ns.img"}, {"kelblank", "/dev/full"}, {"kelfetch", "hd.img", "FILE"},
      {"kelremap", "hd.img", "/dev/full"}, {"kelhdump", "hd.img"},
      {"kelmerge", "out.img", "ns.img", "ns.img"}};
  // Room for the messages, not for a block or a sector.
  for (const auto& run : runs) {
    const auto result =
        work.run_with(run[0], {run.begin() + 1, run.end()}, {.file_size_limit = 200});
    EXPECT_NE(result.status, 0) << run[0];
    EXPECT_NE(result.out.find("write"), std::string::npos) << run[0] << ": " << result.out;
  }
  EXPECT_EQ(work.read("ns.img"), floppy);
  EXPECT_EQ(work.read("hd.img"), hd);
}

TEST(Robustness, ReadOnlyImagesAreReadLikeWritableOnes) {
  Dice dice(base_seed);
  const std::string floppy = random_floppy(dice);
  HdCase hd = random_harddisk(dice);
  hd.image.replace(0, 2, std::string("\x00\xFF", 2));
  const std::vector<std::vector<std::string>> runs = {
      {"keldir", "ns.img"}, {"keldump", "ns.img"}, {"kellabel", "hd.img"},
      {"kelfetch", "hd.img", hd.wanted}, {"kelremap", "hd.img", "out.img"},
      {"kelhdir", "hd.img"}, {"kelhdump", "hd.img"},
      {"kelcheck", "ns.img"}, {"kelcheck", "hd.img"}, {"kelinfo", "ns.img", "hd.img"},
      {"kelcat", "ns.img", "FILE"}};
  for (const auto& run : runs) {
    Workdir writable, read_only;
    for (const Workdir* work : {&writable, &read_only}) {
      const mode_t mode = work == &read_only ? 0444 : 0644;
      work->write("ns.img", floppy, mode);
      work->write("hd.img", hd.image, mode);
    }
    const std::vector<std::string> args(run.begin() + 1, run.end());
    const auto a = writable.run(run[0], args);
    const auto b = read_only.run(run[0], args);
    EXPECT_EQ(a.out, b.out) << run[0];
    EXPECT_EQ(a.status, b.status) << run[0];
    EXPECT_EQ(writable.names(), read_only.names()) << run[0];
    EXPECT_EQ(read_only.read("ns.img"), floppy);
    EXPECT_EQ(read_only.read("hd.img"), hd.image);
  }
}

}  // namespace
