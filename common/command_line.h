// What every tool beyond the first six answers before it reads its own
// options: --help prints the usage and one line per option on standard
// output, --version prints "NAME (kel) VERSION"; both end the run with
// status 0.
#pragma once

namespace kel {

struct ToolHelp {
  const char* program;  // "kelput"
  const char* usage;    // "usage: kelput [-f] ... IMAGE FILE...", without a newline
  const char* options;  // one line per option, each ending in a newline; may be ""
};

// Looks for --help or --version among the words before a "--" and, where one
// stands, answers it and quits with status 0. Any other word is left for the
// tool's own parsing.
void answer_help_and_version(int argc, char* const argv[], const ToolHelp& help);

}  // namespace kel
