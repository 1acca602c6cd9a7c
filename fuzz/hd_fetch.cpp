// kelfetch's directory scan and its copy through the DIB and the skew, and
// kelhdir's listing line of the entry, on a sparse image described by a
// compact input, so that the fuzzer's time goes to the group walk rather
// than to making a directory out of noise:
//   0-3     the image's length in bytes, low byte first (up to 1 GiB)
//   4       bit 0: the image refuses to seek past its end, as fmemopen does
//   5-6     sectors the host file takes before its writes fail; 0xFFFF: all
//   7-8     the index of the one directory entry in use (modulo 2,048)
//   9-40    that directory entry
//   41-296  the DIB, at the start of the entry's first group
// Missing bytes are zero, except that a missing DIB entry is the end mark.
// Every other byte of the directory is zero, and every other sector starts
// with its own number, so that a sector read from the wrong place is caught.
// The copy is checked against a model of the group walk.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "common/printable.h"
#include "harddisk/hd_directory.h"
#include "harddisk/hd_listing.h"

namespace {

namespace layout {
constexpr std::size_t length = 0;
constexpr std::size_t flags = 4;
constexpr std::size_t write_limit = 5;
constexpr std::size_t index = 7;
constexpr std::size_t entry = 9;
constexpr std::size_t dib = entry + harddisk::dir_entry_size;
constexpr std::size_t end = dib + harddisk::dib_entries * 2;
}  // namespace layout

constexpr std::uint32_t max_length = 1u << 30;
constexpr int unlimited = 0xFFFF;
constexpr unsigned char fill_byte = 0xE5;

struct SparseImage {
  std::int64_t length = 0;
  bool refuses_far_seek = false;
  std::int64_t entry_offset = 0;
  harddisk::DirEntryBuffer entry{};
  std::int64_t dib_offset = 0;
  harddisk::DibBuffer dib{};
  std::int64_t position = 0;

  // Lays the image's bytes at..at+count into `out`: the sector number in the
  // first four bytes of every sector, 0xE5 in the rest, then the DIB, the
  // zero directory and the entry over them.
  KEL_NO_COVERAGE void read_at(std::int64_t at, unsigned char* out, std::size_t count) const {
    const std::int64_t end = at + static_cast<std::int64_t>(count);
    std::memset(out, fill_byte, count);
    for (std::int64_t sector = at / harddisk::sector_size; sector * harddisk::sector_size < end;
         ++sector) {
      const std::array<unsigned char, 4> stamp{
          static_cast<unsigned char>(sector), static_cast<unsigned char>(sector >> 8),
          static_cast<unsigned char>(sector >> 16), static_cast<unsigned char>(sector >> 24)};
      overlay(at, out, count, sector * harddisk::sector_size, stamp.data(), 4);
    }
    overlay(at, out, count, dib_offset, dib.data(), dib.size());
    overlay(at, out, count, harddisk::directory_start, nullptr,
            harddisk::directory_end - harddisk::directory_start);
    overlay(at, out, count, entry_offset, entry.data(), entry.size());
  }

  // Lays bytes..bytes+size (zero bytes for nullptr), which belong at `from`,
  // over what of them falls into at..at+count.
  KEL_NO_COVERAGE static void overlay(std::int64_t at, unsigned char* out, std::size_t count,
                                      std::int64_t from, const unsigned char* bytes,
                                      std::int64_t size) {
    const std::int64_t first = std::max(from, at);
    const std::int64_t last = std::min(from + size, at + static_cast<std::int64_t>(count));
    if (first >= last) return;
    const auto length = static_cast<std::size_t>(last - first);
    if (bytes == nullptr)
      std::memset(out + (first - at), 0, length);
    else
      std::memcpy(out + (first - at), bytes + (first - from), length);
  }

  KEL_NO_COVERAGE unsigned char byte_at(std::int64_t at) const {
    unsigned char byte = 0;
    read_at(at, &byte, 1);
    return byte;
  }
};

KEL_NO_COVERAGE ssize_t image_read(void* cookie, char* bytes, std::size_t count) {
  auto& image = *static_cast<SparseImage*>(cookie);
  const std::int64_t left = std::max<std::int64_t>(image.length - image.position, 0);
  const auto got =
      static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count)));
  image.read_at(image.position, reinterpret_cast<unsigned char*>(bytes), got);
  image.position += static_cast<std::int64_t>(got);
  return static_cast<ssize_t>(got);
}

KEL_NO_COVERAGE int image_seek(void* cookie, off64_t* offset, int whence) {
  auto& image = *static_cast<SparseImage*>(cookie);
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? image.position
                                                 : image.length;
  const std::int64_t target = base + *offset;
  if (target < 0 || (image.refuses_far_seek && target > image.length)) return -1;
  image.position = *offset = target;
  return 0;
}

// The host file: takes `limit` whole sectors at most, each of which must be
// the image sector the model expects at that place.
struct HostFile {
  const SparseImage* image = nullptr;
  const std::vector<std::int64_t>* expected = nullptr;
  std::size_t limit = 0;
  std::size_t written = 0;
};

KEL_NO_COVERAGE ssize_t host_write(void* cookie, const char* bytes, std::size_t count) {
  auto& file = *static_cast<HostFile*>(cookie);
  const std::size_t taken = std::min(count, file.limit - file.written);
  std::array<unsigned char, harddisk::sector_size> expected{};
  for (std::size_t done = 0; done < taken;) {
    const std::size_t sector = file.written / harddisk::sector_size;
    const std::size_t within = file.written % harddisk::sector_size;
    const std::size_t piece = std::min(taken - done, expected.size() - within);
    KEL_FUZZ_CHECK(sector < file.expected->size());
    file.image->read_at((*file.expected)[sector] + static_cast<std::int64_t>(within),
                        expected.data(), piece);
    KEL_FUZZ_CHECK(std::memcmp(bytes + done, expected.data(), piece) == 0);
    done += piece;
    file.written += piece;
  }
  // A refusal is told as 0 bytes taken: glibc counts a -1 from a cookie's
  // write as bytes written.
  return static_cast<ssize_t>(taken);
}

// The copy as the format describes it: the first group's logical sectors 1
// onward, then whole groups in DIB order, each sector at its skewed place.
struct Model {
  harddisk::CopyOutcome outcome = harddisk::CopyOutcome::copied;
  std::vector<std::int64_t> sectors;  // offsets of the sectors the host file gets
};

KEL_NO_COVERAGE Model model_copy(const SparseImage& image, const harddisk::HdDirEntry& entry,
                                 std::size_t write_limit_sectors) {
  using harddisk::CopyOutcome;
  Model model;
  const std::int64_t group_sectors = std::int64_t{1} << entry.dib_factor;
  std::int64_t left = entry.filesize;
  // Copies sectors first..group_sectors-1 of the group at `track`; false when
  // the copy stops inside it.
  const auto copy_group = [&](std::int64_t track, std::int64_t first) {
    for (std::int64_t k = first; k < group_sectors && left > 0; ++k, --left) {
      const std::int64_t at = (track + k / 16) * harddisk::track_size +
                              harddisk::skew(static_cast<int>(k % 16)) * harddisk::sector_size;
      if (at + harddisk::sector_size > image.length) {
        model.outcome = CopyOutcome::read_error;
        return false;
      }
      if (model.sectors.size() == write_limit_sectors) {
        model.outcome = CopyOutcome::write_error;
        return false;
      }
      model.sectors.push_back(at);
    }
    return true;
  };
  if (!copy_group(entry.first_group, 1)) return model;
  const std::int64_t dib_at = std::int64_t{entry.first_group} * harddisk::track_size;
  const bool dib_held =
      dib_at + static_cast<std::int64_t>(harddisk::dib_entries * 2) <= image.length;
  for (std::size_t i = 0; left > 0; ++i) {
    if (!dib_held) {
      model.outcome = CopyOutcome::read_error;
      return model;
    }
    const int address =
        i == harddisk::dib_entries
            ? harddisk::dib_end_mark
            : image.byte_at(dib_at + 2 * static_cast<std::int64_t>(i)) +
                  256 * image.byte_at(dib_at + 2 * static_cast<std::int64_t>(i) + 1);
    if (address == harddisk::dib_end_mark) {
      model.outcome = CopyOutcome::truncated;
      return model;
    }
    if (!copy_group(address, 0)) return model;
  }
  return model;
}

int le(const std::uint8_t* bytes, std::size_t count) {
  int value = 0;
  for (std::size_t i = count; i-- > 0;) value = value * 256 + bytes[i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, layout::end> input{};
  std::fill(input.begin() + layout::dib, input.end(), 0xFF);
  std::copy_n(data, std::min(size, input.size()), input.begin());

  SparseImage image;
  image.length = static_cast<std::uint32_t>(le(&input[layout::length], 2)) |
                 (static_cast<std::uint32_t>(le(&input[layout::length + 2], 2)) << 16);
  image.length %= max_length;
  image.refuses_far_seek = (input[layout::flags] & 1) != 0;
  const int write_limit = le(&input[layout::write_limit], 2);
  const auto index = static_cast<std::size_t>(le(&input[layout::index], 2)) % harddisk::dir_entries;
  image.entry_offset =
      harddisk::directory_start + static_cast<std::int64_t>(index * harddisk::dir_entry_size);
  std::copy_n(&input[layout::entry], image.entry.size(), image.entry.begin());
  const harddisk::HdDirEntry entry = harddisk::decode_dir_entry(image.entry);
  image.dib_offset = std::int64_t{entry.first_group} * harddisk::track_size;
  std::copy_n(&input[layout::dib], image.dib.size(), image.dib.begin());

  std::FILE* hdf = fopencookie(&image, "rb", {image_read, nullptr, image_seek, nullptr});
  if (hdf == nullptr) std::abort();
  // A sector of buffer: the stream refills its whole buffer after each seek,
  // and the copy seeks before every sector.
  static std::array<char, harddisk::sector_size> image_buffer;
  std::setvbuf(hdf, image_buffer.data(), _IOFBF, image_buffer.size());

  const auto host_name = harddisk::host_file_name(entry);
  KEL_FUZZ_CHECK(host_name.back() == '\0');
  KEL_FUZZ_CHECK(std::strchr(host_name.data(), '/') == nullptr);

  // kelhdir's line for the entry: within its buffer, zero-ended, and only
  // bytes a terminal shows as they are.
  harddisk::ListingLine line{};
  line.fill('\x7f');
  harddisk::format_listing_line(entry, image.length, line);
  const char* end = static_cast<const char*>(std::memchr(line.data(), '\0', line.size()));
  KEL_FUZZ_CHECK(end != nullptr);
  for (const char* c = line.data(); c != end; ++c)
    KEL_FUZZ_CHECK(kel::plain_byte(static_cast<unsigned char>(*c)));

  harddisk::HdDirEntry found;
  const bool held =
      image.entry_offset + static_cast<std::int64_t>(harddisk::dir_entry_size) <= image.length;
  const bool should_find = held && harddisk::names_file(entry);
  KEL_FUZZ_CHECK(harddisk::find_entry(hdf, entry.name.data(), found) == should_find);
  if (should_find)
    KEL_FUZZ_CHECK(found.first_group == entry.first_group && found.filesize == entry.filesize &&
                   found.dib_factor == entry.dib_factor);

  // kelfetch turns larger factors away before it copies.
  if (entry.dib_factor <= harddisk::max_dib_factor) {
    const std::size_t limit_sectors = write_limit == unlimited
                                          ? harddisk::dib_entries << 30
                                          : static_cast<std::size_t>(write_limit);
    const Model model = model_copy(image, entry, limit_sectors);
    HostFile host{&image, &model.sectors,
                  write_limit == unlimited ? SIZE_MAX : limit_sectors * harddisk::sector_size, 0};
    std::FILE* uf = fopencookie(&host, "wb", {nullptr, host_write, nullptr, nullptr});
    if (uf == nullptr) std::abort();
    std::setvbuf(uf, nullptr, _IONBF, 0);
    const harddisk::CopyOutcome outcome = harddisk::copy_file(hdf, entry, uf);
    std::fclose(uf);
    KEL_FUZZ_CHECK(outcome == model.outcome);
    KEL_FUZZ_CHECK(host.written / harddisk::sector_size == model.sectors.size());
  }
  std::fclose(hdf);
  return 0;
}
