// kelinfo's reading of an image of any length and content, in both forms:
// the family the first bytes choose, then its description, which is always
// one line of plain ASCII, and in JSON an object of one of the four kinds.
#include <cstring>
#include <string_view>

#include "check/image_info.h"
#include "common/info_line.h"
#include "fuzz/fuzz_support.h"

namespace {

KEL_NO_COVERAGE void check_line(std::string_view line, kel::InfoForm form) {
  KEL_FUZZ_CHECK(!line.empty() && line.back() == '\n');
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    KEL_FUZZ_CHECK(line[i] >= 0x20 && line[i] < 0x7F);
  if (form == kel::InfoForm::text) return;
  bool known = false;
  for (const char* kind : {"nsdos", "foreign", "harddisk", "unknown"}) {
    const std::string_view start = std::string_view("{\"path\":\"x\",\"kind\":\"");
    known = known || (line.substr(0, start.size()) == start &&
                      line.substr(start.size(), std::strlen(kind)) == kind);
  }
  KEL_FUZZ_CHECK(known);
  KEL_FUZZ_CHECK(line.substr(line.size() - 2) == "}\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const kel::InfoForm form : {kel::InfoForm::text, kel::InfoForm::json}) {
    std::FILE* image = kel_fuzz::open_input(data, size);
    char* text = nullptr;
    std::size_t text_size = 0;
    std::FILE* out = open_memstream(&text, &text_size);
    if (out == nullptr) std::abort();
    {
      kel::InfoLine line(out, form, "x");
      kel::describe_image(image, static_cast<long>(size), line);
      line.end();
    }
    std::fclose(out);
    check_line(std::string_view(text, text_size), form);
    std::free(text);
    std::fclose(image);
  }
  return 0;
}
