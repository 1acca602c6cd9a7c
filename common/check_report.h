// What kelcheck prints, the same for both image families: findings, each an
// error (impossible on a sound disk) or a note (odd, but found on real disks);
// the map of the disk, one character a block or track; and the tallies of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kel {

enum class FindingKind { error, note };

// Prints the findings of one kind and counts them. A check runs once for its
// errors and once more for its notes, so that all errors come first. A quiet
// one prints nothing and keeps the text of its first finding instead.
class Findings {
 public:
  enum class Output { printed, quiet };
  explicit Findings(FindingKind shown, Output output = Output::printed)
      : shown_(shown), output_(output) {}
  // Prints "error: " or "note: ", the formatted text and a newline, when
  // `kind` is the kind shown.
  [[gnu::format(printf, 3, 4)]] void report(FindingKind kind, const char* format, ...);
  FindingKind shown() const { return shown_; }
  int count() const { return count_; }
  // The text of the first finding shown, without its "error: "; "" for none.
  const char* first() const { return first_; }

 private:
  FindingKind shown_;
  Output output_;
  int count_ = 0;
  char first_[256] = {};
};

// "block 5" or "blocks 5-9": `unit` in the singular, a range of numbers.
struct RangeText {
  char text[48];
};
RangeText range_text(const char* unit, std::int64_t first, std::int64_t last);

// An image of `length` bytes that ends before the end of its directory,
// bytes [first, end), can't be a disk of its family: reports it as an error.
// A length that can't be told (negative) is not reported.
void report_cut_directory(Findings& findings, long length, std::int64_t first,
                          std::int64_t end);

// The symbols of the map.
inline constexpr char map_free = '.';
inline constexpr char map_directory = 'D';
inline constexpr char map_before_directory = 'L';
inline constexpr char map_shared = '!';
inline constexpr char map_missing = '?';
inline constexpr char map_unlettered = '#';
// Every block of a disk that another system keeps: its reserving entry's.
inline constexpr char map_reserved = '=';
// A block the flux reader could not read, whoever holds it.
inline constexpr char map_unreadable = '*';
inline constexpr char legend_no_cell = '-';

// The letter of the file with ordinal n (0 for the first file drawn): a to z,
// then the capitals but D and L, which mark the directory and the tracks
// before it; every file after the fiftieth is drawn as '#'.
char file_letter(std::size_t ordinal);

// Claims cell `at` for a file: its letter on a free cell, '!' on one that is
// taken already (the directory's included).
void claim_cell(char* cells, std::size_t at, char letter);

// Prints "map:" and the cells, `per_line` a line, each line led by the number
// of its first cell in `number_width` columns and a space. Cells from
// `missing_from` on lie beyond the end of the image and show as '?'.
void print_map(const char* cells, std::size_t count, std::size_t per_line, int number_width,
               std::size_t missing_from);

// The tally of a map: cells in use (the directory's and the files'), free
// cells, and the longest run of free cells.
struct MapTally {
  std::size_t used = 0;
  std::size_t free = 0;
  std::size_t largest_free = 0;
  std::size_t largest_free_start = 0;
};
MapTally tally_map(const char* cells, std::size_t count);

// "largest free run N UNITs (A-B)", or "no free UNIT" with none.
void print_free_run(const MapTally& tally, const char* unit);

// The closing line: "result: 2 errors, 1 note" and the like.
void print_result(int errors, int notes);

// What a check finds, counted without printing anything.
struct FindingCounts {
  int errors = 0;
  int notes = 0;
  char first_error[256] = {};  // the first error's text, "" where there is none
};

template <typename Check>
FindingCounts count_findings_of(Check&& check) {
  Findings errors(FindingKind::error, Findings::Output::quiet);
  Findings notes(FindingKind::note, Findings::Output::quiet);
  FindingCounts counts;
  counts.errors = check.report(errors);
  counts.notes = check.report(notes);
  std::snprintf(counts.first_error, sizeof counts.first_error, "%s", errors.first());
  return counts;
}

// Prints a check's whole report in its fixed order: what the image is, the
// errors, the notes, the map, its legend, the summary and the result line.
// Returns the number of errors.
template <typename Check>
int print_report(Check&& check, const char* image_path) {
  check.print_header(image_path);
  const int errors = check.report(FindingKind::error);
  const int notes = check.report(FindingKind::note);
  check.print_map();
  check.print_legend();
  check.print_summary();
  print_result(errors, notes);
  return errors;
}

}  // namespace kel
