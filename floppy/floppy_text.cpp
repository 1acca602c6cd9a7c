/*
 * Reads a file's run out of an image and converts text both ways. find_file and read_run_block
 * locate and fetch the blocks that read_run passes on. TextFromDisk is fed those blocks and writes
 * host text, while TextToDisk is pulled from for disk text. Both keep state between calls, so each
 * object serves one file from its first byte.
 */
#include "floppy/floppy_text.h"

#include <cstdint>

#include "floppy/floppy_update.h"

namespace floppy {

bool find_file(std::FILE* nsfile, const FloppyGeometry& geometry, std::string_view name,
               FloppyDirEntry& found) {
  EntryBuffer dirbuff{};
  const auto dir_max = static_cast<std::uint32_t>(geometry.dir_max);
  for (std::uint32_t i = 0; i < dir_max; ++i) {
    // Records that can't be read, or that lie in a fill block, are skipped, so their names never
    // match.
    if (!read_entry(nsfile, i, dirbuff) || !names_file(dirbuff, name) ||
        entry_in_fill_block(nsfile, geometry, i, dirbuff))
      continue;
    found = decode_entry(dirbuff);
    return true;
  }
  return false;
}

std::size_t read_run_block(std::FILE* nsfile, const FloppyGeometry& geometry,
                           const FloppyDirEntry& entry, int block, Block& tmpbuff) {
  const long blocksize = geometry.disk_blocksize;
  // Data read after a failed seek would come from the wrong place.
  if (std::fseek(nsfile, (long{entry.dskadd} + block) * blocksize, SEEK_SET) != 0) return 0;
  return std::fread(tmpbuff.data(), 1, static_cast<std::size_t>(blocksize), nsfile);
}

void TextFromDisk::put(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && !ended_; ++i) {
    const unsigned char byte = bytes[i];
    // Zero bytes before the end mark, or before any other byte, are text.
    if (byte != 0)
      for (; zeros_ > 0; --zeros_) std::fputc(0, out_);
    if (byte == end_of_text) {
      ended_ = true;
      break;
    }
    if (byte == 0) {
      ++zeros_;
      after_cr_ = false;  // CR, zero, LF is two line ends
      continue;
    }
    const bool after_cr = after_cr_;
    after_cr_ = byte == carriage_return;
    // "A\r\r\nB" gives A, LF, LF, B: each CR becomes LF, and an LF right after a CR is dropped.
    if (byte == line_feed && after_cr) continue;  // the CR gave the LF already
    std::fputc(byte == carriage_return ? line_feed : byte, out_);
  }
}

std::size_t TextToDisk::read(unsigned char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // "a\nb" comes out as a, CR, LF, b, ^Z. The ^Z is queued once at EOF and sent before at_end_
    // stops the loop.
    if (pending_ >= 0) {
      out[got++] = static_cast<unsigned char>(pending_);
      pending_ = -1;
      continue;
    }
    if (at_end_) break;
    const int c = std::fgetc(in_);
    if (c == EOF) {
      at_end_ = true;
      pending_ = end_of_text;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    // The ^Z is still copied; it is only recorded for the caller to refuse.
    if (byte == end_of_text) met_end_mark_ = true;
    if (byte == line_feed && !after_cr_) {
      out[got++] = carriage_return;
      pending_ = line_feed;
    } else {
      out[got++] = byte;
    }
    after_cr_ = byte == carriage_return;
  }
  return got;
}

}  // namespace floppy
