#include "floppy/unreadable.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "common/hostfile.h"
#include "common/printable.h"
#include "common/standard_streams.h"

namespace floppy {

bool is_fill_block(const unsigned char* bytes, std::size_t size) {
  if (size == 0 || size % fill_text.size() != 0) return false;
  for (std::size_t at = 0; at < size; at += fill_text.size())
    if (std::memcmp(bytes + at, fill_text.data(), fill_text.size()) != 0) return false;
  return true;
}

void lay_fill(unsigned char* bytes, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at)
    bytes[at] = static_cast<unsigned char>(fill_text[at % fill_text.size()]);
}

bool entry_in_fill_block(std::FILE* nsfile, const FloppyGeometry& geometry, std::uint32_t index,
                         const EntryBuffer& dirbuff) {
  // Every record of a fill block is the fill text; only such a record needs
  // its block read.
  if (std::memcmp(dirbuff.data(), fill_text.data(), entry_size) != 0) return false;
  const auto blocksize = static_cast<std::size_t>(geometry.disk_blocksize);
  const std::size_t block = index * entry_size / blocksize;
  Block tmpbuff{};
  return std::fseek(nsfile, static_cast<long>(block * blocksize), SEEK_SET) == 0 &&
         std::fread(tmpbuff.data(), 1, blocksize, nsfile) == blocksize &&
         is_fill_block(tmpbuff.data(), blocksize);
}

const char* state_text(BlockState state) {
  switch (state) {
    case BlockState::readable: return "OK";
    case BlockState::fill_text: return "fill text";
    case BlockState::bad_checksum: return "bad checksum";
    case BlockState::sector_not_found: return "sector not found";
    case BlockState::no_data: return "present but no data found";
    case BlockState::conflicting_data: return "conflicting data";
  }
  return "";
}

void BlockMarks::mark(std::int64_t block, BlockState state) {
  if (block < 0 || block >= max_disk_blocks) return;
  auto& held = states_[static_cast<std::size_t>(block)];
  if (held == BlockState::readable) held = state;
}

BlockState BlockMarks::state(std::int64_t block) const {
  if (block < 0 || block >= max_disk_blocks) return BlockState::readable;
  return states_[static_cast<std::size_t>(block)];
}

int BlockMarks::count(std::int64_t first, std::int64_t end) const {
  int count = 0;
  for (std::int64_t b = std::max<std::int64_t>(first, 0); b < end && b < max_disk_blocks; ++b)
    if (unreadable(b)) ++count;
  return count;
}

int BlockMarks::count_where(const char* in, char cell, std::int64_t end) const {
  int count = 0;
  for (std::int64_t b = 0; b < end && b < max_disk_blocks; ++b)
    if (unreadable(b) && in[b] == cell) ++count;
  return count;
}

namespace {

// Appends the listed blocks of [first, end), runs drawn together.
template <typename Listed>
BlockListText list_blocks(std::int64_t first, std::int64_t end, Listed&& listed) {
  BlockListText list{};
  std::size_t used = 0;
  end = std::min<std::int64_t>(end, max_disk_blocks);
  for (std::int64_t b = std::max<std::int64_t>(first, 0); b < end; ++b) {
    if (!listed(b)) continue;
    std::int64_t last = b;
    while (last + 1 < end && listed(last + 1)) ++last;
    const char* comma = used == 0 ? "" : ", ";
    const int wrote =
        b == last ? std::snprintf(list.text + used, sizeof list.text - used, "%s%lld", comma,
                                  static_cast<long long>(b))
                  : std::snprintf(list.text + used, sizeof list.text - used, "%s%lld-%lld", comma,
                                  static_cast<long long>(b), static_cast<long long>(last));
    used = std::min(used + static_cast<std::size_t>(wrote), sizeof list.text - 1);
    b = last;
  }
  return list;
}

}  // namespace

BlockListText BlockMarks::list(std::int64_t first, std::int64_t end) const {
  return list_blocks(first, end, [&](std::int64_t b) { return unreadable(b); });
}

BlockListText BlockMarks::list_where(const char* in, char cell, std::int64_t end) const {
  return list_blocks(0, end, [&](std::int64_t b) { return unreadable(b) && in[b] == cell; });
}

UnreadableText unreadable_phrase(const BlockMarks& marks, std::int64_t first, std::int64_t end) {
  UnreadableText phrase{};
  const int count = marks.count(first, end);
  std::snprintf(phrase.text, sizeof phrase.text, "%d unreadable block%s: %s", count,
                count == 1 ? "" : "s", marks.list(first, end).text);
  return phrase;
}

std::int64_t whole_blocks(long length) {
  if (length <= 0) return 0;
  const std::int64_t blocks = length / geometry_for_length(length).disk_blocksize;
  return std::min<std::int64_t>(blocks, max_disk_blocks);
}

void mark_fill_blocks(std::FILE* nsfile, long length, BlockMarks& marks) {
  const auto blocksize = static_cast<std::size_t>(geometry_for_length(length).disk_blocksize);
  const std::int64_t blocks = whole_blocks(length);
  if (std::fseek(nsfile, 0, SEEK_SET) != 0) return;
  Block tmpbuff{};
  for (std::int64_t b = 0; b < blocks; ++b) {
    if (std::fread(tmpbuff.data(), 1, blocksize, nsfile) != blocksize) return;
    if (is_fill_block(tmpbuff.data(), blocksize)) marks.mark(b, BlockState::fill_text);
  }
}

std::int64_t block_of_sector(long cylinder, long side, long sector) {
  constexpr long cylinders = 35;
  constexpr long sectors = 10;
  if (cylinder < 0 || cylinder >= cylinders || sector < 0 || sector >= sectors) return -1;
  if (side == 0) return sectors * cylinder + sector;
  if (side == 1) return sectors * (2 * cylinders - 1 - cylinder) + sector;
  return -1;
}

namespace {

// The report's columns, in order, as its header names them.
constexpr std::array<std::string_view, 13> column_names{
    "Physical track",     "Physical side",   "Logical sector",          "Logical track",
    "Logical side",       "Clock (ns)",      "Header start (ns)",       "Header end (ns)",
    "Data start (ns)",    "Data end (ns)",   "Raw data address (bytes)",
    "User payload length (bytes)",           "Status"};
constexpr std::size_t column_sector = 2;
constexpr std::size_t column_track = 3;
constexpr std::size_t column_side = 4;
constexpr std::size_t column_status = 12;

// The statuses in the order of BlockState from fill_text on, OK first.
constexpr std::array<std::string_view, 5> statuses{
    "OK", "bad checksum", "sector not found", "present but no data found", "conflicting data"};

// A line is a few dozen bytes; the header, the longest, under 300.
constexpr std::size_t longest_line = 400;

using Fields = std::array<std::string_view, column_names.size()>;

[[gnu::format(printf, 2, 3)]] bool fail(ReportError& error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(error.reason, sizeof error.reason, format, args);
  va_end(args);
  return false;
}

// Splits `line` at its commas; false where it has more or fewer than 13.
bool split(std::string_view line, Fields& fields, std::size_t& found) {
  found = 0;
  for (std::size_t start = 0;; ++found) {
    const std::size_t comma = line.find(',', start);
    if (found < fields.size())
      fields[found] = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  ++found;
  return found == fields.size();
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, or digits with a fraction: the times may be given either way.
bool is_number(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  return all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1));
}

long whole_number(std::string_view text) {
  long value = 0;
  for (const char c : text) value = std::min(value * 10 + (c - '0'), 1'000'000'000L);
  return value;
}

bool check_header(std::string_view line, ReportError& error) {
  Fields fields;
  std::size_t found = 0;
  if (!split(line, fields, found))
    return fail(error, "not FluxEngine's CSV header: %zu fields, not %zu", found, fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    const bool quoted = field.size() >= 2 && field.front() == '"' && field.back() == '"';
    if (!quoted || field.substr(1, field.size() - 2) != column_names[i])
      return fail(error, "not FluxEngine's CSV header: field %zu is not \"%.*s\"", i + 1,
                  static_cast<int>(column_names[i].size()), column_names[i].data());
  }
  return true;
}

// The status, quoted or not; statuses.size() for none of them.
std::size_t status_of(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = field.substr(1, field.size() - 2);
  return static_cast<std::size_t>(std::find(statuses.begin(), statuses.end(), field) -
                                  statuses.begin());
}

bool take_row(std::string_view line, long length, BlockMarks& marks, ReportError& error) {
  Fields fields;
  std::size_t found = 0;
  if (!split(line, fields, found))
    return fail(error, "%zu fields, not %zu", found, fields.size());
  for (std::size_t i = 0; i < column_status; ++i) {
    const bool whole = i == column_sector || i == column_track || i == column_side;
    if (whole ? all_digits(fields[i]) : is_number(fields[i])) continue;
    return fail(error, "\"%.*s\" is \"%s\", not a %s", static_cast<int>(column_names[i].size()),
                column_names[i].data(), kel::printable<24>(fields[i]).data(),
                whole ? "whole number" : "number");
  }
  const std::size_t status = status_of(fields[column_status]);
  if (status == statuses.size())
    return fail(error,
                "\"Status\" is \"%s\", none of OK, bad checksum, sector not found, present but "
                "no data found, conflicting data",
                kel::printable<32>(fields[column_status]).data());
  const long cylinder = whole_number(fields[column_track]);
  const long side = whole_number(fields[column_side]);
  const long sector = whole_number(fields[column_sector]);
  const std::int64_t block = block_of_sector(cylinder, side, sector);
  if (block < 0)
    return fail(error, "cylinder %ld, side %ld, sector %ld is on no North Star disk", cylinder,
                side, sector);
  if (block >= whole_blocks(length))
    return fail(error,
                "cylinder %ld, side %ld, sector %ld is block %lld, outside the image (it holds "
                "%lld whole blocks)",
                cylinder, side, sector, static_cast<long long>(block),
                static_cast<long long>(whole_blocks(length)));
  if (status > 0) marks.mark(block, static_cast<BlockState>(status + 1));
  return true;
}

// Reads one line into `line` without its LF (and a CR before it); false at
// the end of the report. A line too long is cut at `longest_line` + 1 bytes
// and the rest of it passed over.
bool read_line(std::FILE* report, std::array<char, longest_line + 2>& buffer,
               std::string_view& line) {
  std::size_t used = 0;
  int c = 0;
  while ((c = std::getc(report)) != EOF && c != '\n')
    if (used < buffer.size()) buffer[used++] = static_cast<char>(c);
  if (c == EOF && used == 0) return false;
  if (used > 0 && used <= longest_line && buffer[used - 1] == '\r') --used;
  line = std::string_view(buffer.data(), used);
  return true;
}

}  // namespace

bool read_flux_report(std::FILE* report, long length, BlockMarks& marks, ReportError& error) {
  std::array<char, longest_line + 2> buffer{};
  std::string_view line;
  error.line = 1;
  if (!read_line(report, buffer, line))
    return fail(error, "the report is empty, without FluxEngine's CSV header");
  for (;; ++error.line) {
    if (line.size() > longest_line) return fail(error, "longer than %zu bytes", longest_line);
    if (error.line == 1 ? !check_header(line, error) : !take_row(line, length, marks, error))
      return false;
    if (!read_line(report, buffer, line)) return true;
  }
}

bool load_flux_report(const char* report_path, long length, std::FILE* out, BlockMarks& marks) {
  errno = 0;
  std::FILE* report = kel::open_image(report_path, "rb");
  if (report == nullptr) {
    kel::tell_cant(out, "open", report_path, kel::reason_of(errno));
    return false;
  }
  ReportError error;
  const bool read = read_flux_report(report, length, marks, error);
  const bool failed = std::ferror(report) != 0;
  const int reason = errno;
  std::fclose(report);
  if (failed) {
    kel::tell_cant(out, "read", report_path, kel::reason_of(reason));
    return false;
  }
  if (!read)
    std::fprintf(out, "%s: %s line %ld: %s\n", kel::program_name(), report_path, error.line,
                 error.reason);
  return read;
}

bool find_unreadable(std::FILE* nsfile, long length, const char* report_path, std::FILE* out,
                     BlockMarks& marks) {
  mark_fill_blocks(nsfile, length, marks);
  return report_path == nullptr || load_flux_report(report_path, length, out, marks);
}

}  // namespace floppy
