// keldump's extraction of every entry, each host file a stream in memory that
// checks what it is given: the entry's blocks as the image holds them, zero
// bytes where the image ends, and a failure told exactly when a block is not
// held whole.
#include <algorithm>
#include <cstring>
#include <vector>

#include "floppy/floppy_image.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t longest_host_name = 15;

// Lengths up to 255 blocks: every path of the copy is met by then, and the
// fuzzer's time goes to the directory and the image's edges instead of into
// copying megabytes of zero bytes per input.
constexpr unsigned char dsklen_high_mask = 0x00;

constexpr floppy::Block zero_block{};

// The host file: each byte written must be the one at the same place of the
// image, counted from `start`, or zero beyond the image's end.
struct HostFile {
  const std::vector<std::uint8_t>* image = nullptr;
  std::size_t start = 0;
  std::size_t written = 0;
};

KEL_NO_COVERAGE ssize_t check_write(void* cookie, const char* bytes, std::size_t count) {
  auto& file = *static_cast<HostFile*>(cookie);
  const auto& image = *file.image;
  const std::size_t at = file.start + file.written;
  const std::size_t held = at < image.size() ? std::min(count, image.size() - at) : 0;
  KEL_FUZZ_CHECK(held == 0 || std::memcmp(bytes, image.data() + at, held) == 0);
  for (std::size_t i = held; i < count; i += zero_block.size())
    KEL_FUZZ_CHECK(
        std::memcmp(bytes + i, zero_block.data(), std::min(count - i, zero_block.size())) == 0);
  file.written += count;
  return static_cast<ssize_t>(count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  for (std::size_t at = floppy::entry_field::dsklen + 1;
       at < image.size() && at < 128 * floppy::entry_size; at += floppy::entry_size)
    image[at] &= dsklen_high_mask;

  std::FILE* nsfile = kel_fuzz::open_input(image.data(), image.size());
  const floppy::FloppyGeometry geometry = floppy::set_density(nsfile);
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);

  floppy::HostName nambuff{};
  floppy::walk_directory(nsfile, geometry, [&](const floppy::FloppyDirEntry& entry) {
    floppy::format_host_name(entry, nambuff);
    kel_fuzz::check_host_name(nambuff.data(), nambuff.size(), longest_host_name);
    if (entry.dsklen == 0) return;

    HostFile host{&image, static_cast<std::size_t>(entry.dskadd) * blocksize, 0};
    std::FILE* ufile = fopencookie(&host, "wb", {nullptr, check_write, nullptr, nullptr});
    if (ufile == nullptr) std::abort();
    std::setvbuf(ufile, nullptr, _IONBF, 0);
    const bool copied =
        floppy::extract_entry(nsfile, geometry, entry, nambuff.data(), ufile, kel_fuzz::discard());
    std::fclose(ufile);

    const std::size_t end = host.start + static_cast<std::size_t>(entry.dsklen) * blocksize;
    KEL_FUZZ_CHECK(host.written == end - host.start);
    KEL_FUZZ_CHECK(copied == (end <= image.size()));
  });
  std::fclose(nsfile);
  return 0;
}
