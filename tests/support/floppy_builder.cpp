/*
 * Lays out floppy images in memory: a FloppyImage holds the whole image as one byte string, and
 * entry, block and unreadable all write through at, which checks bounds, overwrites in place and
 * returns the image so calls chain. flux_report builds the CSV text of a flux reader's sector
 * report.
 */
#include "tests/support/floppy_builder.h"

#include <stdexcept>

#include "tests/support/bytes.h"

namespace kel_test {

FloppyImage::FloppyImage(std::size_t length, char fill) : bytes(length, fill) {}

std::size_t FloppyImage::block_size() const {
  // For example, 89,600 bytes gives 256-byte blocks and 179,200 gives 512.
  return bytes.size() <= 99'999 ? 256 : 512;
}

FloppyImage& FloppyImage::entry(std::size_t index, std::string_view name, int dskadd,
                                int dsklen, unsigned char type, int goadd) {
  std::string record(name.substr(0, 8));
  record.resize(8, ' ');
  // A 16-byte record: 8 name bytes, dskadd, dsklen, the type byte, goadd and a space; entry 2
  // starts at offset 32.
  record += le16(dskadd) + le16(dsklen) + static_cast<char>(type) + le16(goadd) + ' ';
  return at(16 * index, record);
}

FloppyImage& FloppyImage::block(std::size_t block, std::string_view contents) {
  return at(block * block_size(), contents);
}

FloppyImage& FloppyImage::at(std::size_t offset, std::string_view data) {
  // Throws rather than grow the string, so the image keeps its length.
  if (offset + data.size() > bytes.size()) throw std::out_of_range("beyond the image");
  bytes.replace(offset, data.size(), data);
  return *this;
}

FloppyImage& FloppyImage::unreadable(std::size_t block) {
  std::string fill;
  while (fill.size() < block_size()) fill += "-=[BAD SECTOR]=-";
  return this->block(block, fill);
}

std::string flux_report(const std::vector<FluxRow>& rows) {
  std::string report = flux_header;
  for (const FluxRow& row : rows) {
    const std::string c = std::to_string(row.cylinder), h = std::to_string(row.side),
                      s = std::to_string(row.sector);
    // Physical track and side repeat the logical ones; the timing fields are fixed values.
    report += c + "," + h + "," + s + "," + c + "," + h + ",2000,1200,5600,9000,34000,0,512," +
              row.status + "\n";
  }
  return report;
}

}  // namespace kel_test
