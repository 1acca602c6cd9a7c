/*
 * Lists data-file bytes as CSV or JSON rows, and reads such rows back into a DataBuilder.
 * list_data either walks the items in order, per_record to a row, or cuts the data into slot_size
 * slots and lists each written slot as a row led by its number. Damage and cut images are reported
 * on err, after out is flushed. Reading runs through Source, which gives characters with pushback
 * and reads the first line ahead to choose the CSV separator. TextReader parses each row, encodes
 * numbers with encode_number and strings with their {XX} escapes, and writes through DataBuilder,
 * using a bitset to mark slots already given. A refusal fills SaveRefusal with a line and a
 * reason; warnings go straight to err and reading goes on.
 */
#include "basic/data_text.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace basic {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";

// ---- Writing ---------------------------------------------------------------

// A byte that CSV writes as {XX}: all but printable ASCII, and '{' itself.
bool csv_escaped(unsigned char byte) { return byte < 0x20 || byte > 0x7E || byte == '{'; }

// Two upper-case digits, high nibble first: 0x0A gives "0A".
void put_hex(std::FILE* out, unsigned char byte) {
  std::fputc(hex_digits[byte >> 4], out);
  std::fputc(hex_digits[byte & 0x0F], out);
}

// A quote is doubled, as CSV does; '{' is escaped as {7B} so that text such as "{41}" in a string
// is not read back as a byte.
void put_csv_string(std::FILE* out, std::span<const unsigned char> text) {
  std::fputc('"', out);
  for (const unsigned char byte : text) {
    if (byte == '"') {
      std::fputs("\"\"", out);
    } else if (csv_escaped(byte)) {
      std::fputc('{', out);
      put_hex(out, byte);
      std::fputc('}', out);
    } else {
      std::fputc(byte, out);
    }
  }
  std::fputc('"', out);
}

// Each byte the code point of its value; the output stays ASCII.
void put_json_string(std::FILE* out, std::span<const unsigned char> text) {
  constexpr std::string_view short_escapes = "\b\f\n\r\t";
  constexpr std::string_view short_letters = "bfnrt";
  std::fputc('"', out);
  for (const unsigned char byte : text) {
    const std::size_t short_escape = short_escapes.find(static_cast<char>(byte));
    if (byte == '"' || byte == '\\') {
      std::fputc('\\', out);
      std::fputc(byte, out);
    } else if (short_escape != std::string_view::npos) {
      std::fputc('\\', out);
      std::fputc(short_letters[short_escape], out);
    } else if (byte < 0x20 || byte > 0x7E) {
      std::fputs("\\u00", out);
      put_hex(out, byte);
    } else {
      std::fputc(byte, out);
    }
  }
  std::fputc('"', out);
}

// One row runs from begin to end; separate puts a comma before every item but the first, and begin
// restarts that count.
class RowWriter {
 public:
  RowWriter(std::FILE* out, TextForm form) : out_(out), form_(form) {}

  void begin() {
    if (form_ == TextForm::json) std::fputc('[', out_);
    items_ = 0;
  }
  void slot(std::size_t number) {
    separate();
    std::fprintf(out_, "%zu", number);
  }
  void item(const Item& item) {
    separate();
    if (item.kind == ItemKind::number) {
      NumberText text{};
      std::fwrite(text.data(), 1, format_number(item.bytes, text), out_);
    } else if (item.kind == ItemKind::string) {
      if (form_ == TextForm::csv) put_csv_string(out_, item.text);
      else put_json_string(out_, item.text);
    } else {
      // A raw item is the hex of all its bytes, header included: "#" then hex in CSV,
      // {"raw":"HEX"} in JSON. These are the forms csv_field and json_raw read back.
      std::fputs(form_ == TextForm::csv ? "#" : "{\"raw\":\"", out_);
      for (const unsigned char byte : item.bytes) put_hex(out_, byte);
      if (form_ == TextForm::json) std::fputs("\"}", out_);
    }
  }
  void end() {
    if (form_ == TextForm::json) std::fputc(']', out_);
    std::fputc('\n', out_);
  }

 private:
  void separate() {
    if (items_++ > 0) std::fputc(',', out_);
  }

  std::FILE* out_;
  TextForm form_;
  std::size_t items_ = 0;
};

// A complaint after the lines listed so far.
__attribute__((format(printf, 5, 6))) void complain(std::FILE* out, std::FILE* err,
                                                    const char* program, const char* source,
                                                    const char* format, ...) {
  // out is flushed first, so where both streams reach one terminal the complaint follows the rows
  // already listed.
  std::fflush(out);
  std::fprintf(err, "%s: %s: ", program, source);
  va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
  std::fputc('\n', err);
}

// An empty span counts as one repeated byte, since all_of is true there.
bool one_repeated_byte(std::span<const unsigned char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return b == bytes[0]; });
}

// A blank disk holds spaces, and a file no program wrote keeps whatever one
// byte its blocks were filled with; a slot of end marks was written, empty.
bool unwritten(std::span<const unsigned char> bytes) {
  // A run of end marks is a record written empty, so it counts as written.
  return one_repeated_byte(bytes) && (bytes.empty() || bytes[0] != end_mark);
}

void tell_damage(const ItemWalk& walk, std::size_t start, const char* whole,
                 std::FILE* out, std::FILE* err, const char* program, const char* source) {
  DataDamageText damage{};
  describe_damage(walk, whole, damage);
  // The offset is given within the whole data, the slot's start added.
  complain(out, err, program, source, "damaged at byte %zu: %s", start + walk.offset(),
           damage.data());
}

void tell_cut(const char* note, std::FILE* out, std::FILE* err, const char* program) {
  std::fflush(out);
  std::fprintf(err, "%s: %s\n", program, note);
}

// Where the walk stopped for want of bytes: on a cut image, the image's end.
bool ran_out(const ItemWalk& walk) {
  // Both cases stop at the end of the bytes rather than at a byte that is wrong.
  return walk.end() == DataEnd::no_end_mark || walk.end() == DataEnd::past_the_end;
}

int list_sequential(std::span<const unsigned char> data, const DataListing& how,
                    const char* program, const char* source, std::FILE* out, std::FILE* err) {
  // in_record counts the items in the open row, and the row closes at per_record.
  ItemWalk walk(data, how.digits);
  RowWriter row(out, how.form);
  Item item;
  std::size_t in_record = 0;
  while (walk.next(item)) {
    if (in_record == 0) row.begin();
    row.item(item);
    if (++in_record == how.per_record) row.end(), in_record = 0;
  }
  // A last row cut short by the end mark is still closed.
  if (in_record > 0) row.end();
  if (walk.end() != DataEnd::end_mark) {
    // On a cut image, running out of bytes is expected, so it gets the note rather than a damage
    // report.
    if (how.cut_note != nullptr && ran_out(walk)) tell_cut(how.cut_note, out, err, program);
    else tell_damage(walk, 0, "data", out, err, program, source);
    return 1;
  }
  if (in_record > 0)
    complain(out, err, program, source, "the last record holds %zu item%s, not %zu", in_record,
             in_record == 1 ? "" : "s", how.per_record);
  // walk.offset() is the end mark's own offset, so the tail starts one byte further on.
  const auto tail = data.subspan(walk.offset() + 1);
  // A tail that is empty or one repeated byte is padding, and nothing is lost.
  if (one_repeated_byte(tail)) return 0;
  // Saved back, the listing would leave these bytes out.
  complain(out, err, program, source,
           "%zu bytes after the end mark hold other data; a random-access file is listed "
           "with -s",
           tail.size());
  return 1;
}

int list_slots(std::span<const unsigned char> data, const DataListing& how, const char* program,
               const char* source, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (std::size_t start = 0; start < data.size(); start += how.slot_size) {
    // The last slot may be shorter than slot_size. The slot number is start / slot_size, so with
    // 128-byte slots, start 384 is slot 3.
    const auto slot = data.subspan(start, std::min(how.slot_size, data.size() - start));
    // Unwritten slots produce no row and no complaint.
    if (unwritten(slot)) continue;
    ItemWalk walk(slot, how.digits);
    RowWriter row(out, how.form);
    Item item;
    bool listed = false;
    while (walk.next(item)) {
      if (!listed) row.begin(), row.slot(start / how.slot_size), listed = true;
      row.item(item);
    }
    // An empty record is a line of its slot number alone.
    if (!listed && walk.end() == DataEnd::end_mark)
      row.begin(), row.slot(start / how.slot_size), listed = true;
    if (listed) row.end();
    // A record that fills its slot has no room for an end mark, and needs none.
    const bool fills_slot = walk.end() == DataEnd::no_end_mark && slot.size() == how.slot_size;
    if (walk.end() == DataEnd::end_mark || fills_slot) continue;
    // Only the last slot of a cut image may run out unremarked.
    if (how.cut_note != nullptr && ran_out(walk) && start + slot.size() == data.size()) continue;
    tell_damage(walk, start, "slot", out, err, program, source);
    status = 1;
  }
  // Given a cut note, the listing always ends with it and status 1.
  if (how.cut_note == nullptr) return status;
  tell_cut(how.cut_note, out, err, program);
  return 1;
}

// ---- Reading ---------------------------------------------------------------

int hex_value(int c) {
  // Either case of hex digit is accepted, and EOF or any other character gives -1.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The longest slot number, or JSON number, taken: far more digits than any
// precision keeps.
constexpr std::size_t longest_token = 1024;
// An unquoted CSV field: the longest string with each byte written {XX}.
constexpr std::size_t longest_field = 4 * longest_string + 64;
// The first line is read ahead to find CSV's separator; past this many
// characters it is judged by what was read.
constexpr std::size_t first_line_room = 4 * largest_data_file + 64;

// These buffers sit at namespace scope and are shared by every Source and TextReader, so only one
// read may use them at a time.
std::array<char, longest_field> field_text;
std::array<char, first_line_room> first_line;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Reads the text character by character, counting lines, with a few
// characters of look-ahead and, at the start, the first line read ahead.
class Source {
 public:
  explicit Source(std::FILE* in) : in_(in) {}
  // Characters come from the pushback stack first (last pushed, first out), then from the first
  // line read ahead, then from the file. Counting newlines in both get and unget leaves a peek
  // without effect on line().
  int get() {
    int c = EOF;
    if (pushed_ > 0) c = back_[--pushed_];
    else if (ahead_at_ < ahead_size_) c = static_cast<unsigned char>(first_line[ahead_at_++]);
    else c = std::getc(in_);
    if (c == '\n') ++line_;
    return c;
  }
  int peek() {
    const int c = get();
    unget(c);
    return c;
  }
  void unget(int c) {
    if (c == '\n') --line_;
    back_[pushed_++] = c;
  }
  bool failed() const { return std::ferror(in_) != 0; }
  long line() const { return line_; }

  // Drops a UTF-8 byte-order mark at the start.
  void skip_byte_order_mark() {
    // Up to three bytes are fetched; if they are not the mark, get still returns them.
    while (ahead_size_ < byte_order_mark.size() && fetch()) {
    }
    if (std::string_view(first_line.data(), ahead_size_) == byte_order_mark) ahead_at_ = 3;
  }

  // ';' or TAB, whichever comes first outside quotes in the first line that
  // holds anything, where that line holds no ','; ',' otherwise.
  char find_separator() {
    // The look-ahead does not consume the text, since ahead_at_ does not move. A quote toggles
    // quoting, and a comma outside quotes settles the answer at once. The scan ends at the newline
    // of the first line that holds more than blanks, or when fetch stops. "\"a,b\";c" gives ';',
    // because the quoted comma is ignored.
    char found = 0;
    bool quoted = false;
    bool any = false;
    for (std::size_t k = ahead_at_;; ++k) {
      if (k == ahead_size_ && !fetch()) break;
      const char c = first_line[k];
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == ',') return ',';
      if ((c == ';' || c == '\t') && found == 0) found = c;
      if (c == '\n' && any) break;
      any = any || (c != ' ' && c != '\r' && c != '\n');
    }
    return found == 0 ? ',' : found;
  }

 private:
  bool fetch() {
    // Past first_line's size, the separator is judged by what was read.
    if (ahead_size_ == first_line.size()) return false;
    const int c = std::getc(in_);
    if (c == EOF) return false;
    first_line[ahead_size_++] = static_cast<char>(c);
    return true;
  }

  std::FILE* in_;
  std::array<int, 8> back_{};
  std::size_t pushed_ = 0;
  std::size_t ahead_size_ = 0;
  std::size_t ahead_at_ = 0;
  long line_ = 1;
};

// The start of an item as typed, for a refusal that names it.
class ItemText {
 public:
  // Only the first 24 bytes are kept, for messages; more_ records the rest.
  void clear() { size_ = 0, more_ = false; }
  void add(int c) {
    if (size_ == text_.size()) more_ = true;
    else text_[size_++] = static_cast<unsigned char>(c);
  }
  void add(std::string_view text) {
    for (const char c : text) add(static_cast<unsigned char>(c));
  }
  // The text with every byte outside 0x20-0x7E as {XX}, and "..." where
  // there was more.
  void show(std::array<char, 112>& shown) const {
    // At worst, 24 bytes shown as {XX} take 96 characters, plus "..." and the NUL: 100 of the 112.
    // Each snprintf gets 5, room for four characters and the NUL.
    std::size_t at = 0;
    for (std::size_t k = 0; k < size_; ++k) {
      const unsigned char c = text_[k];
      if (c >= 0x20 && c <= 0x7E) shown[at++] = static_cast<char>(c);
      else at += static_cast<std::size_t>(std::snprintf(shown.data() + at, 5, "{%02X}", c));
    }
    if (more_) shown[at++] = '.', shown[at++] = '.', shown[at++] = '.';
    shown[at] = '\0';
  }

 private:
  std::array<unsigned char, 24> text_{};
  std::size_t size_ = 0;
  bool more_ = false;
};

// A field that starts as a number does, an optional sign then a digit or a
// point and a digit, is taken for a mistyped number rather than a string.
bool looks_like_number(std::string_view text) {
  // "-.5x" and "3 apples" pass, while "abc", "." and "-" do not.
  std::size_t i = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// "12,5" where "12.5" was meant, as spreadsheets of some countries write it.
bool decimal_comma(std::string_view text, unsigned digits) {
  // Exactly one comma is replaced with a point and the text tried again; only a syntax fault
  // counts against it, so "12,5" passes and "1,2,3" does not. The size cap keeps the copy within
  // pointed.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
      text.size() >= longest_token)
    return false;
  std::array<char, longest_token> pointed{};
  std::copy(text.begin(), text.end(), pointed.begin());
  pointed[comma] = '.';
  NumberBytes bytes{};
  return encode_number({pointed.data(), text.size()}, digits, bytes).fault != NumberFault::syntax;
}

class TextReader {
 public:
  TextReader(std::FILE* in, const DataSaving& how, DataBuilder& out,
             std::bitset<largest_data_file>& slots, const char* program, const char* source,
             std::FILE* err, SaveRefusal& refusal)
      : in_(in), how_(how), out_(out), slots_(slots), program_(program), source_(source),
        err_(err), refusal_(refusal) {}

  // JSON always separates with ','; CSV uses the given separator, or the detected one if none is
  // given. Blank lines are skipped. A sequential file (slot_size 0) gets its single end mark here,
  // while a slot file gets one per record in finish_row.
  SaveEnd run() {
    in_.skip_byte_order_mark();
    separator_ = how_.separator;
    if (how_.form == TextForm::json) separator_ = ',';
    else if (separator_ == 0) separator_ = in_.find_separator();
    for (;;) {
      skip_blanks();
      const int c = in_.peek();
      if (c == EOF) break;
      if (c == '\n') {
        in_.get();
        continue;
      }
      line_ = in_.line();
      const bool taken = how_.form == TextForm::json ? json_row() : csv_row();
      // A read error on the input is reported ahead of whatever refusal it caused.
      if (!taken) return in_.failed() ? SaveEnd::read_error : SaveEnd::refused;
    }
    if (in_.failed()) return SaveEnd::read_error;
    if (how_.slot_size == 0 && !out_.put_end_mark()) return too_large();
    return SaveEnd::saved;
  }

 private:
  // The false return lets callers write return refuse(...); the line recorded is that of the
  // current row or item.
  __attribute__((format(printf, 2, 3))) bool refuse(const char* format, ...) {
    refusal_.line = line_;
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal_.reason.data(), refusal_.reason.size(), format, args);
    va_end(args);
    return false;
  }
  // A refusal that names the item by its column and its text.
  __attribute__((format(printf, 2, 3))) bool refuse_item(const char* format, ...) {
    // The reason reads, for example, item 3 ("12abc"): then the message, which fills the room left
    // after that prefix.
    refusal_.line = line_;
    std::array<char, 112> shown{};
    item_text_.show(shown);
    const int n = std::snprintf(refusal_.reason.data(), refusal_.reason.size(),
                                "item %zu (\"%s\"): ", column_, shown.data());
    const auto at = static_cast<std::size_t>(n);
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal_.reason.data() + at, refusal_.reason.size() - at, format, args);
    va_end(args);
    return false;
  }
  // Both give the same message; one returns SaveEnd for run and the other bool for the row
  // parsers.
  SaveEnd too_large() {
    refuse("the data would be larger than %zu bytes", largest_data_file);
    return SaveEnd::refused;
  }
  bool refuse_too_large() {
    return refuse("the data would be larger than %zu bytes", largest_data_file);
  }
  // A warning names the source and line but does not stop the save.
  __attribute__((format(printf, 2, 3))) void warn(const char* format, ...) {
    std::fprintf(err_, "%s: %s:%ld: ", program_, source_, line_);
    va_list args;
    va_start(args, format);
    std::vfprintf(err_, format, args);
    va_end(args);
    std::fputc('\n', err_);
  }

  // A TAB is the separator, or a blank like a space; a CR before the LF
  // that ends a line is a blank too.
  bool blank(int c) const { return c == ' ' || c == '\r' || (c == '\t' && separator_ != '\t'); }
  // The character that ends the blanks is pushed back for the caller.
  void skip_blanks() {
    for (int c = in_.get();; c = in_.get()) {
      if (!blank(c)) {
        in_.unget(c);
        return;
      }
    }
  }
  bool at_line_end() {
    const int c = in_.peek();
    return c == '\n' || c == EOF;
  }
  void end_line() {
    if (in_.peek() == '\n') in_.get();
  }
  // column_ counts from 1. Taking the line here makes a refusal name the line where the item
  // began, even after a CSV string that spans lines.
  void start_item() {
    ++column_;
    line_ = in_.line();
    item_text_.clear();
  }

  // One CSV line: the slot number where the file has slots, then the
  // fields. An empty field inside the line is an empty string; at its end,
  // no item, so that a record shorter than the others stays so.
  bool csv_row() {
    // Empty fields are only counted, and are written as empty strings when a later field follows.
    // "1,,3" gives 1, "" and 3, while "1,2,," gives just 1 and 2. In a slot file, field 1 must be
    // the slot number.
    const bool has_slot = how_.slot_size > 0;
    std::size_t empty_fields = 0;
    column_ = 0;
    for (;;) {
      skip_blanks();
      if (at_line_end()) break;
      start_item();
      if (in_.peek() == separator_) {
        in_.get();
        if (has_slot && column_ == 1) return refuse("a record that starts with no slot number");
        ++empty_fields;
        continue;
      }
      if (has_slot && column_ == 1) {
        if (!slot_number()) return false;
      } else {
        for (; empty_fields > 0; --empty_fields)
          if (!put_string({})) return false;
        if (!csv_field()) return false;
      }
      skip_blanks();
      // After each field, only the separator or the line's end may follow.
      if (in_.peek() == separator_) in_.get();
      else if (!at_line_end())
        return refuse_item("a %s or the line's end expected after it", separator_name());
    }
    return finish_row(has_slot);
  }

  const char* separator_name() const {
    return separator_ == '\t' ? "TAB" : separator_ == ';' ? ";" : ",";
  }

  bool csv_field() {
    // A '"' starts a quoted string and a '#' a raw item's hex; anything else is an unquoted field.
    const int c = in_.peek();
    if (c == '"') return csv_string();
    if (c == '#') {
      in_.get();
      item_text_.add('#');
      return raw();
    }
    return unquoted();
  }

  // A field as a spreadsheet writes it without quotes: a number where it
  // reads as one, a string where it does not start as one.
  bool unquoted() {
    // Leading blanks were already skipped and trailing ones are trimmed. A number is tried first.
    // A syntax fault makes the field a string, unless it starts like a number: "HELLO" is a string
    // and "12.5" a number, while "12abc" is refused.
    std::size_t size = 0;
    for (int c = in_.get();; c = in_.get()) {
      if (c == EOF || c == '\n' || c == separator_) {
        in_.unget(c);
        break;
      }
      // field_text holds longest_field: four characters for each byte of the longest string, with
      // each byte written {XX}.
      if (size == field_text.size()) return refuse_item("a string of more than %zu bytes",
                                                        longest_string);
      field_text[size++] = static_cast<char>(c);
      item_text_.add(c);
    }
    while (size > 0 && blank(field_text[size - 1])) --size;
    const std::string_view text(field_text.data(), size);
    NumberBytes bytes{};
    const Encoded encoded = encode_number(text, how_.digits, bytes);
    // put_number turns the too_large and too_small faults into refusals.
    if (encoded.fault != NumberFault::syntax) return put_number(text, encoded, bytes);
    if (!looks_like_number(text)) return put_string(text);
    return refuse_item("not a number%s; quote it to keep it a string",
                       decimal_comma(text, how_.digits) ? " (a decimal point is \".\")" : "");
  }

  // A string's bytes, {XX} standing for the byte of that value.
  bool put_string(std::string_view text) {
    // An escape needs upper-case hex, as put_hex writes it: "{41}" becomes 'A', while "{4a}" stays
    // four bytes of text.
    if (!out_.begin_string()) return refuse_too_large();
    for (std::size_t i = 0; i < text.size(); ++i) {
      int c = static_cast<unsigned char>(text[i]);
      const bool escape = c == '{' && i + 3 < text.size() && text[i + 3] == '}' &&
                          text[i + 1] < 'a' && text[i + 2] < 'a' &&
                          hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0;
      if (escape) {
        c = hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]);
        i += 3;
      }
      if (!put_string_byte(static_cast<unsigned char>(c))) return false;
    }
    return end_string();
  }

  // One JSON line: an array of the slot number where the file has slots,
  // then the items.
  bool json_row() {
    // A row must open with '['. "[]" is an empty row, refused in a slot file because it has no
    // slot number.
    const bool has_slot = how_.slot_size > 0;
    column_ = 0;
    if (in_.get() != '[') return refuse("a line that is no JSON array");
    skip_blanks();
    if (in_.peek() == ']') {
      in_.get();
      if (has_slot) return refuse("a record that starts with no slot number");
      return finish_row(has_slot);
    }
    Next next = Next::item;
    if (has_slot) {
      start_item();
      if (!slot_number()) return false;
      next = after_json_item();
    }
    while (next == Next::item) {
      start_item();
      if (!json_item()) return false;
      next = after_json_item();
    }
    // A refused separator has already set the reason, so false is simply returned.
    return next == Next::row_end && finish_row(has_slot);
  }

  enum class Next { item, row_end, refused };
  Next after_json_item() {
    skip_blanks();
    const int c = in_.get();
    if (c == ',') {
      skip_blanks();
      return Next::item;
    }
    if (c == ']') return Next::row_end;
    refuse("a , or ] expected after an item");
    return Next::refused;
  }

  // With 128-byte slots, slot 2 runs from 256 to 384. A record ending past 384 is refused, one
  // ending at 384 exactly gets no end mark, and a shorter one gets an end mark, which still fits.
  bool finish_row(bool has_slot) {
    skip_blanks();
    if (!at_line_end()) return refuse("more after the record's closing ]");
    end_line();
    if (!has_slot) return true;
    if (out_.at() > slot_end_)
      return refuse("the record takes %zu bytes, more than a slot's %zu",
                    out_.at() - slot_start_, how_.slot_size);
    // A record that fills its slot leaves no room for an end mark, and
    // READ # needs none there.
    if (out_.at() == slot_end_) return true;
    if (!out_.put_end_mark()) return refuse_too_large();
    return true;
  }

  // A run of characters up to the next separator.
  std::size_t token(std::array<char, longest_token>& text) {
    // In JSON, a ']' or a blank also ends a token. The character that ends it is pushed back, and
    // a full buffer stops the token with size equal to text.size().
    std::size_t size = 0;
    for (int c = in_.get();; c = in_.get()) {
      const bool ends = c == EOF || c == '\n' || c == separator_ ||
                        (how_.form == TextForm::json && (c == ']' || blank(c)));
      if (ends || size == text.size()) {
        in_.unget(c);
        break;
      }
      text[size++] = static_cast<char>(c);
      item_text_.add(c);
    }
    while (size > 0 && blank(text[size - 1])) --size;
    return size;
  }

  // The value is clamped at largest_data_file, so a long run of digits fails the range test rather
  // than wrapping. The allowed slots are the whole slot_size slots inside largest_data_file, plus
  // one partial slot where a remainder is left. slots_ keeps each slot from being given twice, and
  // the builder moves to the slot's start.
  bool slot_number() {
    std::array<char, longest_token> text{};
    const std::size_t size = token(text);
    std::size_t slot = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] < '0' || text[i] > '9') return refuse("a record that starts with no slot number");
      slot = std::min(slot * 10 + static_cast<std::size_t>(text[i] - '0'), largest_data_file);
    }
    if (size == 0) return refuse("a record that starts with no slot number");
    const std::size_t last = largest_data_file / how_.slot_size;
    if (slot >= last + (largest_data_file % how_.slot_size != 0 ? 1 : 0))
      return refuse("slot %zu lies past the largest file (%zu bytes)", slot, largest_data_file);
    if (slots_[slot]) return refuse("slot %zu given a second time", slot);
    slots_[slot] = true;
    slot_start_ = slot * how_.slot_size;
    slot_end_ = std::min(slot_start_ + how_.slot_size, largest_data_file);
    out_.move_to(slot_start_);
    return true;
  }

  bool json_item() {
    const int c = in_.peek();
    if (c == '"') return json_string();
    if (c == '{') return json_raw();
    return json_number();
  }

  // A token that fills the buffer was cut short, so it is refused rather than read as a number.
  bool json_number() {
    std::array<char, longest_token> text{};
    const std::size_t size = token(text);
    if (size == 0) return refuse_item("an empty item: a number, a string or a raw item is wanted");
    if (size == text.size()) return refuse_item("an item of more than %zu characters", text.size());
    const std::string_view typed(text.data(), size);
    NumberBytes bytes{};
    const Encoded encoded = encode_number(typed, how_.digits, bytes);
    if (encoded.fault == NumberFault::syntax)
      return refuse_item("an item that is no number, string or raw item");
    return put_number(typed, encoded, bytes);
  }

  // Writing the number is not needed for the syntax case, but the switch covers it too. A
  // kept_as_zero warning takes the place of a rounding warning.
  bool put_number(std::string_view typed, const Encoded& encoded, const NumberBytes& bytes) {
    switch (encoded.fault) {
      case NumberFault::syntax:
        return refuse_item("not a number");
      case NumberFault::too_large:
        return refuse_item("a number of 1E+63 or more (SYNTAX ERROR)");
      case NumberFault::too_small:
        return refuse_item("a number below 1E-65 other than 0 (SYNTAX ERROR)");
      case NumberFault::none:
        break;
    }
    const int size = static_cast<int>(typed.size());
    if (encoded.kept_as_zero)
      warn("%.*s is below 1E-64: kept as a zero, as the interpreter keeps it", size,
           typed.data());
    else if (encoded.rounded)
      warn("%.*s rounded to %u digits", size, typed.data(), how_.digits);
    // Only number_size(D) bytes are written, though NumberBytes holds room for 14 digits.
    if (!out_.put({bytes.data(), number_size(how_.digits)})) return refuse_too_large();
    return true;
  }

  bool put_string_byte(unsigned char byte) {
    if (out_.put_string_byte(byte)) return true;
    return refuse_too_large();
  }
  bool end_string() {
    if (out_.end_string()) return true;
    return refuse_item("a string of more than %zu bytes", longest_string);
  }

  // {XX}, two upper-case hex digits, where it stands after the '{' taken.
  int csv_escape() {
    // Three characters are read. On a mismatch, they are pushed back in reverse so they come out
    // again in order, and the '{' stands as a byte of its own. Lower-case hex is refused, as in
    // put_string.
    std::array<int, 3> next{};
    for (int& c : next) c = in_.get();
    const int high = next[0] >= 'a' ? -1 : hex_value(next[0]);
    const int low = next[1] >= 'a' ? -1 : hex_value(next[1]);
    if (high >= 0 && low >= 0 && next[2] == '}') return high * 16 + low;
    for (std::size_t k = next.size(); k-- > 0;) in_.unget(next[k]);
    return '{';
  }

  // A quoted cell: "" stands for a quote; a CR or LF in it is a byte of the
  // string, as a spreadsheet writes a cell of several lines.
  bool csv_string() {
    // A quote followed by anything but a second quote closes the string. An escaped byte is added
    // to item_text_ as the byte it stands for.
    in_.get();
    if (!out_.begin_string()) return refuse_too_large();
    for (;;) {
      int c = in_.get();
      if (c == EOF) return refuse_item("a string without its closing quote");
      if (c == '"') {
        if (in_.peek() != '"') break;
        in_.get();
      } else if (c == '{') {
        c = csv_escape();
      }
      item_text_.add(c);
      if (!put_string_byte(static_cast<unsigned char>(c))) return false;
    }
    return end_string();
  }

  // A JSON string's characters, each U+0000 to U+00FF, as bytes.
  bool json_string() {
    // A raw newline ends the string with a refusal, since a JSON row is one line; json_escape has
    // already set the reason when it returns -1.
    in_.get();
    if (!out_.begin_string()) return refuse_too_large();
    for (;;) {
      int c = in_.get();
      if (c == EOF || c == '\n') return refuse_item("a string without its closing quote");
      if (c == '"') break;
      if (c == '\\') {
        c = json_escape();
        if (c < 0) return false;
      } else if (c >= 0x80) {
        c = latin1_from_utf8(c);
        if (c < 0) return refuse_item("a character above U+00FF, or a byte that is no UTF-8");
      }
      item_text_.add(c);
      if (!put_string_byte(static_cast<unsigned char>(c))) return false;
    }
    return end_string();
  }

  int json_escape() {
    constexpr std::string_view letters = "\"\\/bfnrt";
    constexpr std::string_view bytes = "\"\\/\b\f\n\r\t";
    const int c = in_.get();
    const std::size_t at = c == EOF ? std::string_view::npos : letters.find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<unsigned char>(bytes[at]);
    if (c != 'u') return refuse_item("a \\ that starts no JSON escape"), -1;
    int value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_value(in_.get());
      if (digit < 0) return refuse_item("a \\u without four hex digits"), -1;
      value = value * 16 + digit;
    }
    if (value > 0xFF) return refuse_item("a character above U+00FF"), -1;
    return value;
  }

  // U+0080 to U+00FF in UTF-8: C2 or C3, then a byte 80 to BF.
  int latin1_from_utf8(int lead) {
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9, and C2 80 gives 0x80.
    if (lead != 0xC2 && lead != 0xC3) return -1;
    const int next = in_.get();
    if (next < 0x80 || next > 0xBF) return -1;
    return (lead & 0x03) << 6 | (next & 0x3F);
  }

  // Only the exact shape {"raw":"HEX"} is accepted, with blanks allowed around its punctuation.
  bool json_raw() {
    in_.get();
    skip_blanks();
    if (in_.get() != '"' || in_.get() != 'r' || in_.get() != 'a' || in_.get() != 'w' ||
        in_.get() != '"')
      return refuse("an object other than {\"raw\":\"HEX\"}");
    skip_blanks();
    if (in_.get() != ':') return refuse("an object other than {\"raw\":\"HEX\"}");
    skip_blanks();
    if (in_.get() != '"') return refuse("an object other than {\"raw\":\"HEX\"}");
    if (!raw()) return false;
    if (in_.get() != '"') return refuse_item("a raw item's hex that ends in no \"");
    skip_blanks();
    if (in_.get() != '}') return refuse("an object other than {\"raw\":\"HEX\"}");
    return true;
  }

  // The hex of a raw item, written as it stands; its form checked where it
  // starts a string or a number, so that it takes what the reader would.
  bool raw() {
    // Hex pairs are read until a non-hex character appears where a pair would start; an odd digit
    // count is refused, and the closing quote or field end is left for the caller.
    const std::size_t start = out_.at();
    for (;;) {
      const int high = hex_value(in_.peek());
      if (high < 0) break;
      item_text_.add(in_.get());
      const int next = in_.get();
      const int low = hex_value(next);
      if (low < 0) return refuse_item("a raw item with an odd number of hex digits");
      item_text_.add(next);
      const auto byte = static_cast<unsigned char>(high * 16 + low);
      if (!out_.put({&byte, 1})) return refuse_too_large();
    }
    const std::size_t size = out_.at() - start;
    if (size == 0) return refuse_item("a raw item without its hex bytes");
    return check_raw(out_.written(start));
  }

  // A number must be exactly number_size(D) bytes, with its nibbles left unchecked. A string's
  // length bytes must match what follows. Any other first byte only draws a warning, and the bytes
  // are kept as given.
  bool check_raw(std::span<const unsigned char> bytes) {
    const unsigned char first = bytes[0];
    const std::size_t wanted_number = number_size(how_.digits);
    if (first >= first_number_byte) {
      if (bytes.size() != wanted_number)
        return refuse_item("a raw number of %zu bytes, not %zu", bytes.size(), wanted_number);
      return true;
    }
    std::size_t header = 0;
    std::size_t length = 0;
    if (first == short_string_mark && bytes.size() >= 2) header = 2, length = bytes[1];
    if (first == long_string_mark && bytes.size() >= 3)
      header = 3, length = bytes[1] * std::size_t{256} + bytes[2];
    if (first == short_string_mark || first == long_string_mark) {
      if (header == 0 || bytes.size() != header + length)
        return refuse_item("a raw string whose bytes are not as long as its length says");
      return true;
    }
    warn("a raw item whose first byte 0x%02X starts no item", first);
    return true;
  }

  Source in_;
  const DataSaving& how_;
  DataBuilder& out_;
  std::bitset<largest_data_file>& slots_;
  const char* program_;
  const char* source_;
  std::FILE* err_;
  SaveRefusal& refusal_;
  char separator_ = ',';
  long line_ = 1;
  std::size_t column_ = 0;
  ItemText item_text_;
  // slot_number sets these, and finish_row checks the record against them.
  std::size_t slot_start_ = 0;
  std::size_t slot_end_ = 0;
};

}  // namespace

int list_data(std::span<const unsigned char> data, const DataListing& how, const char* program,
              const char* source, std::FILE* out, std::FILE* err) {
  // Data that is empty or one repeated byte other than the end mark holds no records, which counts
  // as success unless the image is cut.
  if (unwritten(data)) {
    if (how.cut_note != nullptr) {
      tell_cut(how.cut_note, out, err, program);
      return 1;
    }
    if (data.empty()) complain(out, err, program, source, "no records: the file is empty");
    else
      complain(out, err, program, source,
               "no records: all %zu bytes are 0x%02X, as in a file never written", data.size(),
               data[0]);
    return 0;
  }
  if (how.slot_size > 0) return list_slots(data, how, program, source, out, err);
  return list_sequential(data, how, program, source, out, err);
}

SaveEnd DataSaver::save(std::FILE* in, const DataSaving& how, DataBuilder& out,
                        const char* program, const char* source, std::FILE* err,
                        SaveRefusal& refusal) {
  // The set of taken slots is cleared on each call, so one DataSaver can save several times.
  slots_taken_.reset();
  TextReader reader(in, how, out, slots_taken_, program, source, err, refusal);
  return reader.run();
}

}  // namespace basic
