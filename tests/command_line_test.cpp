// The command line of every tool beyond the first six: one usage form, one
// status for an image that can't be opened, options first and ended by the
// first operand or "--", a wrong use told on a line of its own before the
// usage, and --help and --version.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/harddisk_builder.h"
#include "tests/support/workdir.h"

namespace {

using kel_test::Workdir;
using Args = std::vector<std::string>;

struct Tool {
  std::string name;
  std::string usage;
  bool data_on_stdout;  // then every message goes to standard error
  std::string option_letters;
  Args missing;         // a run whose image or input file is not there
  std::string missing_message;
};

const std::string no_such = ": No such file or directory\n";

const std::vector<Tool> tools = {
    {"kelput", "usage: kelput [-a] [-f] [-n NAME] [-t TYPE] [-g ADDRESS] IMAGE FILE...", false,
     "afntg", {"missing.img", "F_2"}, "kelput: can't open missing.img" + no_such},
    {"kelerase", "usage: kelerase IMAGE NAME...", false, "", {"missing.img", "F"},
     "kelerase: can't open missing.img" + no_such},
    {"kelcat", "usage: kelcat [-a] [-b REPORT] IMAGE NAME...", true, "ab", {"missing.img", "F"},
     "kelcat: can't open missing.img" + no_such},
    {"kelpack", "usage: kelpack [-n] IMAGE [OUT]", false, "n", {"missing.img"},
     "kelpack: can't open missing.img" + no_such},
    {"kellist",
     "usage: kellist [-d] [-p D] [-j] [-r N | -s BYTES] [-b REPORT] FILE | IMAGE NAME", true,
     "dpjrsb", {"missing.img", "P"},
     "kellist: can't open missing.img" + no_such},
    {"kelsave", "usage: kelsave [-d] [-p D] [-j | -F SEP] [-s BYTES] [-l LENGTH] TEXT OUT", true,
     "dpjFsl", {"missing.bas", "P_2"},
     "kelsave: can't open missing.bas" + no_such},
    {"kelhdir", "usage: kelhdir IMAGE", false, "", {"missing.img"},
     "kelhdir: can't open missing.img" + no_such},
    {"kelhdump", "usage: kelhdump [-p] IMAGE", false, "p", {"-p", "missing.img"},
     "kelhdump: can't open missing.img" + no_such},
    // After "--" even --version is an operand.
    {"kelcheck", "usage: kelcheck [-F | -H] [-b REPORT] IMAGE", false, "FHb",
     {"--", "--version"}, "kelcheck: can't open --version" + no_such},
    // A report that can't be opened is as much a missing input as an image.
    {"kelmerge", "usage: kelmerge [-b IMAGE=REPORT]... OUT IMAGE IMAGE...", false, "b",
     {"-b", "d.img=missing.csv", "out.img", "d.img", "-d.img"},
     "kelmerge: can't open missing.csv" + no_such},
    // Each image gets its line, a data line of its own form.
    {"kelinfo", "usage: kelinfo [-j] IMAGE...", false, "j", {"missing.img"},
     "missing.img: can't open" + no_such},
};

const Tool& tool(const std::string& name) {
  for (const Tool& t : tools)
    if (t.name == name) return t;
  throw std::invalid_argument(name);
}

// Floppy images d.img and -d.img holding the BASIC program -DOS (10 X), a
// hard-disk image -h.img without files, the listing p.bas and -p.bas, and
// the program itself as -P_2; every name that starts with '-' stands where an
// option could.
void lay_out(Workdir& work) {
  work.write("p.bas", "10 X\n");
  work.write("-p.bas", "10 X\n");
  ASSERT_EQ(work.run("kelsave", {"p.bas", "-P_2"}).status, 0);
  const std::string program = work.read("-P_2");
  kel_test::FloppyImage floppy(kel_test::single_density_length);
  floppy.entry(0, "-DOS", 4, 1, 0x02).block(4, program + std::string(256 - program.size(), '\0'));
  work.write("d.img", floppy.bytes);
  work.write("-d.img", floppy.bytes);
  work.write("-h.img", kel_test::HdImage(20).at(0, std::string("\x00\xFF", 2)).bytes);
  work.write("-NEW_3", "new");
}

TEST(CommandLine, AnImageOrInputThatCantBeOpenedEndsWithStatus2) {
  Workdir work;
  lay_out(work);
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    const auto result = work.run(t.name, t.missing);
    EXPECT_EQ(t.data_on_stdout ? result.err : result.out, t.missing_message);
    EXPECT_EQ(t.data_on_stdout ? result.out : result.err, "");
    EXPECT_EQ(result.status, 2);
  }
}

// A name that starts with '-' is an operand after "--", and after the first
// operand, where the options have ended.
TEST(CommandLine, NamesStartingWithADashAreOperandsAfterTheOptions) {
  const struct {
    std::string tool;
    Args args;
    std::string shown;  // what the run shows of the name it got
  } rows[] = {
      {"kelput", {"--", "-d.img", "-NEW_3"}, "Put -NEW_3 as -NEW, type 3, 1 block from block 5.\n"},
      {"kelput", {"d.img", "-NEW_3"}, "Put -NEW_3 as -NEW, type 3, 1 block from block 5.\n"},
      {"kelerase", {"--", "-d.img", "-DOS"}, "Erased -DOS.\n"},
      {"kelerase", {"d.img", "-DOS"}, "Erased -DOS.\n"},
      {"kelcat", {"--", "-d.img", "-DOS"}, " X\r"},
      {"kelcat", {"-a", "d.img", "-DOS"}, " X\n"},
      {"kelpack", {"-n", "--", "-d.img"}, "Nothing to move; 345 blocks free from block 5.\n"},
      {"kelpack", {"d.img", "-out.img"}, "Nothing to move; 345 blocks free from block 5.\n"},
      {"kellist", {"--", "-P_2"}, "10 X\n"},
      {"kellist", {"d.img", "-DOS"}, "10 X\n"},
      {"kelsave", {"--", "-p.bas", "OUT_2"}, ""},
      {"kelsave", {"p.bas", "-OUT_2"}, ""},
      {"kelhdir", {"--", "-h.img"}, "\nNorth Star hard-disk image \"-h.img\" files:\n"},
      {"kelhdump", {"-p", "--", "-h.img"}, "\nFiles copied whole: 0 of 0\n"},
      {"kelcheck", {"-H", "--", "-h.img"}, "image: \"-h.img\"\n"},
      {"kelinfo", {"--", "-d.img"}, "-d.img: nsdos "},
      {"kelinfo", {"-j", "d.img", "-h.img"}, "{\"path\":\"-h.img\""},
      {"kelmerge", {"--", "-out.img", "-d.img", "d.img"},
       "-out.img: 350 blocks, 350 readable, 0 still unreadable, 0 conflicts\n"},
      {"kelmerge", {"out.img", "d.img", "-d.img"},
       "out.img: 350 blocks, 350 readable, 0 still unreadable, 0 conflicts\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool + " " + testing::PrintToString(row.args));
    Workdir work;
    lay_out(work);
    const auto result = work.run(row.tool, row.args);
    EXPECT_NE(result.out.find(row.shown), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

TEST(CommandLine, AWrongUseNamesTheFaultBeforeTheUsage) {
  const struct {
    std::string tool;
    Args args;
    std::string fault;
  } rows[] = {
      {"kelput", {"-n", "X", "d.img", "-NEW_3", "p.bas"}, "-n names one file, and 2 were given"},
      {"kelput", {"-n", "X", "d.img"}, "no FILE given"},
      {"kelput", {"-a", "-t"}, "option -t needs a value"},
      {"kelput", {"-t", "128", "d.img", "-NEW_3"}, "bad type \"128\": a type is a number from 0 to 127"},
      {"kelput", {"-g", "10000", "d.img", "-NEW_3"},
       "bad go address \"10000\": a go address is 0 to FFFF, in hex"},
      {"kelerase", {"d.img"}, "no NAME given"},
      {"kelcat", {}, "no IMAGE given"},
      {"kelcat", {"-x", "d.img", "-DOS"}, "unknown option -x"},
      {"kelpack", {"d.img", "a.img", "b.img"}, "unexpected operand \"b.img\""},
      {"kellist", {"--"}, "no FILE given"},
      {"kellist", {"d.img", "-DOS", "X"}, "unexpected operand \"X\""},
      {"kelsave", {"p.bas"}, "no OUT given"},
      {"kelsave", {"--verbose", "p.bas", "P_2"}, "unknown option --verbose"},
      {"kelhdir", {"-h.img"}, "unknown option -h"},
      {"kelhdump", {"-p"}, "no IMAGE given"},
      // The options end at the first operand.
      {"kelhdump", {"-h.img", "-p"}, "unknown option -h"},
      {"kelhdump", {"--", "-h.img", "-p"}, "unexpected operand \"-p\""},
      {"kelcheck", {"-F", "-H", "-h.img"}, "-F and -H can't both be given"},
      {"kelinfo", {}, "no IMAGE given"},
      {"kelinfo", {"-j"}, "no IMAGE given"},
      {"kellist", {"-b", "r.csv", "p.bas"},
       "-b is for a file on an image: its report names the image's blocks"},
      {"kelmerge", {"out.img", "d.img"}, "no IMAGE given"},
      {"kelmerge", {"-b", "d.im=r.csv", "out.img", "d.img", "-d.img"},
       "-b d.im=r.csv names no IMAGE given as IMAGE=REPORT"},
      {"kelmerge", {"-b", "d.img=a.csv", "-b", "d.img=b.csv", "out.img", "d.img", "-d.img"},
       "-b gives a second report for d.img"},
  };
  Workdir work;
  lay_out(work);
  const auto before = work.names();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tool + " " + testing::PrintToString(row.args));
    const Tool& t = tool(row.tool);
    const auto result = work.run(row.tool, row.args);
    const std::string expected = row.tool + ": " + row.fault + "\n" + t.usage + "\n";
    EXPECT_EQ(t.data_on_stdout ? result.err : result.out, expected);
    EXPECT_EQ(t.data_on_stdout ? result.out : result.err, "");
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(work.names(), before);
}

TEST(CommandLine, EveryNewToolAnswersHelpAndVersionOnStandardOutput) {
  Workdir work;
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.name);
    // Words after it change nothing, wrong as they may be.
    auto result = work.run(t.name, {"--help", "-x", "image"});
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, t.usage);
    for (const char letter : t.option_letters) {
      std::getline(lines, line);
      EXPECT_EQ(line.substr(0, 5), std::string("  -") + letter + " ") << line;
      EXPECT_GT(line.size(), 13u) << line;
    }
    std::string rest((std::istreambuf_iterator<char>(lines)), {});
    EXPECT_EQ(rest, "  --help     show this help and exit\n"
                    "  --version  show the version and exit\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);

    // Started by a path, a tool still names itself.
    result = work.run_as(t.name, "/usr/local/bin/" + t.name, {"--version"});
    EXPECT_EQ(result.out, t.name + " (kel) " KEL_VERSION "\n");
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
