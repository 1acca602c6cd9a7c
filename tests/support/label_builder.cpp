/*
 * Lays out a configuration label as a 64-byte string. Each field of LabelFields goes to a fixed
 * offset, as one byte through put8 or two through put_le16, and the autoexec name is copied in
 * last.
 */
#include "tests/support/label_builder.h"

#include <stdexcept>

#include "tests/support/bytes.h"

namespace kel_test {
namespace {

void put8(std::string& bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = static_cast<char>(value);
}

}  // namespace

std::string label_bytes(const LabelFields& fields) {
  // The 62 bytes run from byte 2 to the label's last byte, 63.
  if (fields.autoexec.size() > 62) throw std::invalid_argument("name beyond the label");
  std::string bytes(64, '\0');
  put8(bytes, 1, 0xFF);
  put8(bytes, 37, fields.version_major);
  put8(bytes, 38, fields.version_minor);
  put_le16(bytes, 39, fields.total_sectors);
  put_le16(bytes, 41, fields.reserved_sectors);
  put8(bytes, 43, fields.dib_factor);
  put_le16(bytes, 44, fields.directory_size);
  put_le16(bytes, 46, fields.directory_address);
  put8(bytes, 48, fields.step_delay);
  put8(bytes, 49, fields.heads_minus_one);
  put_le16(bytes, 50, fields.cylinders_minus_one);
  put_le16(bytes, 52, fields.precomp_cylinder);
  put_le16(bytes, 54, fields.low_current_cylinder);
  put_le16(bytes, 56, fields.shipping_cylinder);
  // Because it is written after the fields, a 40-byte name covers bytes 2–41 and replaces the
  // version bytes, total_sectors and byte 41, the first byte of reserved_sectors.
  bytes.replace(2, fields.autoexec.size(), fields.autoexec);
  return bytes;
}

}  // namespace kel_test
