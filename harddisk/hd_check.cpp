/*
 * Checks a hard-disk image by reading its label mark, label and directory once, then claiming each
 * file's groups track by track in a shared owner map and a drawn cell map. It reports tracks two
 * files share, tracks a file names twice, groups inside or before the directory, groups past the
 * image's whole tracks and DIBs that end before their file. Findings for neighbouring tracks
 * gather in Pending runs, one per finding kind, and print as one line when the run breaks or the
 * file is done. The owner, cells and items arrays live at namespace scope, so two HdCheck objects
 * share them. print_map and print_summary read cells, so they show files only after report() has
 * filled it.
 */
#include "harddisk/hd_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/check_report.h"
#include "common/printable.h"
#include "harddisk/hd_directory.h"
#include "harddisk/hd_label.h"

namespace harddisk {

namespace {

using kel::FindingKind;
using kel::range_text;

// Group addresses are 16-bit track numbers; the map and the claims cover
// every track one can name.
inline constexpr std::int64_t max_tracks = 65'536;
// Integer division gives the directory's tracks; directory_end_track is one past the last, as the
// loops with < and the legend's directory_end_track - 1 use it.
inline constexpr std::int64_t directory_first_track = directory_start / track_size;
inline constexpr std::int64_t directory_end_track = directory_end / track_size;

// A walked directory entry with its index in the directory, kept in walk order so its position is
// the file's ordinal.
struct Item {
  std::uint32_t index = 0;
  HdDirEntry entry;
  char letter = kel::legend_no_cell;  // files that claim no group have none
};

// The name is taken up to its first zero byte, then made printable.
kel::PrintableText<dir_name_length> shown_name(const HdDirEntry& entry) {
  return kel::printable<dir_name_length>(std::string_view(entry.name.data()));
}

// Who holds each track: 0 for nobody, the directory, or a file's ordinal + 1.
inline constexpr std::uint16_t directory_owner = 0xFFFF;
std::array<std::uint16_t, max_tracks> owner;
// The character drawn for each track; only the first map_tracks_ are printed, and report() resets
// both this and owner before claiming.
std::array<char, max_tracks> cells;
std::array<Item, dir_entries> items;

// The kinds of finding a file's claims give track by track; a run of
// neighbouring tracks with the same finding is reported in one line.
enum class TrackFinding { shared, twice, in_directory, before_directory };
// Must equal the number of TrackFinding kinds, since pending_ is indexed by the enum value and
// check_file flushes kinds 0 to 3.
inline constexpr std::size_t track_finding_kinds = 4;

class HdCheck {
 public:
  HdCheck(std::FILE* hdf, long length);
  void print_header(const char* image_path) const;
  int report(FindingKind kind) {
    kel::Findings findings(kind);
    return report(findings);
  }
  int report(kel::Findings& findings);
  std::size_t files() const { return count_; }
  void print_map() const;
  void print_legend() const;
  void print_summary() const;

 private:
  // An open run of tracks first to last for one finding kind; other is the earlier holder's
  // ordinal for shared runs and 0 otherwise.
  struct Pending {
    bool active = false;
    std::size_t other = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };
  void check_file(std::size_t ordinal);
  void claim_group(std::size_t ordinal, std::int64_t track, std::int64_t group_tracks);
  void claim_track(std::size_t ordinal, std::int64_t track);
  void track_finding(TrackFinding finding, std::size_t ordinal, std::size_t other,
                     std::int64_t track);
  void flush(TrackFinding finding, std::size_t ordinal);
  void report_outside(std::size_t ordinal, std::int64_t group, std::int64_t last_track);

  std::FILE* hdf_;
  long length_;
  // Tracks wholly inside the image; a cut track at the end is not counted here, so groups reaching
  // it are outside.
  std::int64_t whole_tracks_;
  // Tracks drawn: a cut track counts, at least through the directory and at most 65,536; an image
  // of 30 tracks plus 700 bytes gives 31, raised to directory_end_track if that is larger.
  std::int64_t map_tracks_;
  bool has_mark_;
  HdLabel label_;
  std::size_t count_ = 0;
  std::size_t groups_ = 0;
  // Set only while report() runs; the claiming methods write through it.
  kel::Findings* findings_ = nullptr;
  std::array<Pending, track_finding_kinds> pending_{};
};

HdCheck::HdCheck(std::FILE* hdf, long length)
    : hdf_(hdf),
      length_(length),
      whole_tracks_(length / track_size),
      map_tracks_(std::clamp<std::int64_t>((length + track_size - 1) / track_size,
                                           directory_end_track, max_tracks)) {
  LabelBuffer nslabel{};
  read_label(hdf, nslabel);
  has_mark_ = has_label_mark(nslabel);
  label_ = decode_label(nslabel);
  std::size_t ordinal = 0;
  // Only files with a factor in range and a nonzero size get a letter, numbered among themselves
  // so letters stay consecutive; the others keep legend_no_cell.
  walk_directory(hdf, [&](std::size_t index, const HdDirEntry& entry) {
    Item& item = items[count_++];
    item.index = static_cast<std::uint32_t>(index);
    item.entry = entry;
    if (entry.dib_factor <= max_dib_factor && entry.filesize > 0)
      item.letter = kel::file_letter(ordinal++);
    return true;
  });
}

void HdCheck::print_header(const char* image_path) const {
  kel::print_image_line(image_path);
  std::printf("family: hard disk, tracks of %d sectors of %d bytes, ", sectors_per_track,
              sector_size);
  if (has_mark_)
    std::printf("label for %d sectors\n", label_.total_sectors);
  else
    std::puts("no label mark");
  std::printf("length: %ld bytes, %lld whole tracks", length_,
              static_cast<long long>(whole_tracks_));
  // Bytes of a cut last track, shown after the whole-track count.
  const long rest = length_ % track_size;
  if (rest == 0)
    std::putchar('\n');
  else
    std::printf(" and %ld bytes, cut inside a track\n", rest);
}

// last_track is the track the group's data reaches; anything at or past whole_tracks_ is reported,
// so with 30 whole tracks a group reaching track 30 is outside.
void HdCheck::report_outside(std::size_t ordinal, std::int64_t group, std::int64_t last_track) {
  if (last_track < whole_tracks_) return;
  const Item& item = items[ordinal];
  findings_->report(FindingKind::error,
                    "\"%s\" (entry %u) has a group outside the image: track %lld (the image "
                    "holds %lld whole tracks)",
                    shown_name(item.entry).data(), item.index, static_cast<long long>(group),
                    static_cast<long long>(whole_tracks_));
}

// Prints the open run of this kind once and closes it; a shared line names the earlier holder
// first, then this file.
void HdCheck::flush(TrackFinding finding, std::size_t ordinal) {
  Pending& pending = pending_[static_cast<std::size_t>(finding)];
  if (!pending.active) return;
  pending.active = false;
  const Item& item = items[ordinal];
  const auto name = shown_name(item.entry);
  const auto tracks = range_text("track", pending.first, pending.last);
  switch (finding) {
    case TrackFinding::shared: {
      const Item& other = items[pending.other];
      findings_->report(FindingKind::error, "\"%s\" (entry %u) and \"%s\" (entry %u) share %s",
                        shown_name(other.entry).data(), other.index, name.data(), item.index,
                        tracks.text);
      break;
    }
    case TrackFinding::twice:
      findings_->report(FindingKind::error, "\"%s\" (entry %u) uses %s twice", name.data(),
                        item.index, tracks.text);
      break;
    case TrackFinding::in_directory:
      findings_->report(FindingKind::error,
                        "\"%s\" (entry %u) has a group inside the directory: %s",
                        name.data(), item.index, tracks.text);
      break;
    case TrackFinding::before_directory:
      findings_->report(FindingKind::note,
                        "\"%s\" (entry %u) has a group before the directory: %s",
                        name.data(), item.index, tracks.text);
      break;
  }
}

void HdCheck::track_finding(TrackFinding finding, std::size_t ordinal, std::size_t other,
                            std::int64_t track) {
  // A run grows when the same other file holds the next or the same track: claims of 20, 21, 21,
  // 22 give one line for 20 to 22, while 20 then 24 give two.
  Pending& pending = pending_[static_cast<std::size_t>(finding)];
  // A DIB that names the last track again, as one that repeats a group
  // does, adds nothing to the finding.
  if (pending.active && pending.other == other &&
      (pending.last + 1 == track || pending.last == track)) {
    pending.last = track;
    return;
  }
  flush(finding, ordinal);
  pending = {true, other, track, track};
}

// A free track becomes this file's, even before the directory, which is only a note; a held track
// keeps its holder and is drawn as shared. Tracks past the map are still recorded in owner but
// never drawn.
void HdCheck::claim_track(std::size_t ordinal, std::int64_t track) {
  const auto t = static_cast<std::size_t>(track);
  const std::uint16_t holder = owner[t];
  const bool drawn = track < map_tracks_;
  if (holder == directory_owner) {
    track_finding(TrackFinding::in_directory, ordinal, 0, track);
  } else if (holder == ordinal + 1) {
    track_finding(TrackFinding::twice, ordinal, 0, track);
  } else if (holder != 0) {
    track_finding(TrackFinding::shared, ordinal, holder - 1u, track);
  } else {
    owner[t] = static_cast<std::uint16_t>(ordinal + 1);
    if (track < directory_first_track)
      track_finding(TrackFinding::before_directory, ordinal, 0, track);
    if (drawn) cells[t] = items[ordinal].letter;
    return;
  }
  if (drawn) cells[t] = kel::map_shared;
}

void HdCheck::claim_group(std::size_t ordinal, std::int64_t track, std::int64_t group_tracks) {
  ++groups_;
  // Clamped so a group starting near the last nameable track never indexes past owner; every
  // claimed group counts toward the summary, the first included.
  const std::int64_t end = std::min(track + group_tracks, max_tracks);
  for (std::int64_t t = track; t < end; ++t) claim_track(ordinal, t);
}

void HdCheck::check_file(std::size_t ordinal) {
  const Item& item = items[ordinal];
  const HdDirEntry& entry = item.entry;
  const auto name = shown_name(entry);
  if (entry.dib_factor > max_dib_factor) {
    findings_->report(FindingKind::error, "\"%s\" (entry %u) has a DIB size factor of %d, above %d",
                      name.data(), item.index, entry.dib_factor, max_dib_factor);
    return;
  }
  if (entry.filesize == 0) {
    findings_->report(FindingKind::note, "\"%s\" (entry %u) has a size of 0", name.data(),
                      item.index);
    return;
  }
  // Every group is claimed whole, used in full or not: a group of up to a
  // track holds its track's sector 0, and a larger one whole tracks.
  const std::int64_t group_tracks =
      std::max<std::int64_t>(1, pow2(entry.dib_factor) / sectors_per_track);
  DibBuffer dib{};
  const bool dib_read = read_dib(hdf_, entry, dib);
  FileLayout layout(entry, dib, dib_read);
  // The first group, holding the DIB, is claimed before any run so its track is owned even when
  // the layout yields no runs.
  claim_group(ordinal, entry.first_group, group_tracks);
  // The first group lies outside the image if its DIB or any of its data
  // sectors does; the first run, if the group has data sectors, is its own.
  bool first_group_reported = false;
  const auto report_first_group = [&](std::int64_t last_track) {
    if (first_group_reported) return;
    first_group_reported = true;
    report_outside(ordinal, entry.first_group, last_track);
  };
  std::int64_t placed = 0;
  bool truncated = false;
  // Runs not starting at sector 0 continue the first group after its DIB and only widen its
  // outside check; a run at sector 0 starts a new group, claimed whole and checked on its own.
  for (SectorRun run;;) {
    const FileLayout::Step step = layout.next(run);
    if (step == FileLayout::Step::truncated) truncated = true;
    if (step != FileLayout::Step::run) break;
    placed += run.count;
    // The track holding the run's last sector, counting on from first_sector across track
    // boundaries.
    const std::int64_t last_track =
        run.track + (std::int64_t{run.first_sector} + run.count - 1) / sectors_per_track;
    if (run.first_sector != 0) {
      report_first_group(last_track);
      continue;
    }
    report_first_group(entry.first_group);
    claim_group(ordinal, run.track, group_tracks);
    report_outside(ordinal, run.track, last_track);
  }
  // With no run in the first group, it is checked by its DIB's own track alone; the flag stops a
  // second report.
  report_first_group(entry.first_group);
  // Runs are closed after each file because pending_ is shared; without this a run could carry on
  // into the next file's claims under the wrong name.
  for (std::size_t f = 0; f < track_finding_kinds; ++f)
    flush(static_cast<TrackFinding>(f), ordinal);
  if (truncated)
    findings_->report(FindingKind::error,
                      "\"%s\" (entry %u) has a DIB that ends before the file does: %lld of %d "
                      "sectors placed",
                      name.data(), item.index, static_cast<long long>(placed), entry.filesize);
}

int HdCheck::report(kel::Findings& findings) {
  findings_ = &findings;
  kel::report_cut_directory(findings, length_, directory_start, directory_end);
  if (!has_mark_)
    findings.report(FindingKind::note, "the image has no label mark");
  else if (static_cast<long>(label_.total_sectors) != length_ / sector_size)
    findings.report(FindingKind::note, "the label counts %d sectors, the image holds %ld",
                    label_.total_sectors, length_ / sector_size);
  // Each report() starts from an empty map: the tracks before the directory drawn, the directory
  // owned and drawn, the rest free.
  owner.fill(0);
  cells.fill(kel::map_free);
  for (std::int64_t t = 0; t < directory_first_track; ++t)
    cells[static_cast<std::size_t>(t)] = kel::map_before_directory;
  for (std::int64_t t = directory_first_track; t < directory_end_track; ++t) {
    cells[static_cast<std::size_t>(t)] = kel::map_directory;
    owner[static_cast<std::size_t>(t)] = directory_owner;
  }
  groups_ = 0;
  // Files are checked in directory order, so a shared track is always reported against the file
  // that claimed it first.
  for (std::size_t i = 0; i < count_; ++i) check_file(i);
  findings_ = nullptr;
  return findings.count();
}

void HdCheck::print_map() const {
  kel::print_map(cells.data(), static_cast<std::size_t>(map_tracks_), 64, 5,
                 static_cast<std::size_t>(whole_tracks_));
}

void HdCheck::print_legend() const {
  std::puts("legend:");
  std::printf("  %c before the directory, %s\n", kel::map_before_directory,
              range_text("track", 0, directory_first_track - 1).text);
  std::printf("  %c directory, %s\n", kel::map_directory,
              range_text("track", directory_first_track, directory_end_track - 1).text);
  for (std::size_t i = 0; i < count_; ++i) {
    const Item& item = items[i];
    std::printf("  %c \"%s\" (entry %u), %d sectors, DIB size factor %d, first group at track %d\n",
                item.letter, shown_name(item.entry).data(), item.index, item.entry.filesize,
                item.entry.dib_factor, item.entry.first_group);
  }
  std::printf("  %c free, %c used twice, %c beyond the end of the image\n", kel::map_free,
              kel::map_shared, kel::map_missing);
}

void HdCheck::print_summary() const {
  // Only the drawn tracks are tallied, so tracks past map_tracks_ count as neither used nor free.
  const kel::MapTally tally = kel::tally_map(cells.data(), static_cast<std::size_t>(map_tracks_));
  std::printf("summary: %zu file%s in %zu group%s; %zu tracks in use, %zu free, ", count_,
              count_ == 1 ? "" : "s", groups_, groups_ == 1 ? "" : "s", tally.used, tally.free);
  kel::print_free_run(tally, "track");
  std::putchar('\n');
}

}  // namespace

int check_image(std::FILE* hdf, long length, const char* image_path) {
  HdCheck check(hdf, length);
  return kel::print_report(check, image_path);
}

// A check of its own, counting findings without printing; the file count is every walked entry,
// including those with a size of 0.
CheckCounts count_findings(std::FILE* hdf, long length) {
  HdCheck check(hdf, length);
  const kel::FindingCounts found = kel::count_findings_of(check);
  return {found.errors, found.notes, static_cast<int>(check.files())};
}

}  // namespace harddisk
