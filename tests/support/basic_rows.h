// Typed BASIC lines, each showing one rule of crunching or listing: what is
// typed, the record the interpreter stores (hex, length byte to CR) and what
// LIST prints for it (the typed text where a row leaves it out).
#pragma once

#include <string>
#include <vector>

namespace kel_test {

struct BasicRow {
  std::string typed, stored, listed{};
};
std::vector<BasicRow> basic_rows();

// The bytes that hex such as "0A 0D" stands for.
std::string bytes_of(const std::string& hex);

}  // namespace kel_test
