// kelrun beyond the corpus's examples: the rules the examples leave between
// them (ELSE and nested IFs, a loop that never runs past nested loops,
// local string parameters, the INPUT retype and its continuation, the trap
// that fires once), and one program read three ways, as a listing, saved,
// and from an image, at two precisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/workdir.h"

namespace {

using Args = std::vector<std::string>;

// Each row writes its program to p.bas and runs kelrun on it, with the row's typed text as
// standard input. It expects standard output to match whole, standard error to stay empty and the
// exit status to match, so a run stopped by an error still reports it on standard output.
TEST(Kelrun, RunsTheRulesTheExamplesLeaveBetweenThem) {
  const struct {
    std::string what, program, typed, out;
    int status;
  } rows[] = {
      {"a string parameter is local, and either RETURN of a function may end it",
       "10 DEF FNM$(L$)\n20 IF LEN(L$)>=5 THEN RETURN L$ ELSE RETURN \"<\"+L$+\">\"\n"
       "30 FNEND\n40 L$=\"AB\"\n50 PRINT FNM$(\"XY\");FNM$(\"HELLO\");L$\n",
       "", "<XY>HELLOAB\n", 0},
      {"an ELSE belongs to the nearest IF; what follows a backslash runs anyway",
       "10 X=1\n20 IF X=1 THEN IF X=2 THEN PRINT \"A\" ELSE PRINT \"B\" ELSE PRINT \"C\"\n"
       "30 IF X=2 THEN PRINT \"D\" ELSE IF X=1 THEN PRINT \"E\" ELSE PRINT \"F\"\n"
       "40 IF X=2 THEN PRINT \"G\" ELSE PRINT \"H\",\\PRINT \"I\"\n",
       "", "B\nE\nHI\n", 0},
      {"a loop that never runs passes the loops inside it to its own NEXT",
       "10 FOR I=5 TO 1\n20 FOR J=1 TO 2\\PRINT \"NO\"\\NEXT J\n30 NEXT I\n40 PRINT I;J\n", "",
       " 5 0\n", 0},
      {"a value too many is retyped, a value too few asked for with ??; INPUT1 keeps the line",
       "10 INPUT A,B\n20 INPUT1 \"N\",C\n30 PRINT A;B;C\n", "1,2,3\n4\n5\n6\n",
       "?1,2,3\n INPUT ERROR-RETYPE \n?4\n??5\nN6 4 5 6\n", 0},
      {"the trap fires once; the next error stops the run",
       "10 ERRSET 100,L,E\n20 X=1/0\n30 X=SQRT(-1)\n100 PRINT L;E\\IF L=20 THEN 30\n", "",
       " 20 9\nOUT OF BOUNDS ERROR IN LINE 30\n", 1},
      {"READ goes on across DATA lines; RESTORE n starts at line n",
       "10 READ A,B$\n20 RESTORE 50\n30 READ C\n40 PRINT A;B$;C\n45 DATA 1,\"X\"\n50 DATA 3\n", "",
       " 1X 3\n", 0},
      {"a number that does not fit on the line starts the next one",
       "10 LINE 10\n20 PRINT \"ABCDEFG\";123;\"XYZ\"\n", "", "ABCDEFG\n 123XYZ\n", 0},
      {"a number wider than the line starts at its first column, and only there is cut",
       "10 LINE 10\n20 PRINT \"AB\";1.2345678E+12\n30 PRINT 1.2345678E+12\n", "",
       "AB\n 1.2345678\nE+12\n 1.2345678\nE+12\n", 0},
      {"a second FOR on a looping variable replaces its loop: the outer NEXT finds none",
       "10 FOR I=1 TO 3\n20 FOR I=1 TO 2\n30 PRINT I,\n40 NEXT I\n50 PRINT \"X\"\n60 NEXT I\n", "",
       " 1 2X\nCONTROL STACK ERROR IN LINE 60\n", 1},
      {"STOP on a line of its own ends the line first", "10 PRINT \"A\",\n20 STOP\n30 END\n", "",
       "A\nSTOP IN LINE 20\n", 0},
      {"a % format with # governs later PRINTs and STR$",
       "10 PRINT %#6F2\n20 PRINT 1;2.5\n30 A$=STR$(3)\n40 PRINT A$\n", "", "  1.00  2.50\n  3.00\n",
       0},
      {"A, A0 and A9 are three variables, and A$ a fourth",
       "10 A=1\\A0=2\\A9=3\\A$=\"S\"\n20 PRINT A;A0;A9;A$\n", "", " 1 2 3S\n", 0},
      {"a string function where a number is wanted",
       "10 DEF FNA$(X)=\"S\"\n20 Y=FNA$(1)\n", "", "TYPE ERROR IN LINE 20\n", 1},
      {"RETURN without GOSUB", "10 PRINT \"A\"\n20 RETURN\n", "",
       "A\nCONTROL STACK ERROR IN LINE 20\n", 1},
      {"loops, calls and subroutines give back the memory they took",
       "10 DEF FNA(X)\n20 RETURN X*2\n30 FNEND\n40 I=0\\X=0\\F=FREE(0)\n"
       "50 FOR I=1 TO 2\\X=FNA(I)\\NEXT I\\GOSUB 100\n60 PRINT F-FREE(0);X\n70 END\n"
       "100 RETURN\n",
       "", " 0 4\n", 0},
      {"an error in a multi-line function is its own line's; the trap may RETURN a value",
       "10 DEF FNF(X)\n20 ERRSET 40,L,E\n30 RETURN 1/X\n40 RETURN -E\n50 FNEND\n"
       "60 PRINT FNF(4);FNF(0);L\n",
       "", " .25 -9 30\n", 0},
  };
  // A fresh Workdir per row keeps one row's p.bas, and anything its run leaves, from reaching the
  // next row.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    kel_test::Workdir work;
    work.write("p.bas", row.program);
    const auto result = work.run_with("kelrun", {"p.bas"}, {.piped_stdin = row.typed});
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, row.status);
  }
}

// One program is run from its listing, from the file kelsave makes of it, and from that file put
// on a blank image, and all must print alike. -p sets how many digits 2/3 shows: 8 by default, or
// 14 or 10 when asked.
TEST(Kelrun, RunsAListingItsSavedProgramAndTheProgramOnAnImageAlike) {
  kel_test::Workdir work;
  work.write("p.bas", "10 PRINT 2/3;\n20 INPUT A$\n30 PRINT A$\n");
  // Each step needs the one before, since kelput copies P_2 into the image kelblank made; the
  // ASSERTs stop the test before any run looks for a file that is not there.
  ASSERT_EQ(work.run("kelsave", {"p.bas", "P_2"}).status, 0);
  ASSERT_EQ(work.run("kelblank", {"disk.img"}).status, 0);
  ASSERT_EQ(work.run("kelput", {"disk.img", "P_2"}).status, 0);
  const struct {
    Args args;
    std::string out;
  } runs[] = {
      {{"p.bas"}, " .66666667?HI\nHI\n"},
      {{"P_2"}, " .66666667?HI\nHI\n"},
      {{"disk.img", "P"}, " .66666667?HI\nHI\n"},
      {{"-p", "14", "disk.img", "P"}, " .66666666666667?HI\nHI\n"},
      {{"-p", "10", "--", "P_2"}, " .6666666667?HI\nHI\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.back());
    const auto result = work.run_with("kelrun", run.args, {.piped_stdin = "HI\n"});
    EXPECT_EQ(result.out, run.out);
    EXPECT_EQ(result.status, 0) << result.err;
  }
  // A precision outside the listed ones, here 9, is refused with status 1.
  const auto refused = work.run("kelrun", {"-p", "9", "P_2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("-p takes 8, 10, 12 or 14"), std::string::npos);
  // A name the image does not hold is reported on standard error with both the name and the image,
  // and the exit status is 1.
  const auto wrong_type = work.run("kelrun", {"disk.img", "NONE"});
  EXPECT_EQ(wrong_type.err, "kelrun: no file \"NONE\" on disk.img\n");
  EXPECT_EQ(wrong_type.status, 1);
}

// Each program's first line is a PRINT, so empty standard output shows the whole program is
// checked for statements kelrun refuses before any line runs. The message names the line and the
// statement.
TEST(Kelrun, RefusesAProgramWithAStatementItCantRunBeforeRunningAnyOfIt) {
  const struct {
    std::string program, err;
  } rows[] = {
      {"10 PRINT 1\n20 X=EXAM(5)\n",
       "kelrun: line 20: EXAM needs the machine itself, which kelrun does not have; nothing "
       "was run\n"},
      {"10 PRINT 1\n30 READ #1,X\n",
       "kelrun: line 30: READ # works on files, which kelrun does not run yet; nothing was "
       "run\n"},
      {"10 PRINT 1\n50 INPUT #0,A\n",
       "kelrun: line 50: INPUT # works on files, which kelrun does not run yet; nothing was "
       "run\n"},
      {"10 PRINT 1\n40 CHAIN \"NEXT\"\n",
       "kelrun: line 40: CHAIN works on files, which kelrun does not run yet; nothing was run\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    kel_test::Workdir work;
    work.write("p.bas", row.program);
    const auto result = work.run("kelrun", {"p.bas"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
