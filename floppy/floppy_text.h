// One file of a floppy image read out, and text moved between the disk's form
// and the host's. Text files on a North Star disk end their lines with CR LF,
// end the text with ^Z (0x1A) and pad the last block with zero bytes; the
// host's text ends its lines with LF alone and has no end mark.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "floppy/floppy_image.h"

namespace floppy {

inline constexpr unsigned char end_of_text = 0x1A;
inline constexpr unsigned char carriage_return = '\r';
inline constexpr unsigned char line_feed = '\n';

// The first entry in directory order that names_file finds under `name`.
bool find_file(std::FILE* nsfile, const FloppyGeometry& geometry, std::string_view name,
               FloppyDirEntry& found);

// Reads block `block` of the entry's run into `tmpbuff`; returns how many of
// its bytes the image holds (fewer than a block where the image ends).
std::size_t read_run_block(std::FILE* nsfile, const FloppyGeometry& geometry,
                           const FloppyDirEntry& entry, int block, Block& tmpbuff);

// Passes the entry's run, dsklen blocks of the image's own size, to
// take(bytes, count) block by block. Where the image does not hold the run
// whole, the part it holds is passed and the result is false.
template <typename Take>
bool read_run(std::FILE* nsfile, const FloppyGeometry& geometry, const FloppyDirEntry& entry,
              Take&& take) {
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);
  Block tmpbuff{};
  for (int block = 0; block < entry.dsklen; ++block) {
    const std::size_t got = read_run_block(nsfile, geometry, entry, block, tmpbuff);
    if (got > 0) take(tmpbuff.data(), got);
    if (got < blocksize) return false;
  }
  return true;
}

// Disk text to host text on `out`: the bytes up to the first ^Z or, where
// there is none, without the zero bytes that trail the file; CR LF and a lone
// CR become LF.
class TextFromDisk {
 public:
  explicit TextFromDisk(std::FILE* out) : out_(out) {}
  void put(const unsigned char* bytes, std::size_t count);

 private:
  std::FILE* out_;
  bool after_cr_ = false;
  bool ended_ = false;
  long zeros_ = 0;  // held back until a byte other than zero follows them
};

// Host text from `in` to disk text: LF and CR LF become CR LF, and ^Z ends
// the text. A ^Z within the host text would end it early on the way back, so
// it is told.
class TextToDisk {
 public:
  explicit TextToDisk(std::FILE* in) : in_(in) {}
  // Fills `out` with up to `size` bytes of disk text; fewer only at its end.
  std::size_t read(unsigned char* out, std::size_t size);
  bool met_end_mark() const { return met_end_mark_; }

 private:
  std::FILE* in_;
  bool after_cr_ = false;
  bool met_end_mark_ = false;
  bool at_end_ = false;  // the host file is read to its end
  int pending_ = -1;     // a byte due before the next one read
};

}  // namespace floppy
