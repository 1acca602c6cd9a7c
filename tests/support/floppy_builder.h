// Builds North Star DOS floppy images byte by byte for the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kel_test {

inline constexpr std::size_t single_density_length = 89'600;
inline constexpr std::size_t single_sided_double_length = 179'200;
inline constexpr std::size_t double_density_length = 358'400;

class FloppyImage {
 public:
  // An image of the given length, every byte `fill`; with the default fill of
  // spaces every directory entry is empty.
  explicit FloppyImage(std::size_t length = double_density_length, char fill = ' ');

  // 256-byte blocks up to 99,999 bytes, 512-byte blocks above.
  std::size_t block_size() const;

  // Writes directory entry `index`. The name is padded with spaces to 8
  // bytes; it may hold any bytes, zero bytes included.
  FloppyImage& entry(std::size_t index, std::string_view name, int dskadd, int dsklen,
                     unsigned char type, int goadd = 0);
  // Writes bytes at block `block` onward (at that block's offset).
  FloppyImage& block(std::size_t block, std::string_view contents);
  FloppyImage& at(std::size_t offset, std::string_view bytes);
  // Greaseweazle's mark of a block it could not read: "-=[BAD SECTOR]=-"
  // over the whole block.
  FloppyImage& unreadable(std::size_t block);

  std::string bytes;
};

// One line of FluxEngine's CSV report: the sector's logical track
// (cylinder), side and sector, and its status.
struct FluxRow {
  int cylinder;
  int side;
  int sector;
  std::string status;
};
inline const std::string flux_header =
    "\"Physical track\",\"Physical side\",\"Logical sector\",\"Logical track\","
    "\"Logical side\",\"Clock (ns)\",\"Header start (ns)\",\"Header end (ns)\","
    "\"Data start (ns)\",\"Data end (ns)\",\"Raw data address (bytes)\","
    "\"User payload length (bytes)\",\"Status\"\n";
// The report: FluxEngine's header line, then a line for each row.
std::string flux_report(const std::vector<FluxRow>& rows);

}  // namespace kel_test
