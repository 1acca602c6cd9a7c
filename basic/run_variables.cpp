/*
 * Holds a run's variables in pools sized once, in the constructor, and charges each made string
 * and array to one count of free bytes through take, so a DIM or first use that asks too much
 * fails with MEMORY FULL before any pool moves. Strings are cut in order from one char pool and
 * arrays from one pool of numbers. strings_used_ and numbers_used_ only grow, and a variable keeps
 * just its offset and size.
 */
#include "basic/run_variables.h"

#include <algorithm>
#include <cstring>

#include "basic/data_file.h"

namespace basic::run {
namespace {

// What the machine keeps beside a string's characters and an array's
// numbers: DIM A(100) takes 519 bytes, 101 numbers of 5 and 14 more.
constexpr std::size_t string_overhead = 4;
std::size_t array_overhead(std::size_t dimensions) { return 12 + 2 * dimensions; }

}  // namespace

// A pool can't be asked for more than the memory allows, so each is sized
// for the memory all given to it.
Variables::Variables(std::size_t memory, unsigned digits)
    : free_(memory),
      number_size_(number_size(digits)),
      numbers_(memory / number_size(digits) + 1),
      strings_(memory + 1) {}

bool Variables::take(std::size_t bytes) {
  if (bytes > free_) return false;
  free_ -= bytes;
  return true;
}

Fault Variables::make_string(StringVar& var, std::uint32_t capacity) {
  if (!take(capacity + string_overhead)) return Fault::memory_full;
  var.offset = static_cast<std::uint32_t>(strings_used_);
  var.capacity = capacity;
  // A new string is all blanks, so LEN reports its whole capacity until something shorter is
  // stored.
  var.length = capacity;
  var.made = true;
  std::memset(strings_.data() + strings_used_, ' ', capacity);
  strings_used_ += capacity;
  return Fault::none;
}

Fault Variables::string(unsigned slot, StringVar*& out) {
  out = &strings_of_[slot];
  return out->made ? Fault::none : make_string(*out, default_string_length);
}

Fault Variables::dimension_string(unsigned slot, long long length) {
  StringVar& var = strings_of_[slot];
  if (var.made) return Fault::dimension;
  if (length < 0 || length > static_cast<long long>(largest_block)) return Fault::out_of_bounds;
  return make_string(var, static_cast<std::uint32_t>(length));
}

Fault Variables::make_array(ArrayVar& array, std::span<const long long> bounds) {
  // Every bound is checked before take, so a refused DIM leaves free memory and both pools as they
  // were.
  if (bounds.size() > most_dimensions) return Fault::memory_full;
  std::size_t count = 1;
  for (const long long bound : bounds) {
    if (bound < 0 || bound > static_cast<long long>(largest_block)) return Fault::out_of_bounds;
    count *= static_cast<std::size_t>(bound) + 1;
    // Tested after each factor, so count stays within 65,535 / number_size_ before the next
    // multiply by at most 65,536 and can't wrap.
    if (count * number_size_ > largest_block) return Fault::out_of_bounds;
  }
  if (!take(count * number_size_ + array_overhead(bounds.size()))) return Fault::memory_full;
  array.offset = static_cast<std::uint32_t>(numbers_used_);
  array.count = static_cast<std::uint32_t>(count);
  array.dimensions = static_cast<std::uint8_t>(bounds.size());
  for (std::size_t i = 0; i < bounds.size(); ++i)
    array.bounds[i] = static_cast<std::uint32_t>(bounds[i]);
  std::fill_n(numbers_.begin() + static_cast<std::ptrdiff_t>(numbers_used_), count,
              Arithmetic::zero());
  numbers_used_ += count;
  return Fault::none;
}

Fault Variables::dimension_array(unsigned slot, std::span<const long long> bounds) {
  ArrayVar& array = arrays_[slot];
  if (array.count != 0) return Fault::dimension;
  return make_array(array, bounds);
}

Fault Variables::element(unsigned slot, std::span<const long long> index, Number*& out) {
  ArrayVar& array = arrays_[slot];
  if (array.count == 0) {
    // Checked before the default array is made, so a wrong subscript count on a first use takes no
    // memory.
    if (index.size() != 1) return Fault::syntax;
    const std::array<long long, 1> bound{default_array_bound};
    if (const Fault fault = make_array(array, bound); fault != Fault::none) return fault;
  }
  if (index.size() != array.dimensions) return Fault::syntax;
  std::size_t at = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (index[i] < 0 || index[i] > static_cast<long long>(array.bounds[i]))
      return Fault::out_of_bounds;
    // Row-major order: for DIM A(2,3), with bounds 2 and 3, index (1,2) gives 1, then 1*4+2 = 6,
    // the seventh of 12 numbers.
    at = at * (std::size_t{array.bounds[i]} + 1) + static_cast<std::size_t>(index[i]);
  }
  out = &numbers_[array.offset + at];
  return Fault::none;
}

}  // namespace basic::run
