// The data lister on any bytes: the first byte picks the precision, the text
// form and, with the second, a slot size. The walk stays within the data and
// ends where it says; the listing is printable ASCII lines only.
#include <cstdlib>
#include <vector>

#include "basic/data_text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  basic::DataListing how;
  how.digits = 8 + 2 * (data[0] & 0x03);
  how.form = (data[0] & 0x04) != 0 ? basic::TextForm::json : basic::TextForm::csv;
  how.per_record = 1 + (data[0] >> 4);
  if ((data[0] & 0x08) != 0) how.slot_size = 1 + data[1];
  // A copy of exactly the data's size, so that a read past its end is one
  // the address sanitizer sees.
  const std::vector<unsigned char> bytes(data + 2, data + size);

  basic::ItemWalk walk(bytes, how.digits);
  basic::Item item;
  std::size_t walked = 0;
  while (walk.next(item)) {
    walked += item.bytes.size();
    KEL_FUZZ_CHECK(walked == walk.offset() && walked <= bytes.size());
    KEL_FUZZ_CHECK(item.kind != basic::ItemKind::number ||
                   item.bytes.size() == basic::number_size(how.digits));
  }
  KEL_FUZZ_CHECK(walk.offset() <= bytes.size());
  KEL_FUZZ_CHECK((walk.end() == basic::DataEnd::no_end_mark) == (walk.offset() == bytes.size()));

  char* text = nullptr;
  std::size_t text_size = 0;
  std::FILE* out = open_memstream(&text, &text_size);
  if (out == nullptr) std::abort();
  basic::list_data(bytes, how, "kellist", "F", out, kel_fuzz::discard());
  std::fclose(out);
  for (std::size_t i = 0; i < text_size; ++i)
    KEL_FUZZ_CHECK(text[i] == '\n' || (text[i] >= 0x20 && text[i] < 0x7F));
  std::free(text);
  return 0;
}
