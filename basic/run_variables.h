// A run's variables and the machine's memory they take: numbers, strings
// and arrays by name slot (see run_code.h), each made on first use or by
// DIM, and the free memory that FREE reports and that DIM, strings and the
// control stack use up, so that a program meets MEMORY FULL where the
// machine's would. Every pool is sized once, at the start of the run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "basic/decimal.h"
#include "basic/run_code.h"

namespace basic::run {

// What an operation on the variables can fail with, besides nothing.
enum class Fault { none, dimension, out_of_bounds, memory_full, syntax };

inline constexpr std::size_t most_dimensions = 10;
inline constexpr unsigned default_string_length = 10;
inline constexpr unsigned default_array_bound = 10;
// The most one DIM may ask for: the machine addresses 64K.
inline constexpr std::size_t largest_block = 65'535;

struct StringVar {
  std::uint32_t offset = 0;
  std::uint32_t capacity = 0;  // the most it may hold: 10, or what DIM gave
  std::uint32_t length = 0;    // what LEN tells
  bool made = false;
};

class Variables {
 public:
  // `memory`: the bytes free when the run starts; `digits` the precision,
  // which sets the bytes of a number.
  Variables(std::size_t memory, unsigned digits);

  std::size_t free() const { return free_; }
  // False, and nothing taken, where fewer bytes are free.
  bool take(std::size_t bytes);
  void give_back(std::size_t bytes) { free_ += bytes; }

  Number& scalar(unsigned slot) { return scalars_[slot]; }

  // The string, made on its first use: ten blanks. Fails only for memory.
  Fault string(unsigned slot, StringVar*& out);
  char* text(const StringVar& var) { return strings_.data() + var.offset; }
  // DIM A$(n): n blanks; a string made already is DIMENSION ERROR.
  Fault dimension_string(unsigned slot, long long length);

  // DIM A(n, ...), all zeros; an array made already is DIMENSION ERROR.
  Fault dimension_array(unsigned slot, std::span<const long long> bounds);
  // The element at `index`; an array used before DIM is made with one
  // subscript of 0 to 10. The wrong count of subscripts is SYNTAX ERROR.
  Fault element(unsigned slot, std::span<const long long> index, Number*& out);

 private:
  struct ArrayVar {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;  // 0: not made yet
    std::uint8_t dimensions = 0;
    std::array<std::uint32_t, most_dimensions> bounds{};
  };

  Fault make_string(StringVar& var, std::uint32_t capacity);
  Fault make_array(ArrayVar& array, std::span<const long long> bounds);

  std::size_t free_;
  std::size_t number_size_;
  std::array<Number, name_slots> scalars_{};
  std::array<StringVar, name_slots> strings_of_{};
  std::array<ArrayVar, name_slots> arrays_{};
  std::vector<Number> numbers_;
  std::size_t numbers_used_ = 0;
  std::vector<char> strings_;
  std::size_t strings_used_ = 0;
};

}  // namespace basic::run
