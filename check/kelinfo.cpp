// kelinfo: tell for each North Star disk image what it is, one line each,
// as text or as JSON Lines.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "check/image_info.h"
#include "common/command_line.h"
#include "common/hostfile.h"
#include "common/info_line.h"
#include "common/standard_streams.h"

namespace {

const kel::ToolHelp help{"kelinfo", "usage: kelinfo [-j] IMAGE...",
                         "  -j         one JSON object per image and line\n"};

// False, with the line telling why, when the image can't be opened.
bool describe(const char* path, kel::InfoForm form) {
  kel::InfoLine line(stdout, form, path);
  errno = 0;
  std::FILE* image = kel::open_image(path, "rb");
  if (image == nullptr) {
    line.failure(kel::reason_of(errno));
    line.end();
    return false;
  }
  kel::describe_image(image, kel::stream_length(image), line);
  line.end();
  std::fclose(image);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  kel::open_standard_streams("kelinfo");
  kel::InfoForm form = kel::InfoForm::text;
  while (kel::next_option(argc, argv, help, "j") != -1) form = kel::InfoForm::json;
  kel::take_operands(argc, argv, help, {"IMAGE", "IMAGE", 1, 0});

  int status = 0;
  for (int k = optind; k < argc; ++k)
    if (!describe(argv[k], form)) status = 2;
  return kel::finish(status);
}
