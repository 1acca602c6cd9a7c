// kelsave -d's reader on any text, in either form: the first byte picks the
// precision, the form, CSV's separator and, with the second, a slot size.
// The data stay within the largest file; a sequential file saved lists back
// without damage (raw items aside) and that listing saves to the very same
// bytes.
#include <cstdlib>
#include <string>

#include "basic/data_text.h"
#include "fuzz/fuzz_support.h"

namespace {

std::string saved_bytes(basic::DataBuilder& builder) {
  const auto file = builder.file(0);
  return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(builder.at())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  basic::DataSaving how;
  how.digits = 8 + 2 * (data[0] & 0x03);
  how.form = (data[0] & 0x04) != 0 ? basic::TextForm::json : basic::TextForm::csv;
  constexpr char separators[] = {0, ',', ';', '\t'};
  how.separator = separators[(data[0] >> 3) & 0x03];
  if ((data[0] & 0x20) != 0) how.slot_size = 1 + data[1];

  static basic::DataBuilder builder;
  static basic::DataSaver saver;
  builder = basic::DataBuilder();
  std::FILE* in = kel_fuzz::open_input(data + 2, size - 2);
  basic::SaveRefusal refusal;
  const basic::SaveEnd end =
      saver.save(in, how, builder, "kelsave", "T", kel_fuzz::discard(), refusal);
  std::fclose(in);
  KEL_FUZZ_CHECK(end != basic::SaveEnd::read_error);
  KEL_FUZZ_CHECK(builder.at() <= basic::largest_data_file);
  if (end != basic::SaveEnd::saved || how.slot_size > 0) return 0;

  const std::string first = saved_bytes(builder);
  const auto file = builder.file(0);
  char* text = nullptr;
  std::size_t text_size = 0;
  std::FILE* out = open_memstream(&text, &text_size);
  if (out == nullptr) std::abort();
  const int listed = basic::list_data(file, {how.digits, how.form, 1, 0, nullptr}, "kellist", "F",
                                      out, kel_fuzz::discard());
  std::fclose(out);
  if (listed == 0) {
    builder = basic::DataBuilder();
    in = kel_fuzz::open_input(reinterpret_cast<const std::uint8_t*>(text), text_size);
    const basic::SaveEnd again = saver.save(in, {how.digits, how.form, 0, 0}, builder, "kelsave",
                                            "T", kel_fuzz::discard(), refusal);
    std::fclose(in);
    KEL_FUZZ_CHECK(again == basic::SaveEnd::saved);
    KEL_FUZZ_CHECK(saved_bytes(builder) == first);
  }
  std::free(text);
  return 0;
}
