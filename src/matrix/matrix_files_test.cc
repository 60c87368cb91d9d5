// The file commands through the real reader, dispatch and error menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/session.h"
#include "core/test_harness.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "matrix/library.h"

namespace velor {
namespace {

namespace fs = std::filesystem;

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

class FileCommands : public ::testing::Test {
 protected:
  testing::TestSession t;
  Session& s = t.s;
  Library& lib = s.lib;

  // Runs one command line through the reader, the handler and the error
  // menu; returns the codes the error menu listed (none: it succeeded).
  std::vector<int> run(std::string_view line) {
    const size_t before = t.printFile().size();
    t.one(std::string(line) + "\n");
    EXPECT_EQ(s.files.unit3, nullptr) << line;  // unit 3 is closed on every path
    std::vector<int> codes;
    std::string log = t.printFile().substr(before);
    for (size_t at = log.find("Error_Code ="); at != std::string::npos; at = log.find("Error_Code =", at + 1)) {
      std::istringstream in(log.substr(at + 12, log.find('\n', at) - at - 12));
      for (int c; in >> c;) codes.push_back(c);
    }
    return codes;
  }

  // A matrix made directly in the library: distinct values, the attribute.
  int make(const std::string& name, int rows, int cols, uint8_t attr = 0, float seed = 1.0f) {
    lib.argName[1] = MatName(name);
    lib.newRows = rows;
    lib.newCols = cols;
    EXPECT_EQ(createMatrix(s, 3, 1), 0);
    const int m = lib.slot[1].mat;
    for (int k = 0; k < rows * cols; ++k) lib.work[1][k] = seed + 0.37f * k - 1e-7f * k * k;
    lib.dir[m].attr = attr;
    lib.dir[m].lineStamp = 0;
    lib.dir[m].createdBy = 0;
    EXPECT_EQ(storeOperand(s, 1), 0);
    releaseSlot(lib, 1);
    return m;
  }

  // Overwrites a matrix's values with zeros and clears its attribute.
  void wipe(const std::string& name) {
    const int m = findMatrixNamed(lib, name);
    ASSERT_NE(m, 0);
    for (int k = 1; k <= 4; ++k)
      if (lib.slot[k].mat == m) releaseSlot(lib, k);
    std::vector<float> zeros(static_cast<size_t>(lib.dir[m].recCount) * kRecordValues, 0.0f);
    ASSERT_TRUE(lib.file.writeRecords(lib.dir[m].firstRec, lib.dir[m].recCount, zeros.data()));
    lib.dir[m].attr = 0;
  }

  // The values of a matrix as the library file holds them.
  std::vector<float> values(const std::string& name) {
    const int m = findMatrixNamed(lib, name);
    if (m == 0) return {};
    std::vector<float> buf(static_cast<size_t>(lib.dir[m].recCount) * kRecordValues);
    EXPECT_TRUE(lib.file.readRecords(lib.dir[m].firstRec, lib.dir[m].recCount, buf.data()));
    buf.resize(static_cast<size_t>(lib.dir[m].rows * lib.dir[m].cols));
    return buf;
  }
  std::vector<uint32_t> bits(const std::string& name) {
    std::vector<uint32_t> b;
    for (float v : values(name)) b.push_back(bitsOf(v));
    return b;
  }
  const MatEntry& entry(const std::string& name) { return lib.dir[findMatrixNamed(lib, name)]; }

  bool exists(const std::string& name) { return fs::exists(fs::symlink_status(t.path(name))); }
  std::string contents(const std::string& name) {
    std::ifstream f(t.path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  void put(const std::string& name, const std::string& text) { std::ofstream(t.path(name), std::ios::binary) << text; }
  // Entries of the directory that no command of the test wrote itself.
  std::vector<std::string> strays() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(t.dir()))
      if (e.path().filename().string().rfind(".velor-", 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }
};

using Codes = std::vector<int>;

TEST_F(FileCommands, BinaryFormWritesReadsAndRefusesASecondWrite) {
  make("K", 3, 2, 0x40);
  const auto original = bits("K");
  EXPECT_EQ(run("writefile K"), Codes{});
  EXPECT_TRUE(exists("K._mb"));
  EXPECT_EQ(contents("K._mb").size(), 4 + 16 + 4 + 4 + 24 + 4u);
  EXPECT_EQ(run("writefile K"), Codes{72});

  wipe("K");
  ASSERT_NE(bits("K"), original);
  EXPECT_EQ(run("readfile K"), Codes{});
  EXPECT_EQ(bits("K"), original);
  EXPECT_EQ(entry("K").attr, 0x40);
  EXPECT_TRUE(libraryConsistent(lib));
}

TEST_F(FileCommands, NamedTextFormNeedsItsExtensionToBeRead) {
  make("K", 3, 1, 0x02);
  EXPECT_EQ(run("writefile K k.dat"), Codes{});
  const std::string text = contents("k.dat");
  // A header line and one value line of three 18-character fields.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.substr(0, text.find('\n')), "       3   1   2  K         ");  // trailing blanks included
  EXPECT_EQ(text.find('\n', text.find('\n') + 1) - text.find('\n') - 1, 3 * 18u);
  EXPECT_EQ(run("readfile K k.dat"), Codes{74});

  fs::rename(t.path("k.dat"), t.path("k._mz"));
  const auto original = bits("K");
  wipe("K");
  EXPECT_EQ(run("readfile K k._mz"), Codes{});
  EXPECT_EQ(bits("K"), original);
  EXPECT_EQ(entry("K").attr, 0x02);

  // Without a file name, K._mz is read when there is no K._mb.
  fs::rename(t.path("k._mz"), t.path("K._mz"));
  wipe("K");
  EXPECT_EQ(run("readfile K"), Codes{});
  EXPECT_EQ(bits("K"), original);
}

TEST_F(FileCommands, ReadingCreatesAMissingMatrixAndNeverResizesOne) {
  make("Q", 4, 5, 0x10);
  const auto original = bits("Q");
  EXPECT_EQ(run("writefile Q q._mz"), Codes{});
  EXPECT_EQ(run("writefile Q"), Codes{});
  deleteMatrix(s, findMatrixNamed(lib, "Q"));
  // A text form gives the new matrix the current line stamp.
  EXPECT_EQ(run("readfile Q q._mz"), Codes{});
  ASSERT_NE(findMatrixNamed(lib, "Q"), 0);
  EXPECT_EQ(entry("Q").rows, 4);
  EXPECT_EQ(entry("Q").cols, 5);
  EXPECT_EQ(entry("Q").attr, 0x10);
  EXPECT_EQ(entry("Q").lineStamp, s.ctl.fileLines);
  EXPECT_EQ(bits("Q"), original);

  // An existing Q of another size is refused and left as it was.
  deleteMatrix(s, findMatrixNamed(lib, "Q"));
  make("Q", 2, 2, 0, 7.0f);
  const auto small = bits("Q");
  const int count = lib.matCount;
  EXPECT_EQ(run("readfile Q"), Codes{135});
  EXPECT_EQ(bits("Q"), small);
  EXPECT_EQ(entry("Q").rows, 2);
  EXPECT_EQ(lib.matCount, count);
  EXPECT_TRUE(libraryConsistent(lib));
}

TEST_F(FileCommands, ShortNameFormsMeet) {
  make("AB", 9, 3, 0x40);
  const auto original = bits("AB");
  EXPECT_EQ(run("writefile/ AB"), Codes{});
  EXPECT_TRUE(exists("AB"));
  EXPECT_EQ(contents("AB").substr(0, 13), "AB     9   3\n");
  EXPECT_EQ(run("writefile/ AB"), Codes{});  // the short-name file is overwritten
  wipe("AB");
  EXPECT_EQ(run("readfile/ AB"), Codes{});
  EXPECT_EQ(bits("AB"), original);
  EXPECT_EQ(entry("AB").attr, 0);  // no attribute in this form

  // With a file name the header still names the matrix, so it reads back.
  EXPECT_EQ(run("writefile/ AB ab.txt"), Codes{});
  EXPECT_EQ(contents("ab.txt").substr(0, 4), "AB  ");
  EXPECT_EQ(run("writefile/ AB ab.txt"), Codes{71});
  wipe("AB");
  EXPECT_EQ(run("readfile/ AB ab.txt"), Codes{});
  EXPECT_EQ(bits("AB"), original);

  // Only four characters of a longer name are kept.
  make("LONGNAME", 2, 2);
  EXPECT_EQ(run("writefile/ LONGNAME"), Codes{});
  EXPECT_TRUE(exists("LONG"));
  EXPECT_EQ(run("readfile/ LONGNAME"), Codes{135});

  // readfile/ writes when the file does not exist yet; the matrix must exist.
  make("CD", 1, 1);
  EXPECT_EQ(run("readfile/ CD"), Codes{});
  EXPECT_TRUE(exists("CD"));
  EXPECT_EQ(run("readfile/ EF"), Codes{75});
  EXPECT_FALSE(exists("EF"));
  EXPECT_EQ(run("readfile/ CD cd._mb"), Codes{});  // written in the binary form
  EXPECT_EQ(contents("cd._mb").substr(0, 4), std::string("\x10\0\0\0", 4));
}

TEST_F(FileCommands, RefusalsOfTheChoice) {
  make("K", 2, 2);
  put("taken.dat", "x\n");
  EXPECT_EQ(run("writefile NOPE"), Codes{75});
  EXPECT_EQ(run("writefile K taken.dat"), Codes{71});
  EXPECT_EQ(contents("taken.dat"), "x\n");
  EXPECT_EQ(run("readfile K missing._mb"), Codes{70});
  EXPECT_EQ(run("readfile K"), Codes{74});
  EXPECT_TRUE(strays().empty());
}

TEST_F(FileCommands, DamagedFilesLeaveTheLibraryAsItWas) {
  make("K", 3, 3, 0x08);
  ASSERT_EQ(run("writefile K"), Codes{});
  ASSERT_EQ(run("writefile K k._mz"), Codes{});
  ASSERT_EQ(run("writefile/ K"), Codes{});
  const std::string bin = contents("K._mb"), named = contents("k._mz"), shortText = contents("K");
  struct Case {
    const char* what;
    const char* command;
    const char* file;
    std::string text;
  };
  const Case cases[] = {
      {"binary cut short", "readfile K", "K._mb", bin.substr(0, bin.size() - 3)},
      {"binary marker disagrees", "readfile K", "K._mb", bin.substr(0, 20) + "\x0f" + bin.substr(21)},
      {"binary of another name", "readfile K", "K._mb", bin.substr(0, 10) + "J" + bin.substr(11)},
      {"named text with a non-hexadecimal digit", "readfile K k._mz", "k._mz",
       named.substr(0, 31) + "Q" + named.substr(32)},
      {"named text cut short", "readfile K k._mz", "k._mz", named.substr(0, named.size() / 2)},
      {"named text of another size", "readfile K k._mz", "k._mz", "       3   2   0  K\n" + named.substr(29)},
      {"short-name text with garbage", "readfile/ K", "K", shortText + "garbage\n"},
      {"short-name text of another name", "readfile/ K", "K", "J" + shortText.substr(1)},
  };
  const auto before = bits("K");
  const int count = lib.matCount;
  for (const Case& c : cases) {
    put(c.file, c.text);
    EXPECT_EQ(run(c.command), Codes{135}) << c.what;
    EXPECT_EQ(bits("K"), before) << c.what;
    EXPECT_EQ(entry("K").attr, 0x08) << c.what;
    EXPECT_EQ(lib.matCount, count) << c.what;
  }
  // A damaged file never creates the matrix it would have held.
  put("N._mb", bin.substr(0, 10) + "N" + bin.substr(11, 20));
  EXPECT_EQ(run("readfile N"), Codes{135});
  EXPECT_EQ(findMatrixNamed(lib, "N"), 0);
  EXPECT_TRUE(libraryConsistent(lib));
}

TEST_F(FileCommands, AFailedWriteLeavesNoFile) {
  make("K", 2, 2);
  put("plain", "not a directory\n");
  EXPECT_EQ(run("writefile K nodir/k._mb"), Codes{135});
  EXPECT_EQ(run("writefile K plain/k._mz"), Codes{135});
  EXPECT_FALSE(exists("nodir"));
  EXPECT_TRUE(strays().empty());
  EXPECT_NE(t.printFile().find("writefile: nodir/k._mb: cannot create a file in the directory"), std::string::npos);
}

TEST_F(FileCommands, FileNamesKeepTheirSpellingWhenTheLowerCaseFileIsAbsent) {
  make("K", 2, 2);
  EXPECT_EQ(run("writefile K Out._mz"), Codes{});
  EXPECT_TRUE(exists("Out._mz"));
  EXPECT_FALSE(exists("out._mz"));
  EXPECT_EQ(run("readfile K Out._mz"), Codes{});
  // A lower-case file is preferred; a new file is refused while it exists.
  put("k2.dat", "x\n");
  EXPECT_EQ(run("writefile K K2.dat"), Codes{71});
  EXPECT_FALSE(exists("K2.dat"));
}

// With files of both spellings present, the name as typed is the file
// meant: deletefile must never delete the other one, and the reads and
// the new-file checks take the same file.
TEST_F(FileCommands, TheSpellingAsTypedWinsWhenBothFilesExist) {
  make("K", 2, 2, 0, 1.0f);
  EXPECT_EQ(run("writefile K Up._mz"), Codes{});
  make("L", 2, 2, 0, 5.0f);
  EXPECT_EQ(run("writefile L low._mz"), Codes{});
  fs::rename(t.path("low._mz"), t.path("up._mz"));
  // Up._mz holds K, up._mz holds L.
  EXPECT_EQ(run("readfile K Up._mz"), Codes{});
  EXPECT_EQ(run("readfile L up._mz"), Codes{});
  EXPECT_EQ(run("readfile L Up._mz"), Codes{135});  // K's file, not L's
  EXPECT_EQ(run("writefile K Up._mz"), Codes{71});
  EXPECT_EQ(run("deletefile Up._mz"), Codes{});
  EXPECT_FALSE(exists("Up._mz"));
  EXPECT_TRUE(exists("up._mz"));
  // Only the lower-case file left: a name typed in upper case still finds it.
  EXPECT_EQ(run("readfile L UP._MZ"), Codes{});
  EXPECT_EQ(run("deletefile UP._MZ"), Codes{});
  EXPECT_FALSE(exists("up._mz"));
}

// A file name is held in 30 characters.  A longer one must not be cut
// silently: the file commands would write, read or delete another file.
TEST_F(FileCommands, AFileNameLongerThanThirtyCharactersIsRefused) {
  make("K", 2, 2);
  fs::create_directory(t.path("results"));
  const std::string longName = "results/frame_analysis_case_01._mz";  // 34 characters
  const std::string cut = "results/frame_analysis_case_01";       // its first 30
  put(cut, "keep me\n");
  const std::vector<std::string> lines = {
      "writefile K " + longName, "readfile K " + longName, "writefile/ K " + longName,
      "readfem " + longName,     "writefem " + longName,   "deletefile " + longName,
      "deletefile a.x " + longName, "newfiles " + cut + "_run.dat", "newfiles " + cut + "_out.prt",
  };
  put("a.x", "a\n");
  for (const std::string& line : lines) EXPECT_EQ(run(line), Codes{err::kFileNameTooLong}) << line;
  // A long name on a continuation line that another continuation line follows.
  EXPECT_EQ(run("deletefile &\n" + longName + " &\n K"), Codes{err::kFileNameTooLong});
  EXPECT_EQ(run("writefile &\n" + longName + " &\n K"), Codes{err::kFileNameTooLong});
  EXPECT_TRUE(exists(cut));
  EXPECT_TRUE(exists("a.x"));  // nothing is deleted before the whole line is checked
  EXPECT_FALSE(exists(longName));
  // Exactly 30 characters is a whole name.
  const std::string thirty = "results/frame_analysis_c01._mz";
  ASSERT_EQ(thirty.size(), 30u);
  EXPECT_EQ(run("writefile K " + thirty), Codes{});
  EXPECT_EQ(run("readfile K " + thirty), Codes{});
  EXPECT_EQ(run("deletefile " + thirty), Codes{});
}

TEST_F(FileCommands, DeletefileDeletesInOrderAndRefusesTheRunsFiles) {
  put("a.x", "a\n");
  EXPECT_EQ(run("deletefile a.x b.x"), Codes{138});
  EXPECT_FALSE(exists("a.x"));  // deleted before the refusal
  EXPECT_EQ(run("deletefile"), Codes{136});
  fs::create_hard_link(t.path("t.prt"), t.path("alias.prt"));
  fs::create_symlink(t.path("t.mlb"), t.path("lib.lnk"));
  EXPECT_EQ(run("deletefile t.prt"), Codes{137});
  EXPECT_EQ(run("deletefile ./t.prt"), Codes{137});
  EXPECT_EQ(run("deletefile alias.prt"), Codes{137});  // the same file by another name
  EXPECT_EQ(run("deletefile lib.lnk"), Codes{137});
  EXPECT_EQ(run("deletefile t.mlb"), Codes{137});
  EXPECT_TRUE(exists("t.prt"));
  EXPECT_TRUE(exists("t.mlb"));
  put("Mixed.X", "m\n");
  EXPECT_EQ(run("deletefile Mixed.X"), Codes{});
  EXPECT_FALSE(exists("Mixed.X"));
}

TEST_F(FileCommands, NewfilesRefusals) {
  EXPECT_EQ(run("newfiles x.txt"), Codes{87});
  EXPECT_EQ(run("newfiles missing.dat"), Codes{88});
  EXPECT_EQ(run("newfiles t.prt"), Codes{89});
  EXPECT_EQ(s.files.print.path(), t.path("t.prt"));
}

TEST_F(FileCommands, NewfilesSwitchesThePrintFile) {
  EXPECT_EQ(run("newfiles part2.prt"), Codes{});
  EXPECT_EQ(s.ctl.printName.str(), "part2.prt");
  const std::string before = t.printFile();
  t.one("define Z (1,1) 2.0\n");
  EXPECT_EQ(t.printFile(), before);
  s.files.print.flush();
  EXPECT_NE(contents("part2.prt").find(" define Z (1,1) 2.0"), std::string::npos);
}

TEST_F(FileCommands, NewfilesContinuesWithTheNewCommandFileAfterAReset) {
  make("K", 2, 2);
  s.ctl.feInitialised = true;
  ASSERT_EQ(openFeModel(s), 0);
  ASSERT_EQ(findNodepoint(s, 10), 0);
  ASSERT_NE(locateFeModel(s), 0);
  put("run2.dat", "define Z (1,1) 2.0\n");
  s.screen.putRow(3, "earlier row");
  t.run("newfiles run2.dat\n");
  EXPECT_EQ(findMatrixNamed(lib, "K"), 0);
  EXPECT_NE(findMatrixNamed(lib, "Z"), 0);  // read from the first line of run2.dat
  EXPECT_EQ(s.fe.nodeCount(), 0);
  EXPECT_EQ(locateFeModel(s), 0);  // the FE model matrix went with the reset
  EXPECT_EQ(s.fe.ndspace(), 2);
  EXPECT_EQ(s.ctl.inputName.str(), "run2.dat");
  EXPECT_TRUE(libraryConsistent(lib));
}

TEST_F(FileCommands, NewfilesClearsTheCommandWindowButTheCurrentLine) {
  put("run2.dat", "define Z (1,1) 2.0\n");
  s.screen.putRow(3, "earlier row");
  s.screen.putRow(4, "another row");
  ASSERT_EQ(run("newfiles run2.dat"), Codes{});
  EXPECT_EQ(s.screen.currentRow, 1);
  EXPECT_EQ(std::string(trimRight(s.screen.buffer[1].all())), "newfiles run2.dat");
  for (int r = 2; r <= s.screen.last; ++r) EXPECT_TRUE(trimRight(s.screen.buffer[r].all()).empty()) << r;
  EXPECT_EQ(s.ctl.inputUnit, kCommandUnit);
  EXPECT_EQ(s.ctl.fileLines, 0);
}

}  // namespace
}  // namespace velor
