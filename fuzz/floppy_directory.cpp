// keldir's directory walk on an image of any length: the length picks the
// density, every entry in use is visited in order (but for the records of a
// block of Greaseweazle's fill text), and its listing line and host-file name
// stay within their bounds.
#include <cstring>

#include "floppy/floppy_image.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t longest_listing_line = 34;
constexpr std::size_t longest_host_name = 15;

// An entry's record lies whole within the input.
bool record_held(std::size_t index, std::size_t size) {
  return (index + 1) * floppy::entry_size <= size;
}

// The block holding record `index` lies whole within the input and is the
// 16 bytes of the flux reader's fill text over and over.
bool in_fill_block(std::size_t index, const std::uint8_t* data, std::size_t size,
                   std::size_t block_size) {
  static constexpr char fill[] = "-=[BAD SECTOR]=-";
  const std::size_t start = index * floppy::entry_size / block_size * block_size;
  if (start + block_size > size) return false;
  for (std::size_t at = 0; at < block_size; ++at)
    if (data[start + at] != static_cast<std::uint8_t>(fill[at % 16])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* nsfile = kel_fuzz::open_input(data, size);
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);
  const bool single = size <= static_cast<std::size_t>(floppy::single_density_max_length);
  KEL_FUZZ_CHECK(geometry.SDflag == (single ? 1 : 0));
  KEL_FUZZ_CHECK(geometry.dir_max == (single ? 64 : 128));

  // The entries the walk must visit, read straight from the input.
  std::size_t next = 0;
  const auto skip_to_next_in_use = [&] {
    const auto block_size = static_cast<std::size_t>(geometry.disk_blocksize);
    while (next < static_cast<std::size_t>(geometry.dir_max) &&
           !(record_held(next, size) && data[next * floppy::entry_size] != floppy::empty_mark &&
             !in_fill_block(next, data, size, block_size)))
      ++next;
  };
  skip_to_next_in_use();

  floppy::ListingLine linebuff{};
  floppy::HostName nambuff{};
  floppy::walk_directory(nsfile, geometry, [&](const floppy::FloppyDirEntry& entry) {
    KEL_FUZZ_CHECK(next < static_cast<std::size_t>(geometry.dir_max));
    KEL_FUZZ_CHECK(
        std::memcmp(entry.name.data(), data + next * floppy::entry_size, floppy::name_length) == 0);
    ++next;
    skip_to_next_in_use();

    linebuff.fill('\xAA');
    floppy::format_listing_line(entry, linebuff);
    const void* end = std::memchr(linebuff.data(), '\0', linebuff.size());
    KEL_FUZZ_CHECK(end != nullptr);
    KEL_FUZZ_CHECK(static_cast<const char*>(end) - linebuff.data() <=
                   static_cast<std::ptrdiff_t>(longest_listing_line));

    nambuff.fill('\xAA');
    floppy::format_host_name(entry, nambuff);
    kel_fuzz::check_host_name(nambuff.data(), nambuff.size(), longest_host_name);
  });
  KEL_FUZZ_CHECK(next == static_cast<std::size_t>(geometry.dir_max));
  std::fclose(nsfile);
  return 0;
}
