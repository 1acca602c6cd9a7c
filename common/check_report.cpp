/*
 * Holds the printing shared by both checks. Findings filters reports to one kind and counts them,
 * either printing each at once or keeping the first text for count_findings_of. The map helpers
 * fill, draw and tally one char per cell: claim_cell lays file letters over map_free, and
 * tally_map reads the result for print_free_run.
 */
#include "common/check_report.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "common/printable.h"

namespace kel {

void Findings::report(FindingKind kind, const char* format, ...) {
  // A finding of the other kind is neither printed nor counted; the check's second pass picks it
  // up.
  if (kind != shown_) return;
  va_list args;
  va_start(args, format);
  if (output_ == Output::quiet) {
    // Only the first finding's text is kept, cut to 255 characters; later ones are only counted.
    if (count_ == 0) std::vsnprintf(first_, sizeof first_, format, args);
  } else {
    std::fputs(kind == FindingKind::error ? "error: " : "note: ", stdout);
    std::vprintf(format, args);
    std::putchar('\n');
  }
  va_end(args);
  ++count_;
}

void print_image_line(const char* image_path) {
  std::fputs("image: \"", stdout);
  put_escaped(stdout, image_path);
  std::fputs("\"\n", stdout);
}

RangeText range_text(const char* unit, std::int64_t first, std::int64_t last) {
  RangeText range{};
  if (first == last)
    std::snprintf(range.text, sizeof range.text, "%s %lld", unit, static_cast<long long>(first));
  else
    std::snprintf(range.text, sizeof range.text, "%ss %lld-%lld", unit,
                  static_cast<long long>(first), static_cast<long long>(last));
  return range;
}

void report_cut_directory(Findings& findings, long length, std::int64_t first,
                          std::int64_t end) {
  // Nothing is said when the whole directory lies inside the image or its length is unknown. For
  // example, first 256, end 1280 and length 1000 report "bytes 256-1279".
  if (length < 0 || length >= end) return;
  findings.report(FindingKind::error, "the image ends at byte %ld, inside the directory (%s)",
                  length, range_text("byte", first, end - 1).text);
}

char file_letter(std::size_t ordinal) {
  static constexpr std::string_view letters =
      "abcdefghijklmnopqrstuvwxyzABCEFGHIJKMNOPQRSTUVWXYZ";
  // 26 small letters and 24 capitals make 50, so ordinals 0 to 49 get a letter and 50 on get '#'.
  return ordinal < letters.size() ? letters[ordinal] : map_unlettered;
}

void claim_cell(char* cells, std::size_t at, char letter) {
  cells[at] = cells[at] == map_free ? letter : map_shared;
}

void print_map(const char* cells, std::size_t count, std::size_t per_line, int number_width,
               std::size_t missing_from) {
  std::puts("map:");
  for (std::size_t line = 0; line < count; line += per_line) {
    std::printf("%*zu ", number_width, line);
    for (std::size_t at = line; at < count && at < line + per_line; ++at)
      std::putchar(at >= missing_from ? map_missing : cells[at]);
    std::putchar('\n');
  }
}

MapTally tally_map(const char* cells, std::size_t count) {
  MapTally tally;
  std::size_t run = 0;
  for (std::size_t at = 0; at < count; ++at) {
    // Cells before the directory count as neither used nor free, and they break a free run.
    if (cells[at] == map_before_directory) {
      run = 0;
      continue;
    }
    if (cells[at] != map_free) {
      ++tally.used;
      run = 0;
      continue;
    }
    ++tally.free;
    if (++run > tally.largest_free) {
      tally.largest_free = run;
      // Free cells at 4, 5 and 6 reach run 3 at 6, so the run starts at 6 + 1 - 3 = 4.
      tally.largest_free_start = at + 1 - run;
    }
  }
  return tally;
}

void print_free_run(const MapTally& tally, const char* unit) {
  if (tally.largest_free == 0) {
    std::printf("no free %s", unit);
    return;
  }
  const std::size_t last = tally.largest_free_start + tally.largest_free - 1;
  std::printf("largest free run %zu %s%s (", tally.largest_free, unit,
              tally.largest_free == 1 ? "" : "s");
  if (tally.largest_free == 1)
    std::printf("%zu)", last);
  else
    std::printf("%zu-%zu)", tally.largest_free_start, last);
}

namespace {

void print_count(int n, const char* noun) {
  if (n == 0)
    std::printf("no %ss", noun);
  else
    std::printf("%d %s%s", n, noun, n == 1 ? "" : "s");
}

}  // namespace

void print_result(int errors, int notes) {
  std::fputs("result: ", stdout);
  print_count(errors, "error");
  std::fputs(", ", stdout);
  print_count(notes, "note");
  std::putchar('\n');
}

}  // namespace kel
