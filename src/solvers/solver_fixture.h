// A session with a real library file and print file, and helpers that set up
// a command's operands the way the reader does, for the solver command tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "core/platform.h"
#include "core/session.h"

namespace velor::testing_solvers {

// Members are built in declaration order, which matters here: the console takes keys and
// transcriptText, the session takes the console, clock and shell, and lib refers into the session.
// A test usually calls define for its operands, then command, then the handler under test, and
// finally reads back errors, stored values or the print file.
class SolverFixture : public ::testing::Test {
 protected:
  std::istringstream keys;
  std::ostringstream transcriptText;
  HeadlessConsole console{keys, &transcriptText};
  FixedClock clock;
  NoShell shell;
  Session s{console, clock, shell};
  Library& lib = s.lib;
  std::string dir;

  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array. The result
    // points into it, hence the copy into dir.
    char tmpl[] = "/tmp/velor_solvers_XXXXXX";
    const char* p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    dir = p;
    ASSERT_TRUE(lib.file.open(dir + "/t.mlb"));
    ASSERT_TRUE(s.files.print.open(dir + "/t.prt"));
  }
  void TearDown() override {
    lib.file.close();
    s.files.print.close();
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // define NAME with the values given row by row (a plain matrix, stamp 0).
  int define(const std::string& name, std::initializer_list<std::initializer_list<double>> rows) {
    const int r = static_cast<int>(rows.size());
    // The width comes from the first row, so the list needs at least one row, and all rows the
    // same length.
    const int c = static_cast<int>(rows.begin()->size());
    lib.argName[3] = MatName(name);
    lib.newRows = r;
    lib.newCols = c;
    EXPECT_EQ(createMatrix(s, 3, 3), 0);
    int i = 1;
    for (auto& row : rows) {
      int j = 1;
      // Row-wise input lands column by column: in a 2 x 3 matrix, row 2 column 3 goes to (3-1)*2 +
      // (2-1) = index 5.
      for (double v : row) lib.work[3][(j++ - 1) * r + (i - 1)] = static_cast<float>(v);
      ++i;
    }
    EXPECT_EQ(storeOperand(s, 3), 0);
    // Taken while slot 3 still holds the matrix, because the slot is released before the return.
    const int m = lib.slot[3].mat;
    lib.dir[m].lineStamp = 0;
    releaseSlot(lib, 3);
    return m;
  }

  // Prepares a command line: the word (with any "/" option) and the operand
  // names, fetched into slots 1.. as the reader does.
  void command(const std::string& word, int variant, std::initializer_list<std::string> names) {
    // A new serial separates what this command creates from earlier matrices; the error menu's
    // rollback deletes by that number.
    ++s.ctl.commandSerial;
    ++s.ctl.fileLines;
    s.ctl.nErrors = 0;
    std::string line = word;
    for (auto& n : names) line += " " + n;
    s.ctl.cmdLine.set(line);
    s.ctl.lineLen = s.ctl.cmdLine.lastNonBlank();
    const size_t slash = word.find('/');
    // The 1-based column of the character after the slash: in "solve/t" find gives 5, so this is
    // 7, the "t". Zero means no slash.
    s.ctl.slashPos = slash == std::string::npos ? 0 : static_cast<int>(slash) + 2;
    s.ctl.cmdVariant = variant;
    for (int k = 1; k <= 4; ++k) {
      // -1 marks an operand that was not named, while 0 below marks one that was named but not
      // fetched.
      lib.found[k] = -1;
      lib.argName[k].clear();
    }
    int k = 0;
    for (auto& n : names) {
      ++k;
      lib.argName[k] = MatName(n);
      int i = 0;
      lib.found[k] = static_cast<int8_t>(fetchOperand(s, k, i) ? i : 0);
    }
  }

  std::vector<int> errors() const {
    std::vector<int> out;
    for (int e = 1; e <= s.ctl.nErrors; ++e) out.push_back(s.ctl.errCodes[e]);
    return out;
  }

  // The stored values of a matrix, read back from the library file.
  std::vector<float> stored(const std::string& name) {
    const int i = findMatrixNamed(lib, name);
    EXPECT_NE(i, 0) << name;
    if (i == 0) return {};
    const MatEntry& e = lib.dir[i];
    // Whole records are read, then the resize drops whatever follows rows x cols.
    std::vector<float> v(e.recCount * kRecordValues);
    EXPECT_TRUE(lib.file.readRecords(e.firstRec, e.recCount, v.data()));
    v.resize(e.rows * e.cols);
    return v;
  }
  int rowsOf(const std::string& name) { return lib.dir[findMatrixNamed(lib, name)].rows; }
  int colsOf(const std::string& name) { return lib.dir[findMatrixNamed(lib, name)].cols; }

  std::string printFile() {
    // Pushes buffered output to disk first, since the file is read back through a separate stream.
    s.files.print.flush();
    std::ifstream f(dir + "/t.prt");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  void expectValues(const std::string& name, std::initializer_list<double> columnMajor, double tol) {
    std::vector<float> v = stored(name);
    // The size check must stop the test, as the loop indexes v by the expected count. Rows
    // {1,2},{3,4} are expected as 1, 3, 2, 4.
    ASSERT_EQ(v.size(), columnMajor.size()) << name;
    size_t k = 0;
    for (double x : columnMajor) {
      EXPECT_NEAR(v[k], x, tol) << name << " value " << k;
      ++k;
    }
  }
  void expectConsistent() {
    std::string why;
    EXPECT_TRUE(libraryConsistent(lib, &why)) << why;
  }
};

inline std::string companion(const std::string& name) { return name + kMarker; }

}  // namespace velor::testing_solvers
