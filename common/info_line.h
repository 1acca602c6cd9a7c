// kelinfo's one line per image, in either of its forms: text, the path and a
// colon, the kind and then "key=value" fields, or a JSON object of the same
// keys in the same order (one a line: JSON Lines). The fields come in the
// order they are written. Text is quoted and escaped as a JSON string is, in
// both forms; so is the path, unquoted in text.
#pragma once

#include <cstdio>
#include <string_view>

namespace kel {

enum class InfoForm { text, json };

class InfoLine {
 public:
  // Starts the line with the path as typed, escaped in text as a quoted
  // value is, without the quotes.
  InfoLine(std::FILE* out, InfoForm form, const char* path);
  // The kind of image, the first word after the colon in text, and the
  // image's length.
  void kind(const char* kind, long length);
  // In place of the kind: the image can't be opened, and why. JSON has no
  // kind and no length for it, and the reason as "error".
  void failure(const char* reason);
  void number(const char* key, long value);
  void flag(const char* key, bool value);
  // A word of the tool's own ("double"), bare in text.
  void word(const char* key, const char* value);
  // Text of the tool's own that may hold spaces, quoted.
  void phrase(const char* key, const char* value);
  // Bytes from the image, quoted, with '"' and '\\' escaped by a backslash
  // and every byte a terminal would act on as \u00XX.
  void image_text(const char* key, std::string_view bytes);
  // No value: "none" in text, null in JSON.
  void none(const char* key);
  // A count for each number whose count is not 0: "0:3,2:1" in text, an
  // object from the number as a string to the count in JSON.
  void counts(const char* key, const int* count, std::size_t size);
  // Ends the line.
  void end();

 private:
  void key(const char* key);
  void json_string(std::string_view bytes);
  void escaped(std::string_view bytes);

  std::FILE* out_;
  InfoForm form_;
};

}  // namespace kel
