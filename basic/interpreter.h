// kelrun's interpreter: runs a decoded program with the interpreter's own
// arithmetic, output and error messages. The program (Code), the console
// and the interpreter's state (variables, control stack, DATA pointer)
// are separate parts, so that files and CHAIN can be added beside them.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "basic/decimal.h"
#include "basic/run_code.h"
#include "basic/run_console.h"

namespace basic::run {

// How a run ended.
enum class Ending {
  ended,        // END, STOP, or past the last line
  error,        // a BASIC error; its message is printed
  interrupted,  // SIGINT: STOP IN LINE n is printed
  input_ended,  // end of input at an INPUT or INCHAR$
  step_limit,   // more statements than the limit allowed
};

struct Outcome {
  Ending ending = Ending::ended;
  unsigned line = 0;  // where it ended, for the messages
};

// A statement or function the run would need the machine or files for.
struct Unsupported {
  unsigned line = 0;
  std::string_view keyword;
  bool needs_files = false;  // else it needs the machine itself
  bool channel = false;      // PRINT #, INPUT #, READ #, LINE #
};

// The first such statement of the program, if any: kelrun refuses the
// program before running any of it.
bool find_unsupported(const Code& code, Unsupported& found);

// The free memory of the machine before a program is loaded: a 56K Horizon
// with DOS and BASIC in memory.
inline constexpr std::size_t machine_memory = 34'816;

class Interpreter {
 public:
  Interpreter(const Code& code, const Arithmetic& arithmetic, Console& console);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs the program from its first line; `step_limit` 0 runs for ever.
  Outcome run(unsigned long long step_limit = 0);

 private:
  class Machine;
  std::unique_ptr<Machine> machine_;
};

}  // namespace basic::run
