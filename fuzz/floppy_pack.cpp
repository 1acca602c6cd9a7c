// kelpack's check, plan and move on an image of each full length made from
// the input (padded with spaces or cut): whatever the directory holds, the
// move stays within the image; on a disk the check lets through, every file
// lands back to back from block 4 with its own data, every entry keeps all
// but its first block, and the rest of the disk is spaces.
#include <algorithm>
#include <array>
#include <cstring>

#include "floppy/floppy_pack.h"
#include "fuzz/fuzz_support.h"

namespace {

floppy::ImageBytes original;
floppy::ImageBytes image;

long full_length_for(std::size_t size) {
  for (const long length : floppy::full_image_lengths)
    if (size <= static_cast<std::size_t>(length)) return length;
  return floppy::full_image_lengths.back();
}

KEL_NO_COVERAGE void check_packed(const floppy::FloppyGeometry& geometry,
                                  const floppy::PackPlan& plan) {
  const auto block = static_cast<std::size_t>(geometry.disk_blocksize);
  const auto entries = static_cast<std::size_t>(geometry.dir_max);
  std::array<std::pair<int, std::size_t>, floppy::max_dir_entries> files{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const unsigned char* was = original.data() + i * floppy::entry_size;
    const unsigned char* now = image.data() + i * floppy::entry_size;
    const int dsklen = floppy::get_int16(was + floppy::entry_field::dsklen);
    const int dskadd = floppy::get_int16(was + floppy::entry_field::dskadd);
    const bool file = was[0] != floppy::empty_mark && dsklen > 0 && !(dskadd == 0 && dsklen <= 4);
    KEL_FUZZ_CHECK(std::memcmp(was, now, floppy::entry_field::dskadd) == 0);
    KEL_FUZZ_CHECK(std::memcmp(was + 10, now + 10, floppy::entry_size - 10) == 0);
    if (!file) KEL_FUZZ_CHECK(std::memcmp(was + 8, now + 8, 2) == 0);
    if (file) files[count++] = {dskadd, i};
  }
  std::sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
  std::size_t next = 4;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = files[k].second * floppy::entry_size;
    const auto dsklen = static_cast<std::size_t>(floppy::get_int16(original.data() + at + 10));
    KEL_FUZZ_CHECK(floppy::get_int16(image.data() + at + 8) == static_cast<int>(next));
    KEL_FUZZ_CHECK(std::memcmp(image.data() + next * block,
                               original.data() + static_cast<std::size_t>(files[k].first) * block,
                               dsklen * block) == 0);
    next += dsklen;
  }
  KEL_FUZZ_CHECK(plan.free_from == static_cast<int>(next));
  const std::size_t end = static_cast<std::size_t>(geometry.disk_maxblocks) * block;
  KEL_FUZZ_CHECK(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(next * block),
                             image.begin() + static_cast<std::ptrdiff_t>(end),
                             [](unsigned char byte) { return byte == floppy::blank_byte; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long length = full_length_for(size);
  const auto held = std::min(size, static_cast<std::size_t>(length));
  original.fill(floppy::blank_byte);
  std::copy_n(data, held, original.begin());
  image = original;
  floppy::FloppyGeometry geometry;
  KEL_FUZZ_CHECK(floppy::geometry_for_full_length(length, geometry));

  std::FILE* nsfile = kel_fuzz::open_input(original.data(), static_cast<std::size_t>(length));
  const floppy::PackRefusal refusal =
      floppy::check_packable(nsfile, length, original.data(), geometry);
  std::fclose(nsfile);
  const floppy::PackPlan plan = floppy::plan_pack(image.data(), geometry);
  floppy::apply_pack(image.data(), geometry, plan);
  if (!refusal.refused) check_packed(geometry, plan);
  return 0;
}
