// Items of BASIC data files, each showing one rule: the item as a user
// types it in CSV, the interpreter's digits, the bytes WRITE # lays out for
// it (hex, no end mark), and the record kellist -d lists for it in CSV and
// in JSON Lines (the typed text, and the CSV text in brackets, where a row
// leaves them out), and what kelsave -d warns of. A row without bytes is one
// the interpreter refuses, its `csv` the reason kelsave -d gives.
#pragma once

#include <string>
#include <vector>

namespace kel_test {

enum class Warned {
  no,
  rounded,       // more digits than the interpreter keeps
  kept_as_zero,  // below 1E-64: a zero that keeps its digits
};

struct DataRow {
  std::string typed;
  unsigned digits = 8;
  std::string stored;
  std::string csv{};
  std::string json{};
  Warned warned = Warned::no;
};
std::vector<DataRow> data_rows();

// The rows the interpreter takes, of one precision.
std::vector<DataRow> data_rows_of(unsigned digits);

}  // namespace kel_test
