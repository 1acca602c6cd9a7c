// Typed BASIC lines, each showing one rule of crunching or listing: what is
// typed, the record the interpreter stores (hex, length byte to CR) and what
// LIST prints for it. The module test checks each row; the end-to-end tests
// make whole programs of them.
#pragma once

#include <string>
#include <vector>

namespace kel_test {

struct BasicRow {
  std::string typed;
  std::string stored;
  std::string listed;
};

std::vector<BasicRow> basic_rows();

}  // namespace kel_test
