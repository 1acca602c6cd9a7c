// Any bytes taken as a data file, listed as kellist -d lists them and saved
// back as kelsave -d saves the listing: the items come back byte for byte,
// up to the end mark or, in a damaged file, up to the damage, and the end
// mark after them (a file never written, none). The first byte picks the
// precision and the text form.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/data_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned digits = 8 + 2 * (data[0] & 0x03);
  const auto form = (data[0] & 0x04) != 0 ? basic::TextForm::json : basic::TextForm::csv;
  const std::vector<unsigned char> bytes(data + 1, data + size);

  char* text = nullptr;
  std::size_t text_size = 0;
  std::FILE* out = open_memstream(&text, &text_size);
  if (out == nullptr) std::abort();
  basic::list_data(bytes, {digits, form, std::size_t{1} + (data[0] >> 4), 0}, "kellist", "F", out,
                   kel_fuzz::discard());
  std::fclose(out);

  static basic::DataBuilder builder;
  static basic::DataSaver saver;
  builder = basic::DataBuilder();
  std::FILE* in = kel_fuzz::open_input(reinterpret_cast<const std::uint8_t*>(text), text_size);
  basic::SaveRefusal refusal;
  const basic::SaveEnd end =
      saver.save(in, {digits, form, 0}, builder, "kelsave", "T", kel_fuzz::discard(), refusal);
  std::fclose(in);
  std::free(text);
  KEL_FUZZ_CHECK(end == basic::SaveEnd::saved);

  basic::ItemWalk walk(bytes, digits);
  for (basic::Item item; walk.next(item);) {
  }
  // A file never written, of one byte other than the end mark, holds no
  // items at all.
  const bool never_written =
      bytes.empty() || (bytes[0] != basic::end_mark &&
                        std::all_of(bytes.begin(), bytes.end(),
                                    [&](unsigned char b) { return b == bytes[0]; }));
  const std::size_t items = never_written ? 0 : walk.offset();
  std::string expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(items));
  expected += '\x01';
  const auto file = builder.file(0);
  KEL_FUZZ_CHECK(builder.at() == expected.size());
  KEL_FUZZ_CHECK(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(builder.at())) ==
                 expected);
  return 0;
}
