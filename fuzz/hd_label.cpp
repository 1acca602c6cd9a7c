// The hard-disk label decoder and kellabel's listing built from it, on any
// 64 bytes: the decoded fields lie within their ranges, the auto-execute name
// is the stored bytes up to the first zero, and the listing shows it whole.
#include "harddisk/hd_label.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace {

// The listing is some 700 characters with the longest name.
std::array<char, 4096> listing;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < harddisk::label_size) return 0;
  harddisk::LabelBuffer nslabel{};
  std::memcpy(nslabel.data(), data, harddisk::label_size);
  KEL_FUZZ_CHECK(harddisk::has_label_mark(nslabel) == (data[0] == 0x00 && data[1] == 0xFF));
  const harddisk::HdLabel label = harddisk::decode_label(nslabel);

  const std::size_t length = label.autoexec_length;
  KEL_FUZZ_CHECK(length <= harddisk::autoexec_max);
  KEL_FUZZ_CHECK(
      std::memcmp(label.autoexec.data(), data + harddisk::label_field::autoexec, length) == 0);
  KEL_FUZZ_CHECK(std::memchr(label.autoexec.data(), '\0', length) == nullptr);
  KEL_FUZZ_CHECK(length == harddisk::autoexec_max ||
                 data[harddisk::label_field::autoexec + length] == 0);
  KEL_FUZZ_CHECK(label.heads >= 1 && label.heads <= 256);
  KEL_FUZZ_CHECK(label.cylinders >= 1 && label.cylinders <= 65'536);
  KEL_FUZZ_CHECK(label.directory_offset == static_cast<unsigned>(label.directory_address) * 512u);

  std::FILE* out = fmemopen(listing.data(), listing.size(), "w");
  if (out == nullptr) std::abort();
  harddisk::print_label_listing(out, "image", label);
  const long written = std::ftell(out);
  std::fclose(out);
  KEL_FUZZ_CHECK(written > 0 && static_cast<std::size_t>(written) < listing.size());
  const std::string_view text(listing.data(), static_cast<std::size_t>(written));
  std::array<char, 128> name_line{};
  const int name_length =
      std::snprintf(name_line.data(), name_line.size(), "\nAuto-Execute filename\t\t\t\"%.*s\"\n",
                    static_cast<int>(length), label.autoexec.data());
  KEL_FUZZ_CHECK(
      text.find(std::string_view(name_line.data(), static_cast<std::size_t>(name_length))) !=
      std::string_view::npos);
  // One line a field, framed by blank lines; a line break in the name adds one.
  std::size_t breaks = 0;
  for (const char c : text) breaks += c == '\n' ? 1 : 0;
  KEL_FUZZ_CHECK(breaks ==
                 19 + static_cast<std::size_t>(std::count(
                          label.autoexec.begin(),
                          label.autoexec.begin() + static_cast<std::ptrdiff_t>(length), '\n')));
  return 0;
}
