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

[[noreturn]] void usage() {
  std::puts(help.usage);
  kel::quit(1);
}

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
  kel::answer_help_and_version(argc, argv, help);
  kel::InfoForm form = kel::InfoForm::text;
  for (int option; (option = getopt(argc, argv, "j")) != -1;) {
    if (option != 'j') usage();  // getopt has named the letter on stderr
    form = kel::InfoForm::json;
  }
  if (optind == argc) usage();

  int status = 0;
  for (int k = optind; k < argc; ++k)
    if (!describe(argv[k], form)) status = 2;
  return kel::finish(status);
}
