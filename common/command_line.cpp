#include "common/command_line.h"

#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/standard_streams.h"

#ifndef KEL_VERSION
#error "KEL_VERSION is set by the build"
#endif

namespace kel {

namespace {

[[noreturn]] void answer_help(const ToolHelp& help) {
  std::printf("%s\n%s", help.usage, help.options);
  std::printf("  --help     show this help and exit\n"
              "  --version  show the version and exit\n");
  quit(0);
}

[[noreturn]] void answer_version(const ToolHelp& help) {
  std::printf("%s (kel) %s\n", help.program, KEL_VERSION);
  quit(0);
}

// getopt's option string for `letters`: "+" so that the options end at the
// first operand whatever the environment says, ":" so that a missing value
// is told apart from an unknown letter and getopt itself prints nothing.
const char* option_string(const char* letters) {
  static std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "+:%s", letters);
  return text.data();
}

bool starts_long_option(const char* word) {
  return word[0] == '-' && word[1] == '-' && word[2] != '\0';
}

}  // namespace

std::FILE* message_stream(const ToolHelp& help) {
  return help.data_on_stdout ? stderr : stdout;
}

void wrong_use(const ToolHelp& help, const char* format, ...) {
  std::FILE* out = message_stream(help);
  std::fflush(stdout);  // what was written so far comes first
  std::fprintf(out, "%s: ", help.program);
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fprintf(out, "\n%s\n", help.usage);
  quit(1);
}

int next_option(int argc, char* const argv[], const ToolHelp& help, const char* letters) {
  // Between two calls optind stands on the next word unless getopt is inside
  // a word of several letters, which can't start with "--".
  if (optind < argc && starts_long_option(argv[optind])) {
    const char* word = argv[optind];
    if (std::strcmp(word, "--help") == 0) answer_help(help);
    if (std::strcmp(word, "--version") == 0) answer_version(help);
    wrong_use(help, "unknown option %s", word);
  }
  const int option = getopt(argc, argv, option_string(letters));
  if (option == '?') wrong_use(help, "unknown option -%c", optopt);
  if (option == ':') wrong_use(help, "option -%c needs a value", optopt);
  return option;
}

int take_operands(int argc, char* const argv[], const ToolHelp& help, const Operands& operands) {
  const int count = argc - optind;
  if (count < operands.least) wrong_use(help, "no %s given", count == 0 ? operands.first : operands.rest);
  if (operands.most > 0 && count > operands.most)
    wrong_use(help, "unexpected operand \"%s\"", argv[optind + operands.most]);
  return count;
}

}  // namespace kel
