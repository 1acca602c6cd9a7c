/*
 * Writes the one-line description of a floppy image. An empty, over-long or too-short image is
 * reported as unknown with a reason. Otherwise the image is surveyed: it is reported as foreign
 * when a reserving entry keeps it from DOS, as unknown when most entries in use are not DOS files,
 * and as nsdos with its label, file and block counts, findings and types otherwise. disk_fields
 * writes the fields that the foreign and nsdos lines share.
 */
#include "floppy/floppy_info.h"

#include <cstddef>
#include <string_view>

#include "floppy/floppy_check.h"
#include "floppy/floppy_image.h"

namespace floppy {
namespace {

void unknown(kel::InfoLine& line, long length, const char* reason) {
  line.kind("unknown", length);
  line.phrase("reason", reason);
}

void disk_fields(kel::InfoLine& line, const Survey& survey) {
  const FloppyGeometry& geometry = survey.geometry;
  line.word("density", geometry.SDflag ? "single" : "double");
  line.number("sides", sides(geometry));
  line.number("blocks", geometry.disk_maxblocks);
  line.number("block_size", geometry.disk_blocksize);
  line.flag("full", survey.full);
  line.number("unreadable", survey.fill_blocks);
}

}  // namespace

void describe_image(std::FILE* nsfile, long length, kel::InfoLine& line) {
  const long longest = full_image_lengths.back();
  const FloppyGeometry density = geometry_for_length(length);
  // Taken from the density by length: 64*16 = 1,024 bytes for single density and 128*16 = 2,048
  // for double, so a 1,500-byte image, counted as single density, passes.
  const long directory_bytes = density.dir_max * static_cast<long>(entry_size);
  char reason[96];
  if (length == 0) return unknown(line, length, "the file is empty");
  // The longest full length is 358,400 bytes.
  if (length > longest) {
    std::snprintf(reason, sizeof reason,
                  "longer than %ld bytes, without the hard-disk label mark", longest);
    return unknown(line, length, reason);
  }
  if (length < directory_bytes) {
    std::snprintf(reason, sizeof reason, "shorter than a floppy directory (%ld bytes)",
                  directory_bytes);
    return unknown(line, length, reason);
  }
  const Survey survey = survey_image(nsfile, length);
  // The other system's entries after the reserving one may hold anything.
  if (survey.reservation.reserved) {
    line.kind("foreign", length);
    disk_fields(line, survey);
    line.word("system", survey.reservation.system());
    // cpmtools_format gives nullptr for single density, which becomes a none field.
    if (const char* format = cpmtools_format(survey.geometry))
      line.word("cpmtools", format);
    else
      line.none("cpmtools");
    line.image_text("reserved_by", stored_name(survey.reservation.entry));
    return;
  }
  // A DOS disk with a few odd entries is still one, with errors to show.
  if (2 * survey.foreign_entries > survey.files) {
    std::snprintf(reason, sizeof reason, "%d of %d entries in use are not North Star DOS files",
                  survey.foreign_entries, survey.files);
    return unknown(line, length, reason);
  }
  line.kind("nsdos", length);
  disk_fields(line, survey);
  if (survey.has_label)
    line.image_text("label", stored_name(survey.label));
  else
    line.none("label");
  line.number("files", survey.files);
  line.number("blocks_used", static_cast<long>(survey.tally.used));
  line.number("blocks_free", static_cast<long>(survey.tally.free));
  line.number("largest_free_run", static_cast<long>(survey.tally.largest_free));
  line.number("errors", survey.counts.errors);
  line.number("notes", survey.counts.notes);
  line.counts("types", survey.types.data(), survey.types.size());
}

}  // namespace floppy
