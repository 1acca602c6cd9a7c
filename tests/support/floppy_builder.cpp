#include "tests/support/floppy_builder.h"

#include <stdexcept>

#include "tests/support/bytes.h"

namespace kel_test {

FloppyImage::FloppyImage(std::size_t length, char fill) : bytes(length, fill) {}

std::size_t FloppyImage::block_size() const {
  return bytes.size() <= 99'999 ? 256 : 512;
}

FloppyImage& FloppyImage::entry(std::size_t index, std::string_view name, int dskadd,
                                int dsklen, unsigned char type, int goadd) {
  std::string record(name.substr(0, 8));
  record.resize(8, ' ');
  record += le16(dskadd) + le16(dsklen) + static_cast<char>(type) + le16(goadd) + ' ';
  return at(16 * index, record);
}

FloppyImage& FloppyImage::block(std::size_t block, std::string_view contents) {
  return at(block * block_size(), contents);
}

FloppyImage& FloppyImage::at(std::size_t offset, std::string_view data) {
  if (offset + data.size() > bytes.size()) throw std::out_of_range("beyond the image");
  bytes.replace(offset, data.size(), data);
  return *this;
}

}  // namespace kel_test
