// --help and --version of every tool beyond the first six.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;

struct ToolHelp {
  std::string tool;
  std::string usage;
  std::string options;  // one line per option, before --help and --version
};

const std::vector<ToolHelp> tools = {
    {"kelhdir", "Usage:  kelhdir <hdimage>", ""},
    {"kelhdump", "Usage:  kelhdump [-p] <hdimage>",
     "  -p         the image is in plain sector order, not the disk's skewed one\n"},
    {"kelput",
     "USAGE: kelput [-a] [-f] [-n name] [-t type] [-g address] "
     "<nsdos-disk-image filename> <file>...",
     "  -a         put the files as text: lines end in CR LF, ^Z ends the text\n"
     "  -f         replace a file of the same name\n"
     "  -n NAME    the name on the disk, for one file\n"
     "  -t TYPE    the file type, 0 to 127\n"
     "  -g ADDR    the go address, in hex\n"},
    {"kelerase", "USAGE: kelerase <nsdos-disk-image filename> <name>...", ""},
    {"kelcheck", "usage: kelcheck [-F | -H] IMAGE",
     "  -F         check the image as a floppy image\n"
     "  -H         check the image as a hard-disk image\n"},
    {"kelcat", "usage: kelcat [-a] IMAGE NAME...",
     "  -a         as text: up to the ^Z, lines ending in LF\n"},
    {"kelinfo", "usage: kelinfo [-j] IMAGE...",
     "  -j         one JSON object per image and line\n"},
    {"kellist", "usage: kellist FILE | kellist IMAGE NAME", ""},
    {"kelsave", "usage: kelsave TEXT OUT", ""},
    {"kelpack", "usage: kelpack [-n] IMAGE [OUT]",
     "  -n         print what would move, and write nothing\n"},
};

TEST(HelpVersion, EveryNewToolAnswersHelpAndVersionOnStandardOutput) {
  Workdir work;
  for (const ToolHelp& t : tools) {
    SCOPED_TRACE(t.tool);
    // Other words around it change nothing.
    auto result = work.run(t.tool, {"-x", "--help", "image"});
    EXPECT_EQ(result.out, t.usage + "\n" + t.options +
                              "  --help     show this help and exit\n"
                              "  --version  show the version and exit\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    result = work.run(t.tool, {"--version"});
    EXPECT_EQ(result.out, t.tool + " (kel) " KEL_VERSION "\n");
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
