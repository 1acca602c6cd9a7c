// The cruncher on any text: where it takes a line, the listing of what it
// stored crunches to the very same bytes.
#include <algorithm>
#include <string_view>

#include "basic/cruncher.h"
#include "basic/lister.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  static basic::CrunchedLine first;
  static basic::CrunchedLine again;
  basic::ReasonText reason{};
  const basic::CrunchResult result = basic::crunch_line(typed, first);
  basic::describe(result, reason);
  if (result.refusal != basic::Refusal::none) return 0;

  basic::ListedLine text{};
  const basic::Listed listed = basic::list_line({first.number, first.bytes()}, text);
  const std::string_view listing(text.data(), listed.length);
  KEL_FUZZ_CHECK(basic::crunch_line(listing, again).refusal == basic::Refusal::none);
  KEL_FUZZ_CHECK(again.number == first.number);
  KEL_FUZZ_CHECK(again.bytes().size() == first.bytes().size());
  KEL_FUZZ_CHECK(std::equal(again.body.begin(), again.body.begin() + again.size,
                            first.body.begin()));
  return 0;
}
