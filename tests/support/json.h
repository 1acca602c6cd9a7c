// A small JSON reader for the tests' data files: arrays, objects, strings
// with their escapes, numbers, true, false and null. Text that is not JSON
// is refused with the offset where reading stopped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kel_test {

class Json {
 public:
  enum class Kind { null, boolean, number, string, array, object };
  struct Member;

  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;                           // an array's
  std::vector<Member> members;  // an object's, in the text's order

  // The member of that name; throws std::runtime_error where there is none
  // or where this is not an object, so that a data file missing a field
  // fails the test that reads it.
  const Json& at(std::string_view name) const;
  // The value as the kind asked for; throws where it is another kind.
  const std::string& as_string() const;
  int as_int() const;
  std::vector<std::string> as_strings() const;
};

struct Json::Member {
  std::string name;
  Json value;
};

// Reads one JSON value that fills `text` (white space around it aside);
// throws std::runtime_error naming the byte offset of the fault.
Json parse_json(std::string_view text);

}  // namespace kel_test
