// Host text of any bytes put in the disk's form and read back: on the disk
// every LF follows a CR and one ^Z ends the text; read back as text it is the
// host text with CR LF and lone CRs as LF. A ^Z in the host text is told.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "floppy/floppy_text.h"
#include "fuzz/fuzz_support.h"

namespace {

KEL_NO_COVERAGE std::string line_feeds_only(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string host(reinterpret_cast<const char*>(data), size);
  std::FILE* in = kel_fuzz::open_input(data, size);
  floppy::TextToDisk to_disk(in);
  std::string disk;
  floppy::Block tmpbuff{};
  for (std::size_t got; (got = to_disk.read(tmpbuff.data(), tmpbuff.size())) > 0;)
    disk.append(reinterpret_cast<const char*>(tmpbuff.data()), got);
  std::fclose(in);

  const bool marked = host.find('\x1A') != std::string::npos;
  KEL_FUZZ_CHECK(to_disk.met_end_mark() == marked);
  KEL_FUZZ_CHECK(!disk.empty() && disk.back() == '\x1A');
  for (std::size_t i = 0; i < disk.size(); ++i)
    KEL_FUZZ_CHECK(disk[i] != '\n' || (i > 0 && disk[i - 1] == '\r'));
  if (marked) return 0;

  char* back = nullptr;
  std::size_t back_size = 0;
  std::FILE* out = open_memstream(&back, &back_size);
  if (out == nullptr) std::abort();
  floppy::TextFromDisk from_disk(out);
  // Zero padding after the mark, as the last block of a file holds it.
  disk.append(100, '\0');
  from_disk.put(reinterpret_cast<const unsigned char*>(disk.data()), disk.size());
  std::fclose(out);
  KEL_FUZZ_CHECK(std::string(back, back_size) == line_feeds_only(host));
  std::free(back);
  return 0;
}
