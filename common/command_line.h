// The command line of every tool beyond the first six, read by one set of
// rules: options come first and end at the first operand or at "--"; --help
// and --version among them are answered at once; a wrong use is told on one
// line, "PROGRAM: WHAT IS WRONG", followed by the usage line, with status 1.
#pragma once

#include <cstdio>

namespace kel {

struct ToolHelp {
  const char* program;  // "kelput"
  const char* usage;    // "usage: kelput [-f] ... IMAGE FILE...", without a newline
  const char* options;  // one line per option, each ending in a newline; may be ""
  // Where standard output carries data (a file, a listing, a program), a
  // wrong use and its usage go to standard error instead, so that the data
  // stay clean.
  bool data_on_stdout = false;
};

// Where the tool's messages go: standard error for a tool whose standard
// output carries data, standard output for the others.
std::FILE* message_stream(const ToolHelp& help);

// Tells a wrong use, "PROGRAM: " and the formatted text on one line, then
// the usage line, and quits with status 1.
[[noreturn]] void wrong_use(const ToolHelp& help, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The next option letter of `letters` (getopt's form: a letter followed by
// ':' takes a value, left in optarg), or -1 where the options end: at the
// first operand, after "--", or at the end of the words; optind is then the
// first operand. --help prints the usage and the options, --version prints
// "PROGRAM (kel) VERSION", both on standard output with status 0. An unknown
// option and an option without its value are wrong uses.
int next_option(int argc, char* const argv[], const ToolHelp& help, const char* letters);

// The operands a tool takes, named as its usage line names them: at least
// `least`, at most `most` (0: any number), the first called `first` and the
// others `rest`.
struct Operands {
  const char* first;
  const char* rest;
  int least;
  int most;
};

// Checks the count of the operands from optind on against `operands`; a
// missing one is told as "no IMAGE given", one too many as "unexpected
// operand "WORD"". Returns the count.
int take_operands(int argc, char* const argv[], const ToolHelp& help, const Operands& operands);

}  // namespace kel
