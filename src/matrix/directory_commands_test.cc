/*
 * Runs directory commands as text in a fresh TestSession and compares the print file, down to its
 * blanks and line ends, with the expected report. Names, counts and the model number are then read
 * from the library itself, so that a right report over a wrong directory still fails. Companions
 * are put in directly between two runs, and keys for the census pause are queued before the run
 * that needs them.
 */
#include "matrix/directory_commands.h"

#include <gtest/gtest.h>

#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"

namespace velor::testing {
namespace {

using V = std::vector<float>;

// Adds the companion of `name` (as a stored factorisation would be).
void addCompanion(TestSession& t, const std::string& name) {
  Library& lib = t.s.lib;
  // The marker after the name is what makes this a companion. Slot 4 serves as scratch, and name
  // and size must both be set before the matrix is created.
  lib.argName[4].assign(name + kMarker);
  lib.newRows = 1;
  lib.newCols = 1;
  // A failure here leaves only this helper; the calling test goes on.
  ASSERT_EQ(createMatrix(t.s, 3, 4), 0);
  // Detaches the matrix, so that the next command does not start with slot 4 still holding it.
  releaseSlot(lib, 4);
}

TEST(Rename, ChangesTheName) {
  TestSession t;
  t.run("define A (1,2) 3.0\nrename A Bee\n");
  EXPECT_EQ(findMatrixNamed(t.s.lib, "A"), 0);
  EXPECT_EQ(rowWise(t.s, "Bee"), (V{3, 3}));
  EXPECT_EQ(t.s.lib.dir[1].nameLen, 3);
}

TEST(Rename, ToAnExistingNameLeavesTwoAndTheFirstIsFound) {
  TestSession t;
  t.run("define A (1,1) 1.0\ndefine B (1,1) 2.0\nrename B A\n");
  EXPECT_EQ(t.s.lib.matCount, 2);
  // The renamed matrix holds 2.0 and comes later in the directory, so reading 1.0 shows that the
  // lookup stops at the first match.
  EXPECT_EQ(rowWise(t.s, "A"), (V{1}));
}

TEST(Rename, Errors) {
  struct Case {
    const char* line;
    // True when the library is listed before the error, which happens only for an unknown first
    // name.
    bool census;
  };
  for (const Case& c : {Case{"rename", false}, Case{"rename Q R", true}, Case{"rename A", false}}) {
    TestSession t;
    t.run(std::string("define A (2,3)\n") + c.line + "\n");
    EXPECT_EQ(listedErrors(t.printFile()), (std::vector<int>{104})) << c.line;
    EXPECT_EQ(findMatrixNamed(t.s.lib, "A"), 1) << c.line;
    // The echoed define line has a blank before its bracket, so this text can come only from the
    // census.
    EXPECT_EQ(t.printFile().find(" A(2,3)") != std::string::npos, c.census) << c.line;
  }
}

TEST(Delete, NamesCompanionsAndTheReport) {
  struct Case {
    const char* line;
    const char* report;
    // Names as the library keeps them, with the marker as the single byte \xDC; the print file
    // shows it as three bytes of UTF-8.
    std::vector<const char*> left;
  };
  const std::string a = std::string("A") + kMarker, b = std::string("B") + kMarker;
  const Case cases[] = {
      {"delete A B", " Matrices deleted:   A A\xE2\x96\x84 B B\xE2\x96\x84\n", {"C"}},
      {"delete/n A", " Matrices deleted:   A\n", {"A\xDC", "B", "B\xDC", "C"}},
      {"delete/S A B Q", " Matrices deleted:   A\xE2\x96\x84 B\xE2\x96\x84\n", {"A", "B", "C"}},
      {"delete Q", " Matrices deleted:\n", {"A", "A\xDC", "B", "B\xDC", "C"}},
  };
  for (const auto& c : cases) {
    TestSession t;
    t.run("define A (1,1)\ndefine B (1,1)\ndefine C (1,1)\n");
    addCompanion(t, "A");
    addCompanion(t, "B");
    t.run(std::string(c.line) + "\n");
    const std::string p = t.printFile();
    // The report must follow directly on the echoed command. The blank before it is the one added
    // for the print file.
    EXPECT_NE(p.find(std::string(" ") + c.line + "\n " + c.report), std::string::npos) << c.line << "\n" << p;
    // The count catches a matrix that should have gone, which the search for the remaining names
    // would miss.
    EXPECT_EQ(t.s.lib.matCount, static_cast<int>(c.left.size())) << c.line;
    for (const char* name : c.left) EXPECT_NE(findMatrixNamed(t.s.lib, name), 0) << c.line << ": " << name;
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << why;
  }
}

TEST(Delete, LongListsContinueAtColumn21) {
  TestSession t;
  std::string define, names;
  for (int k = 1; k <= 12; ++k) {
    const std::string n = "Matrix" + std::to_string(100 + k);
    define += "define " + n + " (1,1)\n";
    // The sixth name ends with "&", which carries the command over to a second input line.
    names += " " + n + (k == 6 ? " &\n" : "");
  }
  t.run(define + "delete" + names + "\n");
  const std::string p = t.printFile();
  // Five names of nine characters fit before column 78, the rest continue.
  EXPECT_NE(p.find("  Matrices deleted:   Matrix101 Matrix102 Matrix103 Matrix104 Matrix105\n"
                   "                      Matrix106 Matrix107 Matrix108 Matrix109 Matrix110\n"
                   "                      Matrix111 Matrix112\n"),
            std::string::npos)
      << p;
  EXPECT_EQ(t.s.lib.matCount, 0);
}

TEST(Delete, AllKeepsTheModelMatrix) {
  TestSession t;
  t.run("define A (1,1)\ndefine M (2,2)\ndefine B (1,1)\n");
  t.s.fe.modelMatrix() = 2;
  t.run("delete/a\n");
  EXPECT_EQ(t.s.lib.matCount, 1);
  EXPECT_NE(findMatrixNamed(t.s.lib, "M"), 0);
  // A stood below M, so deleting it moves the model from 2 to 1.
  EXPECT_EQ(t.s.fe.modelMatrix(), 1);
  EXPECT_NE(t.printFile().find(" Matrix Library contains   1 matrices,"), std::string::npos);
}

TEST(Delete, UnknownOptionIsError29) {
  TestSession t;
  t.run("define A (1,1)\ndelete/x A\n");
  EXPECT_EQ(listedErrors(t.printFile()), (std::vector<int>{29}));
  // The option is refused before the name A is looked up.
  EXPECT_EQ(t.s.lib.matCount, 1);
}

// The first report has no peak line, because use and peak are still equal. Deleting Big lowers the
// use by 2048 bytes although its 400 floats need 1600, as storage is counted in whole records.
TEST(Population, ReportsStorageAndPeak) {
  TestSession t;
  t.run("define A (2,2)\ndefine Big (20,20)\npopulation\ndelete Big\n");
  const std::string p = t.printFile();
  EXPECT_NE(p.find(" population\n  Matrix Library contains   2 matrices, using    2560 bytes of disk storage.\n\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("  Matrix Library contains   1 matrices, using     512 bytes of disk storage.\n"
                   "  Peak disk storage used is    2560 bytes.\n\n"),
            std::string::npos)
      << p;
}

// The longest entry here has 18 characters and leaves one blank before its neighbour. A missing
// name keeps its place among the others.
TEST(Census, ListsFourEntriesToALine) {
  TestSession t;
  t.run("define K (3,12)\ndefine A (1,1)\ndefine Long_name1 (127,79)\ndefine B (2,2)\ndefine C (5,1)\ncensus\n"
        "census C Q K\n");
  const std::string p = t.printFile();
  EXPECT_NE(p.find(" census\n K(3,12)            A(1,1)             Long_name1(127,79) B(2,2)\n C(5,1)\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find(" census C Q K\n C(5,1)             Q missing          K(3,12)\n"), std::string::npos) << p;
}

TEST(Census, PausesAfterEvery23LinesWhileMoreFollow) {
  std::string define;
  for (int k = 1; k <= 100; ++k) define += "define M" + std::to_string(k) + " (1,1)\n";
  const std::string last = " M97(1,1)           M98(1,1)           M99(1,1)           M100(1,1)\n";
  const std::string line23 = " M89(1,1)           M90(1,1)           M91(1,1)           M92(1,1)\n";
  {
    // A key for the pause: the rest of the listing follows it.
    TestSession t;
    t.keys("<Enter>\n");
    t.run(define + "census\n");
    EXPECT_NE(t.printFile().find(line23 + " M93(1,1)"), std::string::npos) << t.printFile();
    EXPECT_NE(t.printFile().find(last), std::string::npos);
  }
  {
    // No key: the listing waits after line 23 (and the input ends there).
    TestSession t;
    // The wait for a key meets the end of the input, so the two remaining lines are never written.
    t.run(define + "census\n");
    EXPECT_NE(t.printFile().find(line23), std::string::npos);
    EXPECT_EQ(t.printFile().find(" M93(1,1)"), std::string::npos);
  }
}

TEST(Census, EmptyLibraryListsNothing) {
  TestSession t;
  t.run("census\n");
  // The end-of-file line comes right after the echo, so not even a blank line was written.
  EXPECT_NE(t.printFile().find(" census\n End-of-File"), std::string::npos) << t.printFile();
}

}  // namespace
}  // namespace velor::testing
