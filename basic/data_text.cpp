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

void put_hex(std::FILE* out, unsigned char byte) {
  std::fputc(hex_digits[byte >> 4], out);
  std::fputc(hex_digits[byte & 0x0F], out);
}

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
  std::fflush(out);
  std::fprintf(err, "%s: %s: ", program, source);
  va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
  std::fputc('\n', err);
}

bool one_repeated_byte(std::span<const unsigned char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [&](unsigned char b) { return b == bytes[0]; });
}

void tell_damage(const ItemWalk& walk, std::size_t start, const char* whole,
                 std::FILE* out, std::FILE* err, const char* program, const char* source) {
  DataDamageText damage{};
  describe_damage(walk, whole, damage);
  complain(out, err, program, source, "damaged at byte %zu: %s", start + walk.offset(),
           damage.data());
}

int list_sequential(std::span<const unsigned char> data, const DataListing& how,
                    const char* program, const char* source, std::FILE* out, std::FILE* err) {
  ItemWalk walk(data, how.digits);
  RowWriter row(out, how.form);
  Item item;
  std::size_t in_record = 0;
  while (walk.next(item)) {
    if (in_record == 0) row.begin();
    row.item(item);
    if (++in_record == how.per_record) row.end(), in_record = 0;
  }
  if (in_record > 0) row.end();
  if (walk.end() != DataEnd::end_mark) {
    tell_damage(walk, 0, "data", out, err, program, source);
    return 1;
  }
  if (in_record > 0)
    complain(out, err, program, source, "the last record holds %zu item%s, not %zu", in_record,
             in_record == 1 ? "" : "s", how.per_record);
  const auto tail = data.subspan(walk.offset() + 1);
  if (!one_repeated_byte(tail))
    complain(out, err, program, source,
             "%zu bytes after the end mark hold other data; a random-access file is listed "
             "with -s",
             tail.size());
  return 0;
}

int list_slots(std::span<const unsigned char> data, const DataListing& how, const char* program,
               const char* source, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (std::size_t start = 0; start < data.size(); start += how.slot_size) {
    const auto slot = data.subspan(start, std::min(how.slot_size, data.size() - start));
    if (one_repeated_byte(slot)) continue;
    ItemWalk walk(slot, how.digits);
    RowWriter row(out, how.form);
    Item item;
    bool listed = false;
    while (walk.next(item)) {
      if (!listed) row.begin(), row.slot(start / how.slot_size), listed = true;
      row.item(item);
    }
    if (listed) row.end();
    if (walk.end() != DataEnd::end_mark) {
      tell_damage(walk, start, "slot", out, err, program, source);
      status = 1;
    }
  }
  return status;
}

// ---- Reading ---------------------------------------------------------------

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The longest number, or slot number, taken: far more digits than any
// precision keeps.
constexpr std::size_t longest_token = 1024;

// Reads the text character by character, with a few characters of look-ahead.
class Source {
 public:
  explicit Source(std::FILE* in) : in_(in) {}
  int get() {
    if (pushed_ > 0) return back_[--pushed_];
    return std::getc(in_);
  }
  int peek() {
    const int c = get();
    unget(c);
    return c;
  }
  void unget(int c) { back_[pushed_++] = c; }
  bool failed() const { return std::ferror(in_) != 0; }

 private:
  std::FILE* in_;
  std::array<int, 8> back_{};
  std::size_t pushed_ = 0;
};

class TextReader {
 public:
  TextReader(std::FILE* in, const DataSaving& how, DataBuilder& out,
             std::bitset<largest_data_file>& slots, const char* program, const char* source,
             std::FILE* err, SaveRefusal& refusal)
      : in_(in), how_(how), out_(out), slots_(slots), program_(program), source_(source),
        err_(err), refusal_(refusal) {}

  SaveEnd run() {
    for (;; ++line_) {
      skip_spaces();
      const int c = in_.peek();
      if (c == EOF) break;
      if (c == '\n') {
        in_.get();
        continue;
      }
      if (!row()) return in_.failed() ? SaveEnd::read_error : SaveEnd::refused;
    }
    if (in_.failed()) return SaveEnd::read_error;
    line_ = std::max(line_ - 1, 1L);  // the end mark belongs to the last line
    if (how_.slot_size == 0 && !out_.put_end_mark()) return too_large();
    return SaveEnd::saved;
  }

 private:
  __attribute__((format(printf, 2, 3))) bool refuse(const char* format, ...) {
    refusal_.line = line_;
    va_list args;
    va_start(args, format);
    std::vsnprintf(refusal_.reason.data(), refusal_.reason.size(), format, args);
    va_end(args);
    return false;
  }
  SaveEnd too_large() {
    refuse("the data would be larger than %zu bytes", largest_data_file);
    return SaveEnd::refused;
  }
  __attribute__((format(printf, 2, 3))) void warn(const char* format, ...) {
    std::fprintf(err_, "%s: %s:%ld: ", program_, source_, line_);
    va_list args;
    va_start(args, format);
    std::vfprintf(err_, format, args);
    va_end(args);
    std::fputc('\n', err_);
  }

  void skip_spaces() {
    for (int c = in_.get();; c = in_.get()) {
      if (c != ' ' && c != '\t' && c != '\r') {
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

  // One line: the slot number where the file has slots, then the items.
  bool row() {
    const bool has_slot = how_.slot_size > 0;
    if (how_.form == TextForm::json) {
      if (in_.get() != '[') return refuse("a line that is no JSON array");
      skip_spaces();
      if (in_.peek() == ']') {
        in_.get();
        if (has_slot) return refuse("a record that starts with no slot number");
        return finish_row(has_slot);
      }
    }
    Next next = Next::item;
    if (has_slot) {
      if (!slot_number()) return false;
      next = after_item();
    }
    while (next == Next::item) {
      if (!item()) return false;
      next = after_item();
    }
    return next == Next::row_end && finish_row(has_slot);
  }

  enum class Next { item, row_end, refused };
  Next after_item() {
    skip_spaces();
    const int c = in_.get();
    if (c == ',') {
      skip_spaces();
      return Next::item;
    }
    if (how_.form == TextForm::json) {
      if (c == ']') return Next::row_end;
      refuse("a , or ] expected after an item");
      return Next::refused;
    }
    in_.unget(c);
    if (at_line_end()) return Next::row_end;
    refuse("a , or the line's end expected after an item");
    return Next::refused;
  }

  bool finish_row(bool has_slot) {
    skip_spaces();
    if (!at_line_end()) return refuse("more after the record's closing ]");
    end_line();
    if (!has_slot) return true;
    if (!out_.put_end_mark())
      return refuse("the data would be larger than %zu bytes", largest_data_file);
    if (out_.at() > slot_end_)
      return refuse("the record takes %zu bytes with its end mark, more than a slot's %zu",
                    out_.at() - slot_start_, how_.slot_size);
    return true;
  }

  // A run of characters up to the next separator.
  std::size_t token(std::array<char, longest_token>& text) {
    std::size_t size = 0;
    for (int c = in_.get();; c = in_.get()) {
      const bool ends = c == EOF || c == '\n' || c == ',' ||
                        (how_.form == TextForm::json && (c == ']' || c == ' ' || c == '\t'));
      if (ends || size == text.size()) {
        in_.unget(c);
        break;
      }
      text[size++] = static_cast<char>(c);
    }
    while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\t' || text[size - 1] == '\r'))
      --size;
    return size;
  }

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

  bool item() {
    const int c = in_.peek();
    if (c == '"') return how_.form == TextForm::csv ? csv_string() : json_string();
    if (c == '#' && how_.form == TextForm::csv) {
      in_.get();
      return raw();
    }
    if (c == '{' && how_.form == TextForm::json) return json_raw();
    return number();
  }

  bool number() {
    std::array<char, longest_token> text{};
    const std::size_t size = token(text);
    if (size == 0) return refuse("an empty item: a number, a string or a raw item is wanted");
    if (size == text.size()) return refuse("an item of more than %zu characters", text.size());
    const std::string_view typed(text.data(), size);
    NumberBytes bytes{};
    const Encoded encoded = encode_number(typed, how_.digits, bytes);
    switch (encoded.fault) {
      case NumberFault::syntax:
        return refuse("an item that is no number, string or raw item");
      case NumberFault::too_large:
        return refuse("a number of 1E+63 or more (SYNTAX ERROR)");
      case NumberFault::too_small:
        return refuse("a number below 1E-65 other than 0 (SYNTAX ERROR)");
      case NumberFault::none:
        break;
    }
    if (encoded.rounded)
      warn("%.*s rounded to %u digits", static_cast<int>(size), text.data(), how_.digits);
    if (!out_.put({bytes.data(), number_size(how_.digits)}))
      return refuse("the data would be larger than %zu bytes", largest_data_file);
    return true;
  }

  bool put_string_byte(unsigned char byte) {
    if (out_.put_string_byte(byte)) return true;
    return refuse("the data would be larger than %zu bytes", largest_data_file);
  }
  bool end_string() {
    if (out_.end_string()) return true;
    return refuse("a string of more than %zu bytes", longest_string);
  }

  // {XX}, two upper-case hex digits, where it stands after the '{' taken.
  int csv_escape() {
    std::array<int, 3> next{};
    for (int& c : next) c = in_.get();
    const int high = next[0] >= 'a' ? -1 : hex_value(next[0]);
    const int low = next[1] >= 'a' ? -1 : hex_value(next[1]);
    if (high >= 0 && low >= 0 && next[2] == '}') return high * 16 + low;
    for (std::size_t k = next.size(); k-- > 0;) in_.unget(next[k]);
    return '{';
  }

  bool csv_string() {
    in_.get();
    if (!out_.begin_string()) return refuse("the data would be larger than %zu bytes",
                                            largest_data_file);
    for (;;) {
      int c = in_.get();
      if (c == EOF || c == '\n') return refuse("a string without its closing quote");
      if (c == '"') {
        if (in_.peek() != '"') break;
        in_.get();
      } else if (c == '{') {
        c = csv_escape();
      }
      if (!put_string_byte(static_cast<unsigned char>(c))) return false;
    }
    return end_string();
  }

  // A JSON string's characters, each U+0000 to U+00FF, as bytes.
  bool json_string() {
    in_.get();
    if (!out_.begin_string())
      return refuse("the data would be larger than %zu bytes", largest_data_file);
    for (;;) {
      int c = in_.get();
      if (c == EOF || c == '\n') return refuse("a string without its closing quote");
      if (c == '"') break;
      if (c == '\\') {
        c = json_escape();
        if (c < 0) return false;
      } else if (c >= 0x80) {
        c = latin1_from_utf8(c);
        if (c < 0) return refuse("a character above U+00FF, or a byte that is no UTF-8");
      }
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
    if (c != 'u') return refuse("a \\ that starts no JSON escape"), -1;
    int value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_value(in_.get());
      if (digit < 0) return refuse("a \\u without four hex digits"), -1;
      value = value * 16 + digit;
    }
    if (value > 0xFF) return refuse("a character above U+00FF"), -1;
    return value;
  }

  // U+0080 to U+00FF in UTF-8: C2 or C3, then a byte 80 to BF.
  int latin1_from_utf8(int lead) {
    if (lead != 0xC2 && lead != 0xC3) return -1;
    const int next = in_.get();
    if (next < 0x80 || next > 0xBF) return -1;
    return (lead & 0x03) << 6 | (next & 0x3F);
  }

  bool json_raw() {
    in_.get();
    skip_spaces();
    if (in_.get() != '"' || in_.get() != 'r' || in_.get() != 'a' || in_.get() != 'w' ||
        in_.get() != '"')
      return refuse("an object other than {\"raw\":\"HEX\"}");
    skip_spaces();
    if (in_.get() != ':') return refuse("an object other than {\"raw\":\"HEX\"}");
    skip_spaces();
    if (in_.get() != '"') return refuse("an object other than {\"raw\":\"HEX\"}");
    if (!raw()) return false;
    if (in_.get() != '"') return refuse("a raw item's hex that ends in no \"");
    skip_spaces();
    if (in_.get() != '}') return refuse("an object other than {\"raw\":\"HEX\"}");
    return true;
  }

  // The hex of a raw item, written as it stands; its form checked where it
  // starts a string or a number, so that it takes what the reader would.
  bool raw() {
    const std::size_t start = out_.at();
    for (;;) {
      const int high = hex_value(in_.peek());
      if (high < 0) break;
      in_.get();
      const int low = hex_value(in_.get());
      if (low < 0) return refuse("a raw item with an odd number of hex digits");
      const auto byte = static_cast<unsigned char>(high * 16 + low);
      if (!out_.put({&byte, 1}))
        return refuse("the data would be larger than %zu bytes", largest_data_file);
    }
    const std::size_t size = out_.at() - start;
    if (size == 0) return refuse("a raw item without its hex bytes");
    return check_raw(out_.written(start));
  }

  bool check_raw(std::span<const unsigned char> bytes) {
    const unsigned char first = bytes[0];
    const std::size_t wanted_number = number_size(how_.digits);
    if (first >= first_number_byte) {
      if (bytes.size() != wanted_number)
        return refuse("a raw number of %zu bytes, not %zu", bytes.size(), wanted_number);
      return true;
    }
    std::size_t header = 0;
    std::size_t length = 0;
    if (first == short_string_mark && bytes.size() >= 2) header = 2, length = bytes[1];
    if (first == long_string_mark && bytes.size() >= 3)
      header = 3, length = bytes[1] * std::size_t{256} + bytes[2];
    if (first == short_string_mark || first == long_string_mark) {
      if (header == 0 || bytes.size() != header + length)
        return refuse("a raw string whose bytes are not as long as its length says");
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
  long line_ = 1;
  std::size_t slot_start_ = 0;
  std::size_t slot_end_ = 0;
};

}  // namespace

int list_data(std::span<const unsigned char> data, const DataListing& how, const char* program,
              const char* source, std::FILE* out, std::FILE* err) {
  if (how.slot_size > 0) return list_slots(data, how, program, source, out, err);
  return list_sequential(data, how, program, source, out, err);
}

SaveEnd DataSaver::save(std::FILE* in, const DataSaving& how, DataBuilder& out,
                        const char* program, const char* source, std::FILE* err,
                        SaveRefusal& refusal) {
  slots_taken_.reset();
  TextReader reader(in, how, out, slots_taken_, program, source, err, refusal);
  return reader.run();
}

}  // namespace basic
