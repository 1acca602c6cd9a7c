/*
 * Reads the hard-disk label from the start of an image, tests it for the mark, and prints an
 * already decoded HdLabel as kellabel's listing. read_label seeks to byte 0 itself, so it works
 * from any stream position. starts_with_label_mark builds on read_label and has_label_mark.
 */
#include "harddisk/hd_label.h"

#include "common/printable.h"

namespace harddisk {

bool read_label(std::FILE* image, LabelBuffer& nslabel) {
  if (std::fseek(image, 0, SEEK_SET) != 0) return false;
  // The size is 1 and the count is the label size, so a short image still fills part of the buffer
  // and the result is false.
  return std::fread(nslabel.data(), 1, label_size, image) == label_size;
}

bool starts_with_label_mark(std::FILE* image) {
  // Zeroed first, so bytes a short read leaves unfilled cannot form the mark.
  LabelBuffer nslabel{};
  // The result is ignored: a partial read still decides by the bytes it got.
  read_label(image, nslabel);
  return has_label_mark(nslabel);
}

void print_label_listing(std::FILE* out, const char* image_path, const HdLabel& label) {
  std::fprintf(out, "\n\"%s\" seems to be a VALID North-Star Hard Disk-Image\n\n", image_path);
  std::fprintf(out, "HD-Image filename\t\t\t\"%s\"\n", image_path);
  std::fputs("Auto-Execute filename\t\t\t\"", out);
  // The name is not zero-ended, so it is printed by its stored length.
  kel::put_image_bytes(out, {label.autoexec.data(), label.autoexec_length});
  std::fputs("\"\n", out);
  std::fprintf(out, "Version Number\t\t\t\t %d.%d\n", label.version_major, label.version_minor);
  std::fprintf(out, "Total Number of Sectors\t\t \t %-d\tsectors\n", label.total_sectors);
  std::fprintf(out, "Number of Reserved Sectors\t\t %-d\tsectors\n", label.reserved_sectors);
  std::fprintf(out, "DIB Size Factor\t\t\t\t %-d\n", label.dib_factor);
  std::fprintf(out, "HD Directory Size\t\t\t %-d\tsectors\n", label.directory_size);
  // The address is shown in decimal sectors and the offset in hex bytes.
  std::fprintf(out, "Directory Location Disk Address\t\t %-d\t=byte offset %-8X\n",
               label.directory_address, label.directory_offset);
  std::fprintf(out, "Stepping Speed Delay\t\t\t %-d\n", label.step_delay);
  std::fprintf(out, "Number of Heads\t\t\t\t %-d\n", label.heads);
  std::fprintf(out, "Number of Cylinders\t\t\t %-d\n", label.cylinders);
  std::fprintf(out, "First Precompensatyion Cylinder\t\t %-d\n", label.precomp_cylinder);
  std::fprintf(out, "First Low-Current Cylinder\t\t %-d\n", label.low_current_cylinder);
  std::fprintf(out, "Safe-Shipping Cylinder Number\t\t %-d\n\n\n", label.shipping_cylinder);
}

}  // namespace harddisk
