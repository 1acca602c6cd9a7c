#include "common/info_line.h"

#include "common/printable.h"

namespace kel {

// The path is escaped in text too, as a quoted value is but without the
// quotes, which would change every line: a path holding a newline or ESC
// must not break the line or reach a terminal.
InfoLine::InfoLine(std::FILE* out, InfoForm form, const char* path) : out_(out), form_(form) {
  if (form_ == InfoForm::text) {
    escaped(path);
    std::fputc(':', out_);
    return;
  }
  std::fputs("{\"path\":", out_);
  json_string(path);
}

void InfoLine::json_string(std::string_view bytes) {
  std::fputc('"', out_);
  escaped(bytes);
  std::fputc('"', out_);
}

// Quotes and backslashes escaped, and every byte a terminal would act on as
// \u00XX, so that a line is always valid JSON in plain ASCII, whatever bytes
// a name or a path holds.
void InfoLine::escaped(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\')
      std::fprintf(out_, "\\%c", c);
    else if (plain_byte(byte))
      std::fputc(c, out_);
    else
      std::fprintf(out_, "\\u%04x", byte);
  }
}

void InfoLine::key(const char* key) {
  if (form_ == InfoForm::text)
    std::fprintf(out_, " %s=", key);
  else
    std::fprintf(out_, ",\"%s\":", key);
}

void InfoLine::kind(const char* kind, long length) {
  if (form_ == InfoForm::text)
    std::fprintf(out_, " %s", kind);
  else
    std::fprintf(out_, ",\"kind\":\"%s\"", kind);
  number("length", length);
}

void InfoLine::failure(const char* reason) {
  if (form_ == InfoForm::text) {
    std::fprintf(out_, " can't open: %s", reason);
    return;
  }
  none("kind");
  none("length");
  key("error");
  json_string(reason);
}

void InfoLine::number(const char* name, long value) {
  key(name);
  std::fprintf(out_, "%ld", value);
}

void InfoLine::flag(const char* name, bool value) {
  key(name);
  if (form_ == InfoForm::text)
    std::fputs(value ? "yes" : "no", out_);
  else
    std::fputs(value ? "true" : "false", out_);
}

void InfoLine::word(const char* name, const char* value) {
  key(name);
  if (form_ == InfoForm::text)
    std::fputs(value, out_);
  else
    json_string(value);
}

void InfoLine::phrase(const char* name, const char* value) {
  key(name);
  json_string(value);
}

// Quoted and escaped as in JSON in either form, so that a text line too is
// plain ASCII on one line that a script can split, whatever a label holds.
void InfoLine::image_text(const char* name, std::string_view bytes) {
  key(name);
  json_string(bytes);
}

void InfoLine::none(const char* name) {
  key(name);
  std::fputs(form_ == InfoForm::text ? "none" : "null", out_);
}

void InfoLine::counts(const char* name, const int* count, std::size_t size) {
  key(name);
  const char* separator = "";
  if (form_ == InfoForm::json) std::fputc('{', out_);
  for (std::size_t n = 0; n < size; ++n) {
    if (count[n] == 0) continue;
    if (form_ == InfoForm::text)
      std::fprintf(out_, "%s%zu:%d", separator, n, count[n]);
    else
      std::fprintf(out_, "%s\"%zu\":%d", separator, n, count[n]);
    separator = ",";
  }
  if (form_ == InfoForm::json)
    std::fputc('}', out_);
  else if (*separator == '\0')
    std::fputs("none", out_);
}

void InfoLine::end() { std::fputs(form_ == InfoForm::text ? "\n" : "}\n", out_); }

}  // namespace kel
