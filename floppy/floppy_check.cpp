/*
 * Checks a floppy image's directory against the disk it describes and reports what it finds.
 * FloppyCheck's constructor does all the reading: it takes the density, walks the directory into
 * Items, settles the geometry from the entries and the image length, and draws a block map in
 * which each file with blocks gets a letter. Every later method only reads that state. report
 * sends errors and notes through kel::Findings, the print methods give the header, map, legend and
 * summary, and survey condenses the same state into a Survey. When an entry reserves the disk for
 * another system, the whole map is that entry's and the file checks are skipped.
 */
#include "floppy/floppy_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/check_report.h"
#include "common/printable.h"
#include "floppy/floppy_image.h"

namespace floppy {

namespace {

using kel::FindingKind;
using kel::range_text;


// One directory entry as read, with what the check derives from it. letter is the entry's map
// cell: a file letter, the reserved mark for a reserving entry, or legend_no_cell.
struct Item {
  std::uint32_t index = 0;
  FloppyDirEntry entry;
  bool label = false;
  char letter = kel::legend_no_cell;  // files that claim no block have none
  // The blocks the entry names: [first, end), which may reach past the disk.
  std::int64_t first() const { return entry.dskadd; }
  // Widened to 64 bits before the add, so that a large start plus a large length can't wrap round
  // and hide a run that reaches past the disk.
  std::int64_t end() const { return std::int64_t{entry.dskadd} + entry.dsklen; }
};

// The name as stored, without its padding, escaped for the terminal.
kel::PrintableText<name_length> shown_name(const FloppyDirEntry& entry) {
  return kel::printable<name_length>(stored_name(entry));
}

// A name as DOS writes it: printable ASCII, spaces included; zero bytes only
// after the name, among the spaces that pad it.
bool dos_name(const FloppyDirEntry& entry) {
  // Trailing zero bytes and spaces are trimmed first, so padding of either kind passes, while a
  // zero before the last other byte fails: "AB" padded with zeros passes, "A\0B" fails at the
  // zero.
  std::size_t length = name_length;
  while (length > 0 && (entry.name[length - 1] == 0 || entry.name[length - 1] == ' ')) --length;
  return std::all_of(entry.name.begin(), entry.name.begin() + static_cast<std::ptrdiff_t>(length),
                     [](unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; });
}

class FloppyCheck {
 public:
  FloppyCheck(std::FILE* nsfile, long length, const BlockMarks& marks,
              const char* image_path = "IMAGE");
  void print_header(const char* image_path) const;
  int report(FindingKind kind) const {
    kel::Findings findings(kind);
    return report(findings);
  }
  int report(kel::Findings& findings) const;
  void print_map() const;
  void print_legend() const;
  void print_summary() const;
  Survey survey() const;

 private:
  void report_run(kel::Findings& findings, const Item& item) const;
  void report_name(kel::Findings& findings, std::size_t at) const;
  void report_unreadable(kel::Findings& findings) const;

  long length_;
  const char* image_path_;
  FloppyGeometry geometry_;
  std::int64_t disk_blocks_ = 0;
  std::int64_t whole_blocks_ = 0;  // blocks the image holds whole
  // Every entry the walk yields, in directory order, labels included; count_ says how many are
  // filled.
  std::array<Item, max_dir_entries> items_{};
  std::size_t count_ = 0;
  // The block map, one character a block for the first disk_blocks_ blocks: free, directory,
  // reserved, or a file's letter.
  std::array<char, static_cast<std::size_t>(max_disk_blocks)> cells_{};
  Reservation reservation_;
  BlockMarks marks_;
};

FloppyCheck::FloppyCheck(std::FILE* nsfile, long length, const BlockMarks& marks,
                         const char* image_path)
    : length_(length), image_path_(image_path), geometry_(set_density(nsfile)), marks_(marks) {
  std::size_t ordinal = 0;
  DirectoryReach reach;
  walk_directory_indexed(nsfile, geometry_, [&](std::uint32_t index, const FloppyDirEntry& entry) {
    Item& item = items_[count_++];
    item.index = index;
    item.entry = entry;
    item.label = is_volume_label(entry);
    // Letters follow the order of files with blocks; a label or a zero-length file takes none and
    // uses up no ordinal.
    if (!item.label && entry.dsklen > 0) item.letter = kel::file_letter(ordinal++);
    reach.consider(entry);
  });
  // The geometry is settled only after the walk, for DirectoryReach chooses it from the entries
  // and the length; disk_blocks_, whole_blocks_ and the reservation below all rest on the settled
  // one.
  geometry_ = reach.disk_geometry(geometry_, length);
  disk_blocks_ = geometry_.disk_maxblocks;
  // Integer division drops a partial last block: 1000 bytes of 512-byte blocks hold 1 whole block,
  // so block 1 counts as missing from the image.
  whole_blocks_ = length / geometry_.disk_blocksize;
  for (std::size_t i = 0; i < count_; ++i)
    reservation_.consider(items_[i].index, items_[i].entry, geometry_);
  cells_.fill(kel::map_free);
  for (std::size_t b = 0; b < directory_blocks; ++b) cells_[b] = kel::map_directory;
  if (reservation_.reserved) {
    // The other system's layout is none of DOS's business: the whole disk is
    // the reserving entry's, and no file is drawn.
    for (std::size_t i = 0; i < count_; ++i)
      items_[i].letter =
          items_[i].index == reservation_.index ? kel::map_reserved : kel::legend_no_cell;
    std::fill(cells_.begin() + directory_blocks, cells_.begin() + disk_blocks_,
              kel::map_reserved);
    return;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (item.letter == kel::legend_no_cell) continue;
    // Only blocks inside the disk are drawn; the part of a run past disk_blocks_ is left for
    // report_run to tell.
    for (std::int64_t b = item.first(); b < item.end() && b < disk_blocks_; ++b)
      kel::claim_cell(cells_.data(), static_cast<std::size_t>(b), item.letter);
  }
}

void FloppyCheck::print_header(const char* image_path) const {
  const long full = full_length(geometry_);
  std::printf("image: \"%s\"\n", image_path);
  std::printf("family: floppy, %s density, %s-sided, %d blocks of %d bytes\n",
              geometry_.SDflag ? "single" : "double", sides(geometry_) == 1 ? "single" : "double",
              geometry_.disk_maxblocks, geometry_.disk_blocksize);
  std::printf("length: %ld bytes, ", length_);
  if (length_ == full)
    std::puts("full");
  else if (length_ < full)
    std::printf("cut (%lld whole blocks of %d)\n", static_cast<long long>(whole_blocks_),
                geometry_.disk_maxblocks);
  else
    std::printf("longer than full (%ld bytes)\n", full);
}

void FloppyCheck::report_run(kel::Findings& findings, const Item& item) const {
  const auto name = shown_name(item.entry);
  const std::int64_t last = item.end() - 1;
  // For a run that starts inside the directory only its first block is named.
  if (item.first() < static_cast<std::int64_t>(directory_blocks))
    findings.report(FindingKind::error, "\"%s\" (entry %u) starts inside the directory, at %s",
                    name.data(), item.index, range_text("block", item.first(), item.first()).text);
  if (item.end() > disk_blocks_)
    findings.report(FindingKind::error,
                    "\"%s\" (entry %u) runs past the end of the disk: %s (the disk has %lld)",
                    name.data(), item.index,
                    range_text("block", std::max(item.first(), disk_blocks_), last).text,
                    static_cast<long long>(disk_blocks_));
  // Blocks past the disk's end are reported as such, not again as missing:
  // a run is missing from the image only for its blocks on the disk.
  const std::int64_t missing_first = std::max(item.first(), whole_blocks_);
  // Example: an image of 100 whole blocks on a 120-block disk and a run of blocks 110 to 129 gives
  // blocks 120 to 129 past the disk, then missing_first 110 and end_on_disk 120 give blocks 110 to
  // 119 past the image.
  const std::int64_t end_on_disk = std::min(item.end(), disk_blocks_);
  if (missing_first < end_on_disk)
    findings.report(FindingKind::error,
                    "\"%s\" (entry %u) runs past the end of the image: %s (the image holds "
                    "%lld whole blocks)",
                    name.data(), item.index,
                    range_text("block", missing_first, end_on_disk - 1).text,
                    static_cast<long long>(whole_blocks_));
}

void FloppyCheck::report_name(kel::Findings& findings, std::size_t at) const {
  const Item& item = items_[at];
  const auto name = shown_name(item.entry);
  const auto& bytes = item.entry.name;
  // Only the earliest entry with the same bytes is named; the compare covers the whole stored
  // field, padding included.
  for (std::size_t i = 0; i < at; ++i) {
    if (items_[i].entry.name != bytes) continue;
    findings.report(FindingKind::note, "\"%s\" (entry %u) has the same name as entry %u",
                    name.data(), item.index, items_[i].index);
    break;
  }
  bool odd_byte = false;
  std::size_t last_non_space = 0;
  // All name_length bytes are tested, padding included; last_non_space ends at the last byte that
  // is not a space, a zero byte counting as one.
  for (std::size_t i = 0; i < name_length; ++i) {
    odd_byte = odd_byte || !kel::plain_byte(bytes[i]);
    if (bytes[i] != ' ') last_non_space = i;
  }
  bool inner_space = false;
  // Only a space before last_non_space counts, so trailing space padding passes: in "AB C" the
  // last non-space is at 3 and the space at 2 is inside.
  for (std::size_t i = 0; i < last_non_space; ++i) inner_space = inner_space || bytes[i] == ' ';
  if (odd_byte)
    findings.report(FindingKind::note, "\"%s\" (entry %u) has a name byte that is not printable",
                    name.data(), item.index);
  if (inner_space)
    findings.report(FindingKind::note, "\"%s\" (entry %u) has a space inside its name",
                    name.data(), item.index);
}

int FloppyCheck::report(kel::Findings& findings) const {
  // The directory's bytes, dir_max entries from offset 0, are checked against the image length
  // before either branch below.
  kel::report_cut_directory(findings, length_, 0,
                            std::int64_t{geometry_.dir_max} * static_cast<std::int64_t>(entry_size));
  // A reserved disk gets this one note and the unreadable check; the length, run, overlap and name
  // checks are skipped, since the map drew no files.
  if (reservation_.reserved) {
    const FloppyDirEntry& entry = reservation_.entry;
    findings.report(FindingKind::note,
                    "the disk is kept by %s: \"%s\" (entry %u) covers %s, so DOS finds no "
                    "room on it%s",
                    reservation_.keeper(), shown_name(entry).data(), reservation_.index,
                    range_text("block", 0, entry.dsklen - 1).text,
                    cpmtools_advice(geometry_, image_path_).text);
    report_unreadable(findings);
    return findings.count();
  }
  if (length_ != full_length(geometry_))
    findings.report(FindingKind::note, "the image is %ld bytes long, not %s", length_,
                    full_lengths_text);
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    const auto name = shown_name(item.entry);
    if (item.letter != kel::legend_no_cell) {
      report_run(findings, item);
      // Files are checked against the ones before them, so each pair once.
      for (std::size_t j = 0; j < i; ++j) {
        const Item& other = items_[j];
        if (other.letter == kel::legend_no_cell) continue;
        const std::int64_t first = std::max(item.first(), other.first());
        const std::int64_t end = std::min(item.end(), other.end());
        // The shared part is [larger first, smaller end); runs 10 to 19 and 15 to 24 give first 15
        // and end 20, so blocks 15 to 19.
        if (first >= end) continue;
        // The earlier entry is named first.
        findings.report(FindingKind::error, "\"%s\" (entry %u) and \"%s\" (entry %u) share %s",
                        shown_name(other.entry).data(), other.index, name.data(), item.index,
                        range_text("block", first, end - 1).text);
      }
    }
    // Checked for every entry, labels and zero-length ones too; an SDflag of 0 is a double-density
    // image, as print_header reads it.
    if (item.entry.double_density != (geometry_.SDflag == 0))
      findings.report(FindingKind::note,
                      "\"%s\" (entry %u) is flagged %s density on a %s-density image",
                      name.data(), item.index, item.entry.double_density ? "double" : "single",
                      geometry_.SDflag ? "single" : "double");
    report_name(findings, i);
    // Labels are left out of this note.
    if (!item.label && item.entry.dsklen == 0)
      findings.report(FindingKind::note, "\"%s\" (entry %u) has a length of 0", name.data(),
                      item.index);
  }
  report_unreadable(findings);
  return findings.count();
}

// A file is told with every block of its run that is unreadable; the
// directory's blocks may hold names and places that are wrong, which leaves
// every file in doubt.
void FloppyCheck::report_unreadable(kel::Findings& findings) const {
  // Nothing is told when no block of the disk is marked.
  if (marks_.count(0, disk_blocks_) == 0) return;
  const auto directory_end = static_cast<std::int64_t>(directory_blocks);
  if (marks_.count(0, directory_end) > 0)
    findings.report(FindingKind::error, "the directory holds %s; the files it lists may be wrong",
                    unreadable_phrase(marks_, 0, directory_end).text);
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    // Labels and entries without a cell (zero-length files, or on a reserved disk every entry but
    // the reserving one) are skipped; the reserving entry keeps its mark and is checked.
    if (item.label || item.letter == kel::legend_no_cell) continue;
    // Clipped to the disk, so marks past its end are not looked for.
    const std::int64_t end = std::min(item.end(), disk_blocks_);
    if (marks_.count(item.first(), end) == 0) continue;
    findings.report(FindingKind::error, "\"%s\" (entry %u) holds %s",
                    shown_name(item.entry).data(), item.index,
                    unreadable_phrase(marks_, item.first(), end).text);
  }
  // Free space is read off cells_, so a block counts here only where no file, directory or
  // reservation drew it.
  const int in_free_space = marks_.count_where(cells_.data(), kel::map_free, disk_blocks_);
  if (in_free_space > 0)
    findings.report(FindingKind::note, "%d unreadable block%s in free space: %s", in_free_space,
                    in_free_space == 1 ? "" : "s",
                    marks_.list_where(cells_.data(), kel::map_free, disk_blocks_).text);
}

void FloppyCheck::print_map() const {
  // The first block beyond the image's whole blocks, clamped to the disk so that a longer image
  // marks none.
  const auto missing_from = static_cast<std::size_t>(std::min(whole_blocks_, disk_blocks_));
  // A copy, so the unreadable marks overlay the map only for printing; the summary and the survey
  // tally cells_ without them.
  auto shown = cells_;
  for (std::int64_t b = 0; b < disk_blocks_; ++b)
    if (marks_.unreadable(b)) shown[static_cast<std::size_t>(b)] = kel::map_unreadable;
  kel::print_map(shown.data(), static_cast<std::size_t>(disk_blocks_), 50, 3, missing_from);
}

void FloppyCheck::print_legend() const {
  std::puts("legend:");
  std::printf("  %c directory, %s\n", kel::map_directory,
              range_text("block", 0, directory_blocks - 1).text);
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    const auto name = shown_name(item.entry);
    // Every entry is listed; a label or a zero-length file shows legend_no_cell as its letter.
    std::printf("  %c \"%s\" (entry %u), ", item.letter, name.data(), item.index);
    if (item.label)
      std::puts("volume label");
    else if (item.entry.dsklen == 0)
      std::puts("no blocks");
    else
      std::puts(range_text("block", item.first(), item.end() - 1).text);
  }
  std::printf("  %c free, %c used twice, %c beyond the end of the image\n", kel::map_free,
              kel::map_shared, kel::map_missing);
  const int unreadable = marks_.count(0, disk_blocks_);
  if (unreadable > 0)
    std::printf("  %c unreadable (%d block%s)\n", kel::map_unreadable, unreadable,
                unreadable == 1 ? "" : "s");
}

void FloppyCheck::print_summary() const {
  std::size_t labels = 0;
  for (std::size_t i = 0; i < count_; ++i) labels += items_[i].label ? 1 : 0;
  const kel::MapTally tally = kel::tally_map(cells_.data(), static_cast<std::size_t>(disk_blocks_));
  // Files are all entries that are not labels, zero-length ones included.
  std::printf("summary: %zu label%s, %zu file%s; %zu blocks in use, %zu free, ", labels,
              labels == 1 ? "" : "s", count_ - labels, count_ - labels == 1 ? "" : "s",
              tally.used, tally.free);
  kel::print_free_run(tally, "block");
  std::putchar('\n');
}

Survey FloppyCheck::survey() const {
  Survey survey;
  survey.geometry = geometry_;
  survey.full = length_ == full_length(geometry_);
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    // Only a label in entry 0 becomes the survey's label; a label elsewhere is still not counted
    // as a file.
    if (item.label && item.index == 0) {
      survey.has_label = true;
      survey.label = item.entry;
    }
    if (item.label) continue;
    ++survey.files;
    // One count for each whole_typ value, indexed by that value as it stands.
    ++survey.types[static_cast<std::size_t>(item.entry.whole_typ)];
    // A zero-length entry never runs off, whatever its start; a file with blocks does when it
    // begins in the directory or ends past the disk, and either that or a name DOS would not write
    // makes the entry foreign.
    const bool runs_off = item.entry.dsklen > 0 &&
                          (item.first() < static_cast<std::int64_t>(directory_blocks) ||
                           item.end() > disk_blocks_);
    if (runs_off || !dos_name(item.entry)) ++survey.foreign_entries;
  }
  survey.tally = kel::tally_map(cells_.data(), static_cast<std::size_t>(disk_blocks_));
  survey.fill_blocks = marks_.count(0, disk_blocks_);
  survey.reservation = reservation_;
  return survey;
}

}  // namespace

// Uses the caller's marks, where the two functions below read them from the image with
// mark_fill_blocks.
int check_image(std::FILE* nsfile, long length, const char* image_path,
                const BlockMarks& marks) {
  const FloppyCheck check(nsfile, length, marks, image_path);
  return kel::print_report(check, image_path);
}

namespace {

BlockMarks fill_marks(std::FILE* nsfile, long length) {
  BlockMarks marks;
  mark_fill_blocks(nsfile, length, marks);
  return marks;
}

}  // namespace

CheckCounts count_findings(std::FILE* nsfile, long length) {
  // The constructor reads the directory through nsfile after fill_marks has read it, so the stream
  // must be open on the image for both.
  return kel::count_findings_of(FloppyCheck(nsfile, length, fill_marks(nsfile, length)));
}

Survey survey_image(std::FILE* nsfile, long length) {
  const FloppyCheck check(nsfile, length, fill_marks(nsfile, length));
  Survey survey = check.survey();
  survey.counts = kel::count_findings_of(check);
  return survey;
}

}  // namespace floppy
