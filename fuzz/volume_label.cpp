// kelblank's volume label, taken from any path: 8 bytes, the base name's own
// bytes but for the four it translates, spaces after it, never a space in
// byte 0 for a non-empty base name; and the label block made from it reads
// back as that label's entry for either density.
#include <algorithm>
#include <string_view>

#include "floppy/floppy_image.h"
#include "fuzz/fuzz_support.h"

namespace {

bool translated(char c) { return c == ' ' || c == ',' || c == '.' || c == ';'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const floppy::VolumeLabel label = floppy::volume_label(path);
  static_assert(sizeof(label) == 8);

  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (i >= base.size())
      KEL_FUZZ_CHECK(label[i] == ' ');
    else if (translated(base[i]))
      KEL_FUZZ_CHECK(label[i] == '_');
    else
      KEL_FUZZ_CHECK(label[i] == static_cast<unsigned char>(base[i]));
  }
  if (!base.empty()) KEL_FUZZ_CHECK(label[0] != ' ');

  for (const std::int32_t SDflag : {0, 1}) {
    const floppy::FloppyGeometry geometry = floppy::geometry_for(SDflag);
    floppy::Block block{};
    floppy::lay_label_block(geometry, label, block);
    floppy::EntryBuffer record{};
    std::copy_n(block.begin(), record.size(), record.begin());
    KEL_FUZZ_CHECK(floppy::entry_in_use(record) == !base.empty());
    const floppy::FloppyDirEntry entry = floppy::decode_entry(record);
    KEL_FUZZ_CHECK(entry.name == label);
    KEL_FUZZ_CHECK(entry.dsklen == static_cast<int>(floppy::directory_blocks));
    KEL_FUZZ_CHECK(entry.double_density == (SDflag == 0));
    KEL_FUZZ_CHECK(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(record.size()),
                               block.end(),
                               [](unsigned char b) { return b == floppy::blank_byte; }));
  }
  return 0;
}
