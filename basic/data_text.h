// A BASIC data file as text, one record a line, and such text back into the
// file's bytes. CSV: strings always in double quotes ("" for a quote, {XX}
// for a byte outside 0x20-0x7E and for '{'), numbers never, raw items as
// '#' and their bytes in hex. JSON Lines: an array a record, strings with
// each byte as the code point of the same value, raw items as
// {"raw":"HEX"}. In a file of slots, each record starts with its slot
// number.
// CSV is read as spreadsheets write it too: an unquoted field that is no
// number a string, empty fields inside a record empty strings and at its
// end no items, ';' or TAB as the separator, line breaks inside quotes.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdio>
#include <span>

#include "basic/data_file.h"

namespace basic {

enum class TextForm { csv, json };

struct DataListing {
  unsigned digits = default_digits;
  TextForm form = TextForm::csv;
  std::size_t per_record = 1;  // items a line, for a sequential file
  std::size_t slot_size = 0;   // 0: a sequential file
  // Where the image ends inside the file: told as "PROGRAM: NOTE" instead of
  // the damage that running out of data would be.
  const char* cut_note = nullptr;
};

// Lists `data` on `out`: a sequential file from byte 0 to the first end
// mark, a file of slots slot by slot, leaving out the slots never written
// (one repeated byte other than the end mark). Warnings, notes and damage go
// to `err` as "PROGRAM: SOURCE: ...". Returns 1 where the data are damaged,
// cut short, or where items follow a sequential file's end mark, which a
// text of its records would lose; 0 otherwise.
int list_data(std::span<const unsigned char> data, const DataListing& how, const char* program,
              const char* source, std::FILE* out, std::FILE* err);

struct DataSaving {
  unsigned digits = default_digits;
  TextForm form = TextForm::csv;
  std::size_t slot_size = 0;
  // CSV's separator: ',', ';' or TAB; 0 for ';' or TAB where the first line
  // holds no ',' outside quotes and one of them does, ',' otherwise.
  char separator = 0;
};

// The first reason the text can't be saved, and the line it is on.
struct SaveRefusal {
  long line = 0;
  std::array<char, 256> reason{};
};

enum class SaveEnd { saved, refused, read_error };

// Reads the text from `in` and puts its items into `out`, as WRITE # would;
// a warning (a number rounded, a raw item that starts no item) goes to
// `err` as "PROGRAM: SOURCE:LINE: ...".
class DataSaver {
 public:
  SaveEnd save(std::FILE* in, const DataSaving& how, DataBuilder& out, const char* program,
               const char* source, std::FILE* err, SaveRefusal& refusal);

 private:
  std::bitset<largest_data_file> slots_taken_;
};

}  // namespace basic
