// FluxEngine's CSV report as the tools read it, on any bytes: the first byte
// picks the image the report is for, the rest is the report. A report is
// taken, or refused with a reason and the line it was found on; it marks only
// blocks the image holds, each for a status of the report, never the fill.
#include <cstring>

#include "floppy/unreadable.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr long lengths[] = {89'600, 179'200, 358'400, 200'000};
  const long length = lengths[data[0] % 4];
  std::FILE* report = kel_fuzz::open_input(data + 1, size - 1);
  floppy::BlockMarks marks;
  floppy::ReportError error;
  const bool taken = floppy::read_flux_report(report, length, marks, error);
  std::fclose(report);

  KEL_FUZZ_CHECK(error.line >= 1);
  const std::size_t reason = strnlen(error.reason, sizeof error.reason);
  KEL_FUZZ_CHECK(reason < sizeof error.reason);
  KEL_FUZZ_CHECK(taken == (reason == 0));
  const std::int64_t held = floppy::whole_blocks(length);
  for (std::int64_t block = 0; block < floppy::max_disk_blocks; ++block) {
    const floppy::BlockState state = marks.state(block);
    KEL_FUZZ_CHECK(state != floppy::BlockState::fill_text);
    KEL_FUZZ_CHECK(state == floppy::BlockState::readable || block < held);
  }
  return 0;
}
