/*
 * Runs the matrix library through a real session and a library file in a temporary directory, and
 * compares results with the work arrays, the directory entries and the bytes on disk. Helpers set
 * an operand's name and size as a command would, call createMatrix, storeOperand or fetchOperand,
 * and read back matrices filled with a base value plus position. Written records stay in memory
 * until a flush, so the helpers for stored values and file size flush first, while fileBytes shows
 * the disk as it stands. Refused requests are judged by the return code together with the error
 * codes queued in the session. Slots, found codes and directory numbers are shared state, so the
 * order of calls within a test matters.
 */
#include "matrix/library.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "core/errors.h"
#include "core/platform.h"
#include "core/reader.h"
#include "core/session.h"
#include "core/test_harness.h"

namespace velor {
namespace {

// A temporary directory, removed with everything in it.
struct TempDir {
  // Empty when the directory could not be made; SetUp stops on that, and the destructor then
  // removes nothing.
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/velor_library_XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// Value number p (0-based) of record-aligned data starting at record `first`,
// decoded from the file's bytes as little-endian IEEE single.
std::vector<float> rawFileValues(const std::string& path, int first, int count) {
  // Reads the disk without a flush and stops at the end of the file, so the result can be shorter
  // than count; callers check the size before indexing.
  std::ifstream f(path, std::ios::binary);
  std::vector<float> out;
  // Records count from 1: record 5 starts at byte 4 * 512 = 2048.
  f.seekg(static_cast<std::streamoff>(first - 1) * kRecordBytes);
  for (int p = 0; p < count; ++p) {
    unsigned char b[4] = {0, 0, 0, 0};
    if (!f.read(reinterpret_cast<char*>(b), 4)) break;
    // Building the word by shifts makes the result independent of the host's byte order. The top
    // byte is widened to unsigned first, since a byte of 128 or more shifted by 24 does not fit a
    // signed int.
    const uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float v;
    std::memcpy(&v, &u, 4);
    out.push_back(v);
  }
  return out;
}

// Declaration order matters here: the console is built from keys, and the session from the
// console, clock and shell. Destruction runs backwards, so the directory is removed while the
// session and its library file still exist; POSIX allows an open file to be unlinked.
class LibraryTest : public ::testing::Test {
 protected:
  std::istringstream keys;
  HeadlessConsole console{keys, nullptr};
  FixedClock clock;
  NoShell shell;
  Session s{console, clock, shell};
  Library& lib = s.lib;
  TempDir dir;
  std::string path;

  // A fatal failure here keeps the test body from running, so tests may rely on an open, initially
  // empty library file.
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    path = dir.path + "/velor.mlb";
    ASSERT_TRUE(lib.file.open(path));
  }

  // Returns createMatrix's code unchecked, so that refusals can be tested too. With mode 1 the
  // size given here is overridden by the session's integer arguments.
  int create(std::string_view name, int rows, int cols, int k = 3, int mode = 3,
             std::optional<float> fill = std::nullopt) {
    lib.argName[k] = MatName(name);
    lib.newRows = rows;
    lib.newCols = cols;
    return createMatrix(s, mode, k, fill);
  }
  // Creates, fills with base + position and stores a matrix in slot k.
  int make(std::string_view name, int rows, int cols, float base, int k = 3) {
    // The ASSERT macros return from a void function, so this helper, which returns a number, has
    // to use EXPECT.
    EXPECT_EQ(create(name, rows, cols, k), 0) << name;
    // Writes straight into the work array in column order, so position p is also the value's
    // offset on the file: base 0.5 and 10 by 20 give 0.5 to 199.5.
    for (int p = 0; p < rows * cols; ++p) lib.work[k][p] = base + static_cast<float>(p);
    EXPECT_EQ(storeOperand(s, k), 0) << name;
    // createMatrix has put the new matrix's number here; it stays valid until a deletion renumbers
    // the directory.
    return lib.found[k];
  }
  // Fetches by name as the reader does: the found code follows the result.
  int fetch(std::string_view name, int k) {
    // Starting with i at 0 makes fetchOperand search by the operand name set here instead of
    // checking one given entry.
    lib.argName[k] = MatName(name);
    int i = 0;
    const int r = fetchOperand(s, k, i);
    lib.found[k] = static_cast<int8_t>(r ? i : 0);
    return r ? i : 0;
  }
  // Error codes are stored from index 1, so the loop starts there. Tests that go on after a
  // refusal reset nErrors to 0 so that the next list holds new codes alone.
  std::vector<int> errors() {
    std::vector<int> out;
    for (int e = 1; e <= s.ctl.nErrors; ++e) out.push_back(s.ctl.errCodes[e]);
    return out;
  }
  // What the file holds once the library's records are written back.
  std::vector<float> rawValues(const std::string& file, int first, int count) {
    // Without this flush the disk would still show the state before the latest writes.
    EXPECT_EQ(lib.file.flush(), 0);
    return rawFileValues(file, first, count);
  }
  // The size check comes first because a raw read past the end of the file returns fewer values. A
  // failed ASSERT leaves this helper but not the test that called it.
  void expectPattern(const std::vector<float>& v, int n, float base, const std::string& what) {
    ASSERT_GE(static_cast<int>(v.size()), n) << what;
    for (int p = 0; p < n; ++p) ASSERT_EQ(v[p], base + static_cast<float>(p)) << what << " value " << p;
  }
  void expectPatternInSlot(int k, int n, float base, const std::string& what) {
    expectPattern(std::vector<float>(lib.work[k].begin(), lib.work[k].begin() + n), n, base, what);
  }
  void expectOnFile(int i, float base, const std::string& what) {
    // Checks rows * cols values from the entry's first record and ignores the padding after them:
    // a 3 by 3 matrix compares 9 of the record's 128 values.
    const MatEntry& e = lib.dir[i];
    expectPattern(rawValues(path, e.firstRec, e.rows * e.cols), e.rows * e.cols, base, what);
  }
  void expectConsistent(const char* where) {
    std::string why;
    EXPECT_TRUE(libraryConsistent(lib, &why)) << where << ": " << why;
  }
  // The length on disk changes at a flush, so it is measured after one. A failed stat gives -1,
  // which matches no expected size.
  off_t fileSize() {
    EXPECT_EQ(lib.file.flush(), 0);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
};

// --- The file ------------------------------------------------------------------

TEST_F(LibraryTest, FileRecordsAreLittleEndianAtFixedOffsets) {
  std::vector<float> rec(3 * kRecordValues);
  // Multiples of one half are exact in single precision, so the comparisons below can ask for
  // equality, and the negative start exercises the sign bit.
  for (size_t p = 0; p < rec.size(); ++p) rec[p] = 0.5f * static_cast<float>(p) - 7.0f;
  ASSERT_TRUE(lib.file.writeRecords(5, 3, rec.data()));
  // Records 5 to 7 were written, so the file ends at 7 * 512 = 3584 bytes, with the four records
  // before them left as a hole.
  EXPECT_EQ(fileSize(), 7 * kRecordBytes);
  const auto raw = rawValues(path, 5, 3 * kRecordValues);
  ASSERT_EQ(raw.size(), rec.size());
  EXPECT_EQ(raw, rec);

  std::vector<float> back(3 * kRecordValues, -1.0f);
  ASSERT_TRUE(lib.file.readRecords(5, 3, back.data()));
  EXPECT_EQ(back, rec);

  // Records never written read as zeros, including those past the end.
  std::vector<float> gap(4 * kRecordValues, -1.0f);
  // Record 7 is the last of the three written; records 8 to 10 lie past the end of the file and
  // have to overwrite the -1 values with zeros.
  ASSERT_TRUE(lib.file.readRecords(7, 4, gap.data()));
  for (int p = 0; p < kRecordValues; ++p) EXPECT_EQ(gap[p], rec[2 * kRecordValues + p]);
  for (int p = kRecordValues; p < 4 * kRecordValues; ++p) ASSERT_EQ(gap[p], 0.0f) << p;
}

TEST_F(LibraryTest, FileWriteValuesKeepsTheRestOfTheLastRecord) {
  std::vector<float> ones(2 * kRecordValues, 1.0f), twos(130, 2.0f);
  ASSERT_TRUE(lib.file.writeRecords(1, 2, ones.data()));
  // 130 values are one full record plus two values of the second, so values 130 to 255 must keep
  // the ones written before.
  ASSERT_TRUE(lib.file.writeValues(1, 130, twos.data()));
  const auto raw = rawValues(path, 1, 2 * kRecordValues);
  for (int p = 0; p < 2 * kRecordValues; ++p) ASSERT_EQ(raw[p], p < 130 ? 2.0f : 1.0f) << p;
}

TEST_F(LibraryTest, FileIsReusedNotTruncatedAndRefusesBadRequests) {
  std::vector<float> rec(kRecordValues, 3.25f);
  ASSERT_TRUE(lib.file.writeRecords(2, 1, rec.data()));
  // Closing writes the dirty record back, which is why the reopened file is two records long and
  // returns the same values.
  lib.file.close();
  EXPECT_FALSE(lib.file.isOpen());
  EXPECT_FALSE(lib.file.readRecords(1, 1, rec.data()));
  EXPECT_FALSE(lib.file.writeRecords(1, 1, rec.data()));

  ASSERT_TRUE(lib.file.open(path));
  EXPECT_EQ(fileSize(), 2 * kRecordBytes);
  std::vector<float> back(kRecordValues, 0.0f);
  ASSERT_TRUE(lib.file.readRecords(2, 1, back.data()));
  EXPECT_EQ(back, rec);

  std::vector<float> big(2 * kRecordValues);
  EXPECT_FALSE(lib.file.readRecords(0, 1, big.data()));
  // Starts at the last record, 4096, but needs 4097 as well, so the whole request is refused; the
  // single record further down is accepted.
  EXPECT_FALSE(lib.file.writeRecords(kLibraryRecords, 2, big.data()));
  EXPECT_FALSE(lib.file.readRecords(1, -1, big.data()));
  EXPECT_TRUE(lib.file.writeRecords(kLibraryRecords, 1, big.data()));

  LibraryFile other;
  // Opening creates a file that is absent but not the directories leading to it.
  EXPECT_FALSE(other.open(dir.path + "/missing/dir/velor.mlb"));
  EXPECT_FALSE(other.isOpen());
}

// --- The image in memory ----------------------------------------------------------

// Bytes of a whole file.
std::string fileBytes(const std::string& file) {
  // Does no flush, so it can show that data has not reached the disk yet. A file that cannot be
  // opened gives an empty string.
  std::ifstream f(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Floats as the file stores them (little-endian IEEE single).
std::string leBytes(const std::vector<float>& v) {
  std::string out;
  for (float x : v) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    // Lowest byte first: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
  }
  return out;
}

TEST_F(LibraryTest, ReadsAfterWritesComeFromTheImageUntilAFlushWritesThem) {
  std::vector<float> rec(2 * kRecordValues);
  for (size_t p = 0; p < rec.size(); ++p) rec[p] = 1.0f + static_cast<float>(p);
  ASSERT_TRUE(lib.file.writeRecords(3, 2, rec.data()));
  EXPECT_TRUE(lib.file.dirty());
  // Opening created the file, but the two records just written exist in the image alone.
  EXPECT_EQ(fileBytes(path), "") << "nothing reaches the file before a flush";
  std::vector<float> back(2 * kRecordValues, -1.0f);
  ASSERT_TRUE(lib.file.readRecords(3, 2, back.data()));
  EXPECT_EQ(back, rec);

  // A matrix stored and fetched again into another slot, all in memory.
  make("A", 10, 20, 0.5f, 1);
  // With A in no slot, the fetch has to read its records; otherwise it would move the values from
  // slot 1 in memory.
  releaseSlot(lib, 1);
  // Values that cannot belong to the pattern, so a fetch that copied nothing would show.
  lib.work[2].fill(-1.0f);
  EXPECT_EQ(fetch("A", 2), 1);
  expectPatternInSlot(2, 200, 0.5f, "fetched from the image");
  EXPECT_EQ(errors(), std::vector<int>{});

  EXPECT_EQ(lib.file.flush(), 0);
  EXPECT_FALSE(lib.file.dirty());
  // Record 3 starts at byte 1024. Matrix A took records 1 and 2 for its 200 values, so the two
  // records written by hand are still intact behind it.
  EXPECT_EQ(fileBytes(path).substr(2 * kRecordBytes, 2 * kRecordBytes), leBytes(rec));
  expectOnFile(1, 0.5f, "after the flush");
}

TEST_F(LibraryTest, AnOldFilesRecordsReadAsTheFileHeldThem) {
  // The file is replaced underneath the library, so it must be closed first and opened again to
  // start with an image that has read nothing.
  lib.file.close();
  // An old file of two and a half records, left by an earlier run.
  std::vector<float> old(2 * kRecordValues + 64);
  for (size_t p = 0; p < old.size(); ++p) old[p] = 100.0f - static_cast<float>(p);
  // The temporary stream is destroyed at the end of this statement, which puts the bytes on disk
  // before the library opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << leBytes(old);
  ASSERT_TRUE(lib.file.open(path));

  std::vector<float> back(4 * kRecordValues, -1.0f);
  ASSERT_TRUE(lib.file.readRecords(1, 1, back.data()));
  for (int p = 0; p < kRecordValues; ++p) ASSERT_EQ(back[p], old[p]) << p;
  // The file has 320 values. Record 3 is therefore half there and record 4 absent, and whatever
  // lies beyond value 320 must read as zero.
  ASSERT_TRUE(lib.file.readRecords(2, 3, back.data()));
  for (int p = 0; p < 3 * kRecordValues; ++p) {
    const size_t q = static_cast<size_t>(kRecordValues + p);
    ASSERT_EQ(back[p], q < old.size() ? old[q] : 0.0f) << "record 2 on, value " << p;
  }

  // A record is read from the file once: later changes to the file from
  // outside do not reach the run's image.
  std::vector<float> other(kRecordValues, 9.0f);
  {
    // Opening for both input and output changes the file in place; output alone would truncate it.
    // The inner block closes the stream before the library reads again.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.write(leBytes(other).data(), kRecordBytes);
  }
  ASSERT_TRUE(lib.file.readRecords(1, 1, back.data()));
  for (int p = 0; p < kRecordValues; ++p) ASSERT_EQ(back[p], old[p]) << p;

  // Values written over part of an old record keep the rest of it.
  std::vector<float> fives(kRecordValues + 10, 5.0f);
  // 138 values cover record 2 and the first ten values of record 3, whose other old values must
  // survive.
  ASSERT_TRUE(lib.file.writeValues(2, kRecordValues + 10, fives.data()));
  ASSERT_TRUE(lib.file.readRecords(3, 1, back.data()));
  for (int p = 0; p < 64; ++p) ASSERT_EQ(back[p], p < 10 ? 5.0f : old[2 * kRecordValues + p]) << p;
  // 320 values are 1280 bytes. Writing record 3 back whole would stretch the file to 1536 bytes.
  EXPECT_EQ(fileSize(), static_cast<off_t>(old.size() * 4)) << "the file keeps its length";
  const auto raw = rawValues(path, 3, 64);
  for (int p = 0; p < 64; ++p) ASSERT_EQ(raw[p], p < 10 ? 5.0f : old[2 * kRecordValues + p]) << p;
}

// The file after a flush is byte for byte the file that writing each
// request through at once leaves, its length included.
TEST_F(LibraryTest, AFlushLeavesTheFileThatWritingThroughWould) {
  lib.file.close();
  const std::string through = dir.path + "/through.mlb";
  // Three records and 25 values, 1636 bytes, so the old file ends inside record 4.
  std::vector<float> old(3 * kRecordValues + 25);
  for (size_t p = 0; p < old.size(); ++p) old[p] = -static_cast<float>(p);
  for (const std::string& f : {path, through}) std::ofstream(f, std::ios::binary | std::ios::trunc) << leBytes(old);
  ASSERT_TRUE(lib.file.open(path));

  // Each step is applied to the library and, at once, to the reference file. Steps without a flush
  // pile up, so one flush has to handle overlapping writes, holes and partly filled records
  // together.
  struct Op {
    bool wholeRecords;
    int first, count;  // records, or values
    bool flushAfter;
  } ops[] = {
      {true, 2, 1, false},                   // inside the old file
      {false, 4, 130, false},                // over the old file's end, the last record partly
      {false, 3, 5, true},                   // part of a record of the old file
      {true, 9, 2, false},                   // past a hole of records never written
      {false, 12, 3, false},                 // values only, after another hole
      {false, 2, 200, false},                // again over records already written back
      {true, 4, 1, false},                   // a whole record over values
      {false, kLibraryRecords, 1, true},     // the last record of all
      {false, 14, 2 * kRecordValues, false}, // values filling whole records
  };
  // The r+b mode updates the file without truncating it, so the old contents stay where no step
  // writes.
  FILE* ref = std::fopen(through.c_str(), "r+b");
  ASSERT_NE(ref, nullptr);
  float fill = 1.0f;
  for (const Op& op : ops) {
    const int values = op.wholeRecords ? op.count * kRecordValues : op.count;
    std::vector<float> v(static_cast<size_t>(values));
    // The running value never repeats and steps by an exact quarter, so a record written to the
    // wrong place or from an older step shows up as a difference.
    for (float& x : v) x = (fill += 0.25f);
    ASSERT_TRUE(op.wholeRecords ? lib.file.writeRecords(op.first, op.count, v.data())
                                : lib.file.writeValues(op.first, op.count, v.data()));
    const std::string bytes = leBytes(v);
    // Seeking past the end and writing there leaves a gap that reads as zeros, which the library's
    // file must match.
    ASSERT_EQ(std::fseek(ref, static_cast<long>(op.first - 1) * kRecordBytes, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), ref), bytes.size());
    ASSERT_EQ(std::fflush(ref), 0);
    if (op.flushAfter) {
      ASSERT_EQ(lib.file.flush(), 0);
      // Covers length as well as contents. At the first flush the file ends after the 130 values
      // written from record 4: 3 * 512 + 520 = 2056 bytes, not at the end of record 5.
      ASSERT_EQ(fileBytes(path), fileBytes(through)) << "after writing at record " << op.first;
    }
  }
  std::fclose(ref);
  // What reads back is what the written-through file holds.
  std::vector<float> image(16 * kRecordValues);
  ASSERT_TRUE(lib.file.readRecords(1, 16, image.data()));
  std::string expected = fileBytes(through).substr(0, 16 * kRecordBytes);
  EXPECT_EQ(leBytes(image), expected + std::string(16 * kRecordBytes - expected.size(), '\0'));
  // The last step in the table was not flushed, so the close itself has to write it back.
  lib.file.close();
  EXPECT_EQ(fileBytes(path), fileBytes(through)) << "after the close";
}

// A device that takes no data (a full disk): the run goes on from the
// image, and the failed write-back is told once as a warning.
TEST_F(LibraryTest, AFailedWriteBackIsToldOnceAsAWarning) {
  const std::string print = dir.path + "/t.prt";
  ASSERT_TRUE(s.files.print.open(print));
  // This Linux device fails writes with ENOSPC and reads as zeros, so matrices can still be
  // created and fetched while the write-back fails.
  ASSERT_TRUE(lib.file.open("/dev/full"));
  make("A", 3, 3, 2.0f, 1);
  releaseSlot(lib, 1);
  EXPECT_EQ(fetch("A", 2), 1);
  expectPatternInSlot(2, 9, 2.0f, "read from the image");
  EXPECT_EQ(errors(), std::vector<int>{});

  EXPECT_FALSE(writeBackLibrary(s));
  // lastFailure keeps the system's error number, from which the text of the warning is made.
  EXPECT_EQ(lib.file.lastFailure(), ENOSPC);
  EXPECT_TRUE(lib.file.dirty()) << "kept for another try";
  s.screen.aboutToWait();  // a wait for the keyboard tries again, silently
  EXPECT_FALSE(writeBackLibrary(s));
  // Three write-backs have failed by now, two asked for here and one from the wait, yet a single
  // warning is counted.
  EXPECT_EQ(s.ctl.warnings, 1);
  s.files.print.flush();
  // Longer than the window: the end goes on a line of its own.
  EXPECT_EQ(fileBytes(print),
            " WARNING: cannot write the matrix library file /dev/full:\n"
            "          No space left on device\n");
}

// The whole program with its library file on a full disk: the commands run,
// the end of the run tells why the file is incomplete, exit status 3.
TEST(LibraryRun, AFailedWriteBackEndsTheRunWithAWarning) {
  TempDir d;
  const std::string& run = d.path;
  std::ofstream(run + "/run.dat") << "define A (2,2) 1.5\nprint A\nstop\n";
  // The link gives the device a plain file name inside the run's directory, and that name is the
  // one the warning prints.
  std::filesystem::create_symlink("/dev/full", run + "/full.mlb");
  const auto r = testing::runProgramIn(run, {"run.dat", "out.prt", "full.mlb"}, "", "out.prt");
  const std::string warning = "cannot write the matrix library file full.mlb: No space left on device";
  // The commands themselves succeed; the library file that could not be written back is what
  // changes the exit status.
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_NE(r.printFile.find(" WARNING: cannot write the matrix library file full.mlb:\n"
                            "          No space left on device\n"),
            std::string::npos)
      << r.printFile;
  EXPECT_NE(r.errors.find(": warning: " + warning + "\n"), std::string::npos) << r.errors;
  EXPECT_NE(r.printFile.find("1.5"), std::string::npos) << "the matrix read back from memory\n" << r.printFile;
}

// --- Creation --------------------------------------------------------------------

TEST_F(LibraryTest, CreateFillsTheEntryTheSlotAndTheFile) {
  // The line count and the command serial are set to distinct values so that lineStamp and
  // createdBy can be told apart in the entry.
  s.ctl.fileLines = 17;
  s.ctl.commandSerial = 42;
  ASSERT_EQ(create("A", 3, 4, 2), 0);
  ASSERT_EQ(lib.matCount, 1);
  const MatEntry& e = lib.dir[1];
  EXPECT_EQ(e.name.str(), "A");
  EXPECT_EQ(e.nameLen, 1);
  EXPECT_EQ(e.rows, 3);
  EXPECT_EQ(e.cols, 4);
  EXPECT_EQ(e.firstRec, 1);
  EXPECT_EQ(e.recCount, 1);
  EXPECT_EQ(e.slot, 2);
  EXPECT_EQ(e.lineStamp, 17);
  EXPECT_EQ(e.attr, 0);
  EXPECT_EQ(e.createdBy, 42u);
  EXPECT_EQ(lib.found[2], 1);
  EXPECT_EQ(lib.slot[2].rows, 3);
  EXPECT_EQ(lib.slot[2].cols, 4);
  EXPECT_EQ(lib.slot[2].mat, 1);
  // After a creation the slot length covers whole records, 128 values for this 3 by 4 matrix;
  // after a fetch from the file it is rows * cols.
  EXPECT_EQ(lib.slot[2].length, kRecordValues);
  EXPECT_EQ(lib.recsInUse, 1);
  EXPECT_EQ(lib.recsPeak, 1);

  // 400 / 128 is a little over 3, rounded up to 4 records, which follow A's record and bring the
  // total to 5.
  ASSERT_EQ(create("B", 20, 20, 3), 0);  // 400 values: 4 records
  EXPECT_EQ(lib.dir[2].firstRec, 2);
  EXPECT_EQ(lib.dir[2].recCount, 4);
  EXPECT_EQ(lib.recsInUse, 5);
  EXPECT_EQ(fileSize(), 5 * kRecordBytes);
  const auto raw = rawValues(path, 2, 4 * kRecordValues);
  for (float v : raw) ASSERT_EQ(v, 0.0f);
  expectConsistent("after two creations");
}

TEST_F(LibraryTest, SameSizeReusesTheEntryWithValuesReset) {
  s.ctl.commandSerial = 1;
  s.ctl.fileLines = 3;
  make("A", 4, 4, 10.0f, 1);
  make("B", 2, 2, 50.0f, 2);
  // Set by hand to show that reuse of the entry leaves its attribute bits alone.
  lib.dir[1].attr = attr::kLoadVector;
  s.ctl.commandSerial = 2;
  s.ctl.fileLines = 9;
  lib.work[3].fill(-3.0f);  // whatever slot 3 held before

  // Name and size both match, so the entry keeps its number, records, line stamp and creator,
  // while its values become zero and it moves from slot 1 to slot 3.
  ASSERT_EQ(create("A", 4, 4, 3), 0);
  EXPECT_EQ(lib.matCount, 2);
  EXPECT_EQ(lib.found[3], 1);
  EXPECT_EQ(lib.dir[1].firstRec, 1);
  EXPECT_EQ(lib.dir[1].lineStamp, 3);
  EXPECT_EQ(lib.dir[1].createdBy, 1u);  // the error menu must not remove it
  EXPECT_EQ(lib.dir[1].attr, attr::kLoadVector);
  EXPECT_EQ(lib.dir[1].slot, 3);
  EXPECT_EQ(lib.slot[1].mat, 0) << "the stale copy in slot 1 is dropped";
  // The whole record is cleared, including the 112 values after the 16 of the matrix.
  for (int p = 0; p < kRecordValues; ++p) ASSERT_EQ(lib.work[3][p], 0.0f);
  for (float v : rawValues(path, 1, 16)) ASSERT_EQ(v, 0.0f);
  expectOnFile(2, 50.0f, "B untouched");
  EXPECT_EQ(lib.recsInUse, 2);
  expectConsistent("after reuse");
}

TEST_F(LibraryTest, OtherSizeOrModeSixMakesANewHighestEntry) {
  struct Case {
    const char* what;
    int mode, rows, cols;
  } cases[] = {
      {"mode 3, other size", 3, 5, 5},
      {"mode 2, other size", 2, 4, 3},
      {"mode 6, same size", 6, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory and session, so matrix numbers and records start from 1
    // again.
    TempDir d;
    std::istringstream in;
    HeadlessConsole con(in, nullptr);
    Session t(con, clock, shell);
    ASSERT_TRUE(t.lib.file.open(d.path + "/velor.mlb"));
    auto mk = [&](const char* name, int rows, int cols, int mode) {
      t.lib.argName[1] = MatName(name);
      t.lib.newRows = rows;
      t.lib.newCols = cols;
      return createMatrix(t, mode, 1);
    };
    ASSERT_EQ(mk("A", 4, 4, 3), 0);
    ASSERT_EQ(mk("B", 30, 30, 3), 0);  // 8 records
    // The old A is deleted before the new one is added: B moves down to entry 1 and records 1 to
    // 8, and the new A gets record 9. The peak of 9 rather than 10 shows that both never
    // coexisted.
    ASSERT_EQ(mk("A", c.rows, c.cols, c.mode), 0);
    EXPECT_EQ(t.lib.matCount, 2);
    EXPECT_EQ(t.lib.dir[1].name.str(), "B");
    EXPECT_EQ(t.lib.dir[1].firstRec, 1);
    EXPECT_EQ(t.lib.dir[2].name.str(), "A");
    EXPECT_EQ(t.lib.dir[2].rows, c.rows);
    EXPECT_EQ(t.lib.dir[2].firstRec, 9);
    EXPECT_EQ(t.lib.found[1], 2);
    EXPECT_EQ(t.lib.recsInUse, 9);
    EXPECT_EQ(t.lib.recsPeak, 9);
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.lib, &why)) << why;
  }
}

TEST_F(LibraryTest, ModeFourLeavesRoomForThePivotList) {
  ASSERT_EQ(create("A", 11, 11, 3, 3), 0);  // 121 values: one record
  EXPECT_EQ(lib.dir[1].recCount, 1);
  // The pivot list pushes 121 values to 133, past the 128 of one record, so the entry needs a
  // second record that its size alone does not explain.
  ASSERT_EQ(create("F", 11, 11, 4, 4), 0);  // 121 + 12 values: two records
  EXPECT_EQ(lib.dir[2].recCount, 2);
  EXPECT_EQ(lib.slot[4].length, 2 * kRecordValues);
  // A plain matrix of the same size has no room for the pivots: replaced.
  ASSERT_EQ(create("A", 11, 11, 4, 4), 0);
  // Replacing A removed entry 1, so F moved down to 1 and the new A became 2. The next step
  // therefore finds F at entry 1.
  EXPECT_EQ(lib.matCount, 2);
  EXPECT_EQ(lib.dir[2].name.str(), "A");
  EXPECT_EQ(lib.dir[2].recCount, 2);
  // A mode-4 matrix reused in mode 3 keeps its larger records.
  ASSERT_EQ(create("F", 11, 11, 2, 3), 0);
  EXPECT_EQ(lib.dir[1].name.str(), "F");
  EXPECT_EQ(lib.dir[1].recCount, 2);
  expectConsistent("after mode 4");
}

TEST_F(LibraryTest, InitialValueComesOnlyFromDefinesSingleReal) {
  struct Case {
    const char* what;
    int cmd, nReals;
    const char* name;
    float expected;
    const char* stored;
  } cases[] = {
      {"define with one real", 1, 1, "K", 2.5f, "K"},
      {"define with two reals", 1, 2, "K", 0.0f, "K"},
      {"another command", 11, 1, "K", 0.0f, "K"},
      {"name with =", 1, 1, "K=2.5", 0.0f, "K"},
      {"name with = at the end", 1, 1, "Kx=", 0.0f, "Kx"},
      {"nothing left of the name", 1, 1, "=x", 0.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    while (lib.matCount > 0) deleteMatrix(s, lib.matCount);
    s.ctl.cmdNumber = c.cmd;
    s.ctl.nReals = c.nReals;
    s.ctl.argReals[1] = 2.5f;
    s.ctl.argReals[2] = 7.0f;
    s.ctl.nErrors = 0;
    // The reader hands define's one real to the creation.
    const int r = create(c.name, 3, 50, 1, 3, sizedOperandFill(s.ctl));  // 150 values: two records
    // Cutting the name at the equals sign leaves nothing, so the creation is refused with error
    // 139 and no entry is made.
    if (std::string(c.stored).empty()) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(errors(), std::vector<int>{139});
      EXPECT_EQ(lib.matCount, 0);
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(lib.dir[1].name.str(), c.stored);
    EXPECT_EQ(lib.argName[1].str(), c.stored);
    // Both records are checked, 256 values for a matrix of 150, because the fill also covers the
    // padding.
    for (int p = 0; p < 2 * kRecordValues; ++p) ASSERT_EQ(lib.work[1][p], c.expected) << p;
    for (float v : rawValues(path, 1, 2 * kRecordValues)) ASSERT_EQ(v, c.expected);
    expectConsistent(c.what);
  }
}

TEST_F(LibraryTest, ModeOneTakesTheSizeFromTheIntegerArguments) {
  s.ctl.nInts = 2;
  s.ctl.argInts[1] = 6;
  s.ctl.argInts[2] = 7;
  lib.newRows = lib.newCols = 1;
  // The size passed here is 1 by 1, so 6 by 7 can come from nowhere but the integer arguments.
  ASSERT_EQ(create("K", 1, 1, 1, 1), 0);
  EXPECT_EQ(lib.dir[1].rows, 6);
  EXPECT_EQ(lib.dir[1].cols, 7);
  EXPECT_EQ(lib.slot[1].rows, 6);

  s.ctl.argInts[1] = 0;
  EXPECT_EQ(create("L", 1, 1, 2, 1), 1);
  EXPECT_EQ(errors(), std::vector<int>{26});
  EXPECT_EQ(lib.matCount, 1);
  expectConsistent("mode 1");
}

// --- Limits ----------------------------------------------------------------------

TEST_F(LibraryTest, RefusedSizesChangeNothing) {
  make("A", 2, 2, 1.0f, 1);
  // The limits apply to both dimension and storage. 127 by 80 is 10160 values, above the 10112 of
  // 79 records; 127 by 79 is 10033 and fits in mode 3, but leaves just 79 values, too few for the
  // pivot list of mode 4.
  struct Case {
    const char* what;
    int rows, cols, mode, code;
  } cases[] = {
      {"no rows", 0, 3, 3, 26},
      {"negative columns", 3, -1, 3, 26},
      {"128 rows", 128, 1, 3, err::kMatrixTooLarge},
      {"128 columns", 1, 128, 3, err::kMatrixTooLarge},
      {"80 records", 127, 80, 3, err::kMatrixTooLarge},
      {"mode 4 beyond 79 records", 127, 79, 4, err::kMatrixTooLarge},
      {"existing name, too large", 200, 2, 3, err::kMatrixTooLarge},
      {"existing name, mode 6, too large", 2, 200, 6, err::kMatrixTooLarge},
  };
  const off_t size = fileSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.ctl.nErrors = 0;
    // Using the name A shows that the size is checked before the existing matrix is deleted; in
    // the other order a refused command would lose it.
    EXPECT_EQ(create(std::string_view(c.what).starts_with("existing") ? "A" : "Z", c.rows, c.cols, 2, c.mode), 1);
    EXPECT_EQ(errors(), std::vector<int>{c.code});
    EXPECT_EQ(lib.matCount, 1);
    EXPECT_EQ(lib.dir[1].name.str(), "A");
    EXPECT_EQ(lib.recsInUse, 1);
    EXPECT_EQ(lib.recsPeak, 1);
    EXPECT_EQ(fileSize(), size);
    expectOnFile(1, 1.0f, "A untouched");
    expectConsistent(c.what);
  }
  // The largest sizes the library holds.
  s.ctl.nErrors = 0;
  EXPECT_EQ(create("Y", 127, 79, 2, 3), 0);
  EXPECT_EQ(lib.dir[2].recCount, 79);
  EXPECT_EQ(create("W", 127, 1, 3, 4), 0);
  EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(LibraryTest, TheHundredAndTwentyFirstMatrixIsRefused) {
  // All are created in slot 1, each pushing out the one before, so the directory fills up while
  // one slot is in use.
  for (int n = 1; n <= kMaxMatrices; ++n) ASSERT_EQ(create("M" + std::to_string(n), 1, 1, 1), 0) << n;
  const off_t size = fileSize();
  EXPECT_EQ(create("extra", 1, 1, 2), 1);
  EXPECT_EQ(errors(), std::vector<int>{28});
  EXPECT_EQ(lib.matCount, kMaxMatrices);
  EXPECT_EQ(lib.recsInUse, kMaxMatrices);
  EXPECT_EQ(lib.recsPeak, kMaxMatrices);
  // The refusal comes before the found code is set, so it still has its initial -1 instead of a
  // matrix number or 0.
  EXPECT_EQ(lib.found[2], -1);
  EXPECT_EQ(lib.slot[2].mat, 0);
  EXPECT_EQ(fileSize(), size);
  EXPECT_EQ(findMatrixNamed(lib, "extra"), 0);
  expectConsistent("after error 28");
  // A same-size reuse needs no new entry and still works.
  EXPECT_EQ(create("M7", 1, 1, 2), 0);
  EXPECT_EQ(lib.found[2], 7);
}

TEST_F(LibraryTest, ExceedingTheRecordCapacityIsRefused) {
  // 4096 / 79 gives 51 matrices using 4029 records, which leaves 67: too few for one more of the
  // same size.
  const int full = kLibraryRecords / kMaxMatrixRecords;  // 51 matrices of 79 records
  for (int n = 1; n <= full; ++n) ASSERT_EQ(create("M" + std::to_string(n), 127, 79, 1), 0) << n;
  ASSERT_EQ(lib.recsInUse, full * kMaxMatrixRecords);
  const int32_t peak = lib.recsPeak;
  const off_t size = fileSize();
  EXPECT_EQ(create("big", 127, 79, 2), 1);
  EXPECT_EQ(errors(), std::vector<int>{27});
  EXPECT_EQ(lib.matCount, full);
  EXPECT_EQ(lib.recsInUse, full * kMaxMatrixRecords);
  EXPECT_EQ(lib.recsPeak, peak);
  EXPECT_EQ(fileSize(), size);
  expectConsistent("after error 27");
  // What is left still fits, up to the last record of the file.
  const int left = kLibraryRecords - lib.recsInUse;  // 67
  s.ctl.nErrors = 0;
  // 127 * 68 = 8636 values need 68 records, one more than is free; 127 * 67 = 8509 need exactly
  // 67.
  EXPECT_EQ(create("rest", 127, left + 1, 2), 1);    // 68 records
  EXPECT_EQ(errors(), std::vector<int>{27});
  s.ctl.nErrors = 0;
  EXPECT_EQ(create("rest", 127, left, 2), 0);        // 67 records
  EXPECT_EQ(lib.recsInUse, kLibraryRecords);
  EXPECT_EQ(fileSize(), static_cast<off_t>(kLibraryRecords) * kRecordBytes);
  EXPECT_EQ(create("one", 1, 1, 3), 1);
  EXPECT_EQ(errors(), std::vector<int>{27});
  expectConsistent("full library");
}

// --- Fetch and store -------------------------------------------------------------

TEST_F(LibraryTest, FetchReadsTheFileOrMovesBetweenSlots) {
  const int a = make("A", 5, 40, 100.0f, 1);  // two records
  make("B", 3, 3, 900.0f, 2);
  ASSERT_EQ(a, 1);

  // Held in slot 1: moved in memory (an unstored change proves no file read).
  lib.work[1][0] = -5.0f;
  // The move takes the values from slot 1 as they are there, including the change not stored on
  // the file, and leaves slot 1 empty, so a matrix is held by one slot at a time.
  ASSERT_EQ(fetch("A", 3), 1);
  EXPECT_EQ(lib.work[3][0], -5.0f);
  EXPECT_EQ(lib.work[3][199], 100.0f + 199);
  EXPECT_EQ(lib.slot[1].mat, 0);
  EXPECT_EQ(lib.slot[3].mat, 1);
  EXPECT_EQ(lib.slot[3].rows, 5);
  EXPECT_EQ(lib.slot[3].cols, 40);
  EXPECT_EQ(lib.dir[1].slot, 3);
  expectConsistent("after move");

  // Already in the slot: nothing changes.
  ASSERT_EQ(fetch("A", 3), 1);
  EXPECT_EQ(lib.work[3][0], -5.0f);

  // Held in no slot: read from the file into a slot holding something else.
  releaseSlot(lib, 3);
  EXPECT_EQ(lib.dir[1].slot, 0);
  lib.work[2].fill(-1.0f);
  // Loading A pushes B out of slot 2. B's entry must then say slot 0, or a later fetch would look
  // for B's values in a slot that holds A.
  ASSERT_EQ(fetch("A", 2), 1);
  expectPatternInSlot(2, 200, 100.0f, "A read from the file");
  EXPECT_EQ(lib.slot[2].length, 200);
  EXPECT_EQ(lib.dir[2].slot, 0) << "B was in slot 2 and is no longer";
  EXPECT_EQ(lib.dir[1].slot, 2);
  expectConsistent("after read");

  // Slot 4 holds a full matrix.
  ASSERT_EQ(fetch("B", 4), 2);
  expectPatternInSlot(4, 9, 900.0f, "B in slot 4");
  make("C", 127, 79, 5.0f, 1);
  releaseSlot(lib, 1);
  // 127 * 79 = 10033 values take all 79 records, the most a work array can hold.
  ASSERT_EQ(fetch("C", 4), 3);
  expectPatternInSlot(4, 127 * 79, 5.0f, "79 records in slot 4");
  expectConsistent("after slot 4");
}

TEST_F(LibraryTest, FetchNotFoundReleasesTheSlot) {
  make("A", 2, 2, 1.0f, 1);
  make("B", 2, 2, 5.0f, 2);
  int i = 0;
  // Names are case-sensitive, so this finds nothing although A exists, and A loses slot 1 because
  // a failed fetch still empties the slot it was meant for.
  lib.argName[1] = MatName("a");
  EXPECT_EQ(fetchOperand(s, 1, i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(lib.slot[1].mat, 0);
  EXPECT_EQ(lib.dir[1].slot, 0);
  EXPECT_EQ(lib.work[1][0], 1.0f) << "the work array keeps its values";

  // A number restricts the search to that entry, whose name must still match.
  lib.argName[3] = MatName("B");
  // Entry 1 is A, so asking for B there fails even though B exists as entry 2.
  i = 1;
  EXPECT_EQ(fetchOperand(s, 3, i), 0);
  i = 2;
  EXPECT_EQ(fetchOperand(s, 3, i), 1);
  EXPECT_EQ(i, 2);
  // A number beyond the two entries in use is treated as not found rather than looked up.
  i = 9;
  EXPECT_EQ(fetchOperand(s, 3, i), 0);
  expectConsistent("after lookups");
}

TEST_F(LibraryTest, StoreWritesTheSlotAndRefusesAnEmptyOne) {
  make("A", 3, 3, 1.0f, 1);
  // Moving A leaves slot 1 empty, so slot 2 is the one slot with something to store in the loop
  // below.
  ASSERT_EQ(fetch("A", 2), 1);  // moved in memory with its slot record
  for (int p = 0; p < 9; ++p) lib.work[2][p] = 70.0f + p;
  ASSERT_EQ(storeOperand(s, 2), 0);
  expectOnFile(1, 70.0f, "stored from slot 2");
  EXPECT_EQ(lib.dir[1].slot, 2);

  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    s.ctl.nErrors = 0;
    if (k != 2) {
      EXPECT_EQ(storeOperand(s, k), 1);
      // The code names the slot: 108 for slot 1, 110 for slot 3 and 111 for slot 4.
      EXPECT_EQ(errors(), std::vector<int>{107 + k});
    }
  }
  // A slot length beyond the matrix's records never reaches the next matrix.
  make("B", 2, 2, 30.0f, 3);
  ASSERT_EQ(fetch("A", 1), 1);
  // Claims five records while A owns one; storing must stop at A's own records, because B starts
  // right behind in record 2.
  lib.slot[1].length = 5 * kRecordValues;
  lib.work[1].fill(-9.0f);
  s.ctl.nErrors = 0;
  ASSERT_EQ(storeOperand(s, 1), 0);
  expectOnFile(2, 30.0f, "B untouched");
  expectConsistent("after stores");
}

// --- Deletion --------------------------------------------------------------------

TEST_F(LibraryTest, DeletingTheFirstOfThreeCompactsAndRenumbers) {
  // The three matrices take records 1 to 2, 3, and 4 to 5. Deleting A shifts the others down by
  // two records and one number, so B starts at record 1 and C at 2.
  make("A", 5, 30, 1000.0f, 1);  // 2 records
  make("B", 3, 3, 2000.0f, 2);   // 1 record
  make("C", 10, 20, 3000.0f, 3); // 2 records
  lib.found[1] = 1;
  lib.found[2] = 2;
  lib.found[3] = 3;
  deleteMatrix(s, 1);

  EXPECT_EQ(lib.matCount, 2);
  EXPECT_EQ(lib.dir[1].name.str(), "B");
  EXPECT_EQ(lib.dir[1].firstRec, 1);
  EXPECT_EQ(lib.dir[2].name.str(), "C");
  EXPECT_EQ(lib.dir[2].firstRec, 2);
  EXPECT_TRUE(lib.dir[3].name.blank());
  EXPECT_EQ(lib.dir[3].recCount, 0);
  EXPECT_EQ(lib.recsInUse, 3);
  // The peak remembers the highest use and does not drop with a deletion.
  EXPECT_EQ(lib.recsPeak, 5);
  EXPECT_EQ(lib.slot[1].mat, 0);
  // The found code of the deleted matrix becomes 0, and codes above it go down by one, so operands
  // already looked up still point at the right entries.
  EXPECT_EQ(lib.found[1], 0);
  EXPECT_EQ(lib.slot[2].mat, 1);
  EXPECT_EQ(lib.found[2], 1);
  EXPECT_EQ(lib.slot[3].mat, 2);
  EXPECT_EQ(lib.found[3], 2);
  EXPECT_EQ(lib.dir[2].slot, 3);
  expectPatternInSlot(3, 200, 3000.0f, "C in its slot");
  expectOnFile(1, 2000.0f, "B moved on the file");
  expectOnFile(2, 3000.0f, "C moved on the file");
  expectConsistent("after delete");

  // Read back through the library from the file.
  releaseSlot(lib, 3);
  lib.work[4].fill(0.0f);
  ASSERT_EQ(fetch("C", 4), 2);
  expectPatternInSlot(4, 200, 3000.0f, "C read back");

  deleteMatrix(s, 2);  // the last: nothing moves
  EXPECT_EQ(lib.matCount, 1);
  EXPECT_EQ(lib.slot[4].mat, 0);
  EXPECT_EQ(lib.found[4], 0);
  expectOnFile(1, 2000.0f, "B still there");
  deleteMatrix(s, 5);  // no such matrix: ignored
  EXPECT_EQ(lib.matCount, 1);
  expectConsistent("after deleting the last");
}

TEST_F(LibraryTest, CompactionMovesMoreThanOneBufferInGroups) {
  struct Planned {
    const char* name;
    int rows, cols;
  } planned[] = {
      {"X", 127, 79},  // 79 records, deleted
      {"P", 100, 70},  // 55 records
      {"Q", 60, 50},   // 24 records: P + Q fill one buffer exactly
      {"R", 127, 40},  // 40 records
      {"S", 1, 1},     // 1 record
      {"T", 127, 79},  // 79 records: a group of its own
      {"U", 2, 2},
  };
  float base = 1.0f;
  // Bases lie 20000 apart and no matrix has more than 10033 values, so the patterns do not overlap
  // and a value landing in the wrong matrix is noticed.
  for (const Planned& sp : planned) {
    make(sp.name, sp.rows, sp.cols, base, 1);
    base += 20000.0f;
  }
  releaseSlot(lib, 1);
  // The 79 records of X disappear, so the records of all later matrices move down by 79, which
  // takes several loads of the 79-record transfer buffer.
  deleteMatrix(s, 1);
  ASSERT_EQ(lib.matCount, 6);
  base = 20001.0f;
  int first = 1;
  for (int i = 1; i <= 6; ++i) {
    // Index 0 of the plan is the deleted X, so plan index and new matrix number agree.
    const Planned& sp = planned[i];
    EXPECT_EQ(lib.dir[i].name.str(), sp.name);
    EXPECT_EQ(lib.dir[i].firstRec, first);
    first += lib.dir[i].recCount;
    expectOnFile(i, base, sp.name);
    lib.work[2].fill(0.0f);
    ASSERT_EQ(fetch(sp.name, 2), i);
    expectPatternInSlot(2, sp.rows * sp.cols, base, sp.name);
    base += 20000.0f;
  }
  EXPECT_EQ(errors(), std::vector<int>{});
  expectConsistent("after grouped compaction");
}

// --- Lookup ----------------------------------------------------------------------

TEST_F(LibraryTest, LookupsAreExactAndCaseSensitive) {
  // A companion is stored under the plain name followed by the marker character, which makes it an
  // ordinary directory entry with its own number.
  const std::string companionA = std::string("A") + kMarker;
  const std::string ten = "ABCDEFGHIJ";
  // The creation order fixes the numbers expected below: a 1, A 2, Ab 3, companion of A 4, the
  // ten-letter name 5 and its companion 6.
  for (const std::string& n : {std::string("a"), std::string("A"), std::string("Ab"), companionA, ten,
                                ten + kMarker})
    ASSERT_EQ(create(n, 1, 1, 1), 0) << n;
  EXPECT_EQ(findMatrixNamed(lib, "a"), 1);
  EXPECT_EQ(findMatrixNamed(lib, "A"), 2);
  // Trailing blanks do not count in a directory name.
  EXPECT_EQ(findMatrixNamed(lib, "Ab  "), 3);
  EXPECT_EQ(findMatrixNamed(lib, "AB"), 0);
  EXPECT_EQ(findMatrixNamed(lib, "ABCDEFGHIJ"), 5);
  EXPECT_EQ(findMatrixNamed(lib, "ABCDEFGHIJKLM"), 0);

  struct Case {
    const char* what;
    std::string buffer;
    Lookup how;
    int expected;
  } cases[] = {
      {"plain name", "A", Lookup::Buffer, 2},
      {"lower case", "a", Lookup::Buffer, 1},
      {"companion of A", "A", Lookup::Companion, 4},
      {"companion of a: none", "a", Lookup::Companion, 0},
      {"companion of Ab: none", "Ab", Lookup::Companion, 0},
      {"ten characters", ten, Lookup::Buffer, 5},
      {"companion of ten characters", ten, Lookup::Companion, 6},
      {"prefix is no match", "ABCDEFGHI", Lookup::Buffer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib.nameBuffer = MatName(c.buffer);
    EXPECT_EQ(findMatrix(s, c.how), c.expected);
  }

  // Columns count from 1 and both ends are included: Ab is in 7 to 8, a in 10, and the twelve
  // letters in 12 to 23. Taking column 7 alone yields A, entry 2.
  s.ctl.cmdLine.set("print Ab a ABCDEFGHIJKL");
  EXPECT_EQ(findMatrix(s, Lookup::Columns, 7, 8), 3);
  EXPECT_EQ(lib.nameBuffer.str(), "Ab");
  EXPECT_EQ(findMatrix(s, Lookup::Columns, 10, 10), 1);
  EXPECT_EQ(findMatrix(s, Lookup::Columns, 12, 23), 5) << "cut to 10 characters";
  EXPECT_EQ(findMatrix(s, Lookup::Columns, 7, 7), 2);
  expectConsistent("after lookups");
}

// --- Slot 4, failures and the consistency check -----------------------------------

TEST_F(LibraryTest, SlotFourCreationWritesOnlyTheFirstRecord) {
  make("old", 127, 3, 7.0f, 1);  // 3 records of known values
  releaseSlot(lib, 1);
  deleteMatrix(s, 1);            // the records stay on the file as they were
  s.ctl.cmdNumber = 1;
  s.ctl.nReals = 1;
  s.ctl.argReals[1] = 4.0f;
  // A creation in slot 4 fills the work array but writes one record, so old values remain in the
  // records behind it until the slot is stored.
  ASSERT_EQ(create("F", 127, 3, 4, 3, sizedOperandFill(s.ctl)), 0);
  const auto raw = rawValues(path, 1, 3 * kRecordValues);
  for (int p = 0; p < kRecordValues; ++p) ASSERT_EQ(raw[p], 4.0f) << p;
  for (int p = kRecordValues; p < 127 * 3; ++p) ASSERT_EQ(raw[p], 7.0f + p) << p;
  // The slot length still covers all three records, so a later storeOperand writes the complete
  // matrix.
  EXPECT_EQ(lib.slot[4].length, 3 * kRecordValues);
  expectConsistent("slot 4 creation");
}

TEST_F(LibraryTest, FileFailuresAreReportedAndLeaveTheDirectorySound) {
  make("A", 4, 4, 1.0f, 1);
  // With the file closed its transfers fail, which stands in for an I/O error at creation, store
  // and fetch.
  lib.file.close();

  // The entry, the record counts and the slot must all be as before, or the directory would list a
  // matrix whose values were never written.
  EXPECT_EQ(create("B", 2, 2, 2), 1);
  EXPECT_EQ(errors(), std::vector<int>{err::kLibraryIo});
  EXPECT_EQ(lib.matCount, 1);
  EXPECT_EQ(lib.recsInUse, 1);
  EXPECT_EQ(lib.recsPeak, 1);
  EXPECT_EQ(lib.slot[2].mat, 0);
  expectConsistent("failed creation");

  s.ctl.nErrors = 0;
  EXPECT_EQ(storeOperand(s, 1), 1);
  EXPECT_EQ(errors(), std::vector<int>{err::kLibraryIo});

  s.ctl.nErrors = 0;
  releaseSlot(lib, 1);
  lib.work[3].fill(-1.0f);
  // A failed read still counts as found and returns the number, so a caller has to look at the
  // queued errors to notice it; the work array is zeroed.
  EXPECT_EQ(fetch("A", 3), 1);
  EXPECT_EQ(errors(), std::vector<int>{err::kLibraryIo});
  EXPECT_EQ(lib.work[3][0], 0.0f) << "no stale values after a failed read";
  expectConsistent("failed fetch");
}

TEST_F(LibraryTest, ConsistencyCheckFindsBrokenDirectories) {
  make("A", 2, 2, 1.0f, 1);
  make("B", 30, 30, 1.0f, 2);
  make("C", 2, 2, 1.0f, 3);
  expectConsistent("sound");
  // Every case breaks one rule of a directory that is otherwise consistent. B has 900 values and
  // needs 8 records, so a count of 1 is too small, and found code 4 is beyond the three matrices.
  struct Case {
    const char* what;
    void (*spoil)(Library&);
  } cases[] = {
      {"gap in records", [](Library& l) { l.dir[2].firstRec += 1; }},
      {"wrong total", [](Library& l) { l.recsInUse += 1; }},
      {"name length", [](Library& l) { l.dir[1].nameLen = 3; }},
      {"too few records", [](Library& l) { l.dir[2].recCount = 1; }},
      {"slot of another matrix", [](Library& l) { l.dir[1].slot = 2; }},
      {"slot past the end", [](Library& l) { l.slot[4].mat = 9; }},
      {"two slots, one matrix", [](Library& l) { l.slot[4].mat = 1; }},
      {"entry past the end", [](Library& l) { l.dir[5].rows = 1; }},
      {"found code past the end", [](Library& l) { l.found[2] = 4; }},
  };
  for (const Case& c : cases) {
    // Saves the four parts that the cases alter. A new case that changes something else must save
    // and restore that too, or it would spoil the cases after it.
    const auto dirBefore = lib.dir;
    const auto slotsBefore = lib.slot;
    const auto foundBefore = lib.found;
    const int32_t inUseBefore = lib.recsInUse;
    c.spoil(lib);
    std::string why;
    EXPECT_FALSE(libraryConsistent(lib, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    lib.dir = dirBefore;
    lib.slot = slotsBefore;
    lib.found = foundBefore;
    lib.recsInUse = inUseBefore;
  }
  // Shows that the failures came from the deliberate changes and not from damage left by an
  // earlier case.
  expectConsistent("restored");
}

}  // namespace
}  // namespace velor
