// The interpreter on any program: whatever the bytes, the run ends (a step
// limit stands for the user's Ctrl-C) with one of its endings and never
// crashes. The first byte chooses the digits; the rest is a saved program,
// run only if it walks to its end mark, as kelrun runs it.
#include <vector>

#include "basic/interpreter.h"
#include "basic/program.h"
#include "basic/run_code.h"
#include "basic/run_console.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned digits = 8 + 2 * (data[0] & 3);
  const std::vector<unsigned char> bytes(data + 1, data + size);
  basic::RecordWalk walk(bytes);
  basic::Line line;
  while (walk.next(line)) {
  }
  if (walk.end() != basic::WalkEnd::end_mark) return 0;

  static basic::run::Code code;
  const basic::Arithmetic arithmetic(digits);
  code.decode(bytes, arithmetic);
  basic::run::Unsupported unsupported;
  basic::run::find_unsupported(code, unsupported);

  // Replies for INPUT, then the end of the input.
  static const char replies[] = "1\nA\n2,3\n\n-4.5E2\nHELLO, WORLD\n";
  std::FILE* in =
      kel_fuzz::open_input(reinterpret_cast<const std::uint8_t*>(replies), sizeof replies - 1);
  basic::run::Console console(kel_fuzz::discard(), in, true);
  basic::run::Interpreter interpreter(code, arithmetic, console);
  const basic::run::Outcome outcome = interpreter.run(5'000);
  KEL_FUZZ_CHECK(outcome.ending == basic::run::Ending::ended ||
                 outcome.ending == basic::run::Ending::error ||
                 outcome.ending == basic::run::Ending::input_ended ||
                 outcome.ending == basic::run::Ending::step_limit);
  std::fclose(in);
  return 0;
}
