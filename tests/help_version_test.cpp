// --help and --version of every tool beyond the first six.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;

// Each tool and the letters of its options: --help gives its usage line,
// then a line for each of them, then the two lines of --help and --version.
const std::vector<std::pair<std::string, std::string>> tools = {
    {"kelhdir", ""},   {"kelhdump", "p"}, {"kelput", "afntg"}, {"kelerase", ""},
    {"kelcheck", "FH"}, {"kelcat", "a"},   {"kelinfo", "j"},    {"kellist", "dpjrs"},
    {"kelsave", "dpjsl"},   {"kelpack", "n"},
};

TEST(HelpVersion, EveryNewToolAnswersHelpAndVersionOnStandardOutput) {
  Workdir work;
  for (const auto& [tool, letters] : tools) {
    SCOPED_TRACE(tool);
    // Other words around it change nothing.
    auto result = work.run(tool, {"-x", "--help", "image"});
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find(tool), std::string::npos) << line;
    EXPECT_TRUE(line.rfind("usage: ", 0) == 0 || line.rfind("USAGE: ", 0) == 0 ||
                line.rfind("Usage:  ", 0) == 0)
        << line;
    for (const char letter : letters) {
      std::getline(lines, line);
      EXPECT_EQ(line.substr(0, 5), std::string("  -") + letter + " ") << line;
      EXPECT_GT(line.size(), 13u) << line;
    }
    std::string rest((std::istreambuf_iterator<char>(lines)), {});
    EXPECT_EQ(rest, "  --help     show this help and exit\n"
                    "  --version  show the version and exit\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    result = work.run(tool, {"--version"});
    EXPECT_EQ(result.out, tool + " (kel) " KEL_VERSION "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  // The first six take such a word for an image path, as before.
  EXPECT_EQ(work.run("keldir", {"--help"}).out, "Can't open --help.\n");
  EXPECT_EQ(work.run("keldump", {"--version"}).out, "Can't open --version.\n");
  EXPECT_EQ(work.run("kelfetch", {"--help", "NAME"}).out, "Can't open \"--help\".\n\n");
  EXPECT_TRUE(work.names().empty());
}

}  // namespace
