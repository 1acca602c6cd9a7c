/*
 * Fills kelinfo's line from the label's sector count, the image's whole tracks, and the file and
 * error counts of a silent check.
 */
#include "harddisk/hd_info.h"

#include "harddisk/hd_check.h"
#include "harddisk/hd_label.h"

namespace harddisk {

void describe_image(std::FILE* hdf, long length, kel::InfoLine& line) {
  LabelBuffer nslabel{};
  read_label(hdf, nslabel);
  const HdLabel label = decode_label(nslabel);
  const CheckCounts counts = count_findings(hdf, length);
  line.kind("harddisk", length);
  line.number("label_sectors", label.total_sectors);
  // A part track is dropped, so 20,000 bytes count as 2 tracks.
  line.number("tracks", length / track_size);
  line.number("files", counts.files);
  line.number("errors", counts.errors);
}

}  // namespace harddisk
