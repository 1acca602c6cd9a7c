// The decimal arithmetic's speed on the interpreter's hot path: add,
// subtract, multiply, divide and compare of 8-digit values, each timed over
// a table of operands that mixes exponents and signs, in nanoseconds per
// operation of processor time (the machine may be shared).
//   build/bench/decimal_bench [digits]
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "basic/decimal.h"

namespace {

using basic::Arithmetic;
using basic::Number;

// Adjacent pairs of the table are timed, 1023 per round, so one run does 1023 × 20,000 =
// 20,460,000 operations of each kind.
constexpr int operands = 1024;
constexpr int rounds = 20'000;

// This thread's CPU time, so time spent waiting on other work on a shared machine isn't counted.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<Number> operand_table(const Arithmetic& arithmetic) {
  std::vector<Number> table;
  const char* texts[] = {"1", "2.5", "-3", "1234.5678", ".001", "-7E5", "99999999", "3.1415927"};
  // The eight texts repeat in order down the table, so the pair at k matches the pair at k+8 and
  // mixes signs and exponents; the count of characters parsed is not looked at.
  for (int k = 0; k < operands; ++k) {
    Number value;
    std::size_t used = 0;
    arithmetic.parse(texts[k % 8], used, value);
    table.push_back(value);
  }
  return table;
}

template <typename Operation>
void time_operation(const char* name, const std::vector<Number>& table, Operation operation) {
  const double start = cpu_seconds();
  // Summed and printed so that every result is used and each call has to run.
  long long checksum = 0;
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k + 1 < operands; ++k) checksum += operation(table[k], table[k + 1]);
  const double ns =
      (cpu_seconds() - start) * 1e9 / (static_cast<double>(rounds) * (operands - 1));
  std::printf("%-9s %6.2f ns  (checksum %lld)\n", name, ns, checksum);
}

}  // namespace

int main(int argc, char** argv) {
  // The precision is the first argument, or 8 without one.
  const Arithmetic arithmetic(argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 8);
  const std::vector<Number> table = operand_table(arithmetic);
  std::printf("%u digits\n", arithmetic.digits());
  // Folds an operation's error code and the low three bits of its result into the checksum.
  auto result = [](basic::NumberError error, const Number& out) {
    return static_cast<long long>(error) + static_cast<long long>(out.coefficient & 7);
  };
  // Only an XOR of the coefficients: the cost of the loop and the call alone, to set the other
  // timings against.
  time_operation("baseline", table, [&](const Number& a, const Number& b) {
    return static_cast<long long>(a.coefficient ^ b.coefficient);
  });
  time_operation("add", table, [&](const Number& a, const Number& b) {
    Number out;
    return result(arithmetic.add(a, b, out), out);
  });
  time_operation("subtract", table, [&](const Number& a, const Number& b) {
    Number out;
    return result(arithmetic.subtract(a, b, out), out);
  });
  time_operation("multiply", table, [&](const Number& a, const Number& b) {
    Number out;
    return result(arithmetic.multiply(a, b, out), out);
  });
  time_operation("divide", table, [&](const Number& a, const Number& b) {
    Number out;
    return result(arithmetic.divide(a, b, out), out);
  });
  time_operation("compare", table, [&](const Number& a, const Number& b) {
    return static_cast<long long>(arithmetic.compare(a, b));
  });
  return 0;
}
