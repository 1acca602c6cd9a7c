// The lister on any bytes: the walk stays within the data and ends where it
// says, and every listed line is printable text within its buffer.
#include <vector>

#include "basic/lister.h"
#include "basic/program.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that a read past its end is one
  // the address sanitizer sees.
  const std::vector<unsigned char> bytes(data, data + size);
  basic::RecordWalk walk(bytes);
  basic::Line line;
  basic::ListedLine text{};
  std::size_t walked = 0;
  while (walk.next(line)) {
    walked += line.body.size() + basic::shortest_record;
    KEL_FUZZ_CHECK(walked == walk.offset() && walked <= size);
    const basic::Listed listed = basic::list_line(line, text);
    KEL_FUZZ_CHECK(listed.length <= text.size());
    for (std::size_t i = 0; i < listed.length; ++i)
      KEL_FUZZ_CHECK(text[i] >= 0x20 && text[i] < 0x7F);
  }
  KEL_FUZZ_CHECK(walk.offset() <= size);
  KEL_FUZZ_CHECK((walk.end() == basic::WalkEnd::no_end_mark) == (walk.offset() == size));
  basic::DamageText damage{};
  basic::describe_damage(walk, damage);
  return 0;
}
