// Lines of a tool's output, picked out for the checks that read reports.
#pragma once

#include <string>

namespace kel_test {

inline bool has_line(const std::string& out, const std::string& line) {
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The report's finding lines, in order.
inline std::string findings_of(const std::string& out) {
  std::string found;
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    const std::string line = out.substr(at, end - at + 1);
    if (line.rfind("error: ", 0) == 0 || line.rfind("note: ", 0) == 0) found += line;
  }
  return found;
}

}  // namespace kel_test
