#include "common/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/standard_streams.h"

#ifndef KEL_VERSION
#error "KEL_VERSION is set by the build"
#endif

namespace kel {

void answer_help_and_version(int argc, char* const argv[], const ToolHelp& help) {
  for (int k = 1; k < argc; ++k) {
    const char* word = argv[k];
    if (std::strcmp(word, "--") == 0) return;
    if (std::strcmp(word, "--help") == 0) {
      std::printf("%s\n%s", help.usage, help.options);
      std::printf("  --help     show this help and exit\n"
                  "  --version  show the version and exit\n");
      quit(0);
    }
    if (std::strcmp(word, "--version") == 0) {
      std::printf("%s (kel) %s\n", help.program, KEL_VERSION);
      quit(0);
    }
  }
}

}  // namespace kel
