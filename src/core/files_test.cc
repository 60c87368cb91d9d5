// The files on their units: print-file failures kept, the command file's
// record positions counted without asking the kernel, and the confinement
// of a run's file names.
#include "core/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/format.h"

namespace velor {
namespace {

std::string tempFile(const std::string& name, const std::string& bytes) {
  std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string text(const Line<80>& l) { return std::string(trimRight(l.all())); }

// A print file that cannot take its text says so, even though its writes
// are buffered: the failure shows at the flush (or the close) at the latest.
TEST(PrintFile, FailuresAreKept) {
  PrintFile full;
  ASSERT_TRUE(full.open("/dev/full"));
  full.line(" a line for a full disk");
  EXPECT_EQ(full.failure(), 0);  // still in the buffer
  full.flush();
  EXPECT_EQ(full.failure(), ENOSPC);
  full.line(" and another");
  full.close();
  EXPECT_EQ(full.failure(), ENOSPC);  // the first failure is the one kept

  PrintFile folder;
  EXPECT_FALSE(folder.open(std::filesystem::temp_directory_path().string()));
  EXPECT_EQ(folder.failure(), EISDIR);
  EXPECT_EQ(folder.path(), std::filesystem::temp_directory_path().string());
}

// A carriage return before the line feed belongs to the line end; one
// inside a line is a blank, as every control byte is, so that words it
// separates stay apart (a file of old Mac line ends is one long line of
// blanks between its commands, not its commands run together).
TEST(CommandFile, ACarriageReturnInsideALineIsABlank) {
  const std::string path = tempFile("velor-files-cr.dat", "print A\rstop\r\nnext\r\r\nlast\r");
  CommandFile f;
  ASSERT_TRUE(f.open(path));
  Line<80> l;
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "print A stop");
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "next");
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "last");
  EXPECT_EQ(f.next(l), CommandFile::Read::End);
}

TEST(CommandFile, StepsBackAndSeeksOverEveryKindOfRecord) {
  // CR LF ends, an overlong record, an empty record and a last record
  // without its line end.
  const std::string path = tempFile("velor-files-test.dat", "one\r\n" + std::string(100, 'x') + "\n\nfour");
  CommandFile f;
  ASSERT_TRUE(f.open(path));
  Line<80> l;
  bool overlong = false;
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "one");
  ASSERT_EQ(f.next(l, &overlong), CommandFile::Read::Ok);
  EXPECT_TRUE(overlong);
  f.stepBack();
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), std::string(80, 'x'));
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "");
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "four");
  EXPECT_EQ(f.next(l), CommandFile::Read::End);
  EXPECT_EQ(f.pos(), 4);
  ASSERT_TRUE(f.seekRecord(1));
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), std::string(80, 'x'));
  f.rewind();
  ASSERT_EQ(f.next(l), CommandFile::Read::Ok);
  EXPECT_EQ(text(l), "one");
  ASSERT_TRUE(f.seekRecord(4));
  EXPECT_EQ(f.next(l), CommandFile::Read::End);
  f.close();
  std::remove(path.c_str());
}

// The echo of an input line is the record the format (1X,A) makes of it.
TEST(PrintFile, AnEchoIsTheRecordOfABlankAndTheText) {
  const std::string marker(1, kMarker);
  const std::string texts[] = {"",          "   ",         "define A (4,4)", "type x   ", "  two leading",
                               "a\tb",      "name" + marker, std::string(200, 'w') + "  ", "* comment"};
  const std::string viaEcho = (std::filesystem::temp_directory_path() / "velor-echo-a.prt").string();
  const std::string viaFormat = (std::filesystem::temp_directory_path() / "velor-echo-b.prt").string();
  std::remove(viaEcho.c_str());
  std::remove(viaFormat.c_str());
  {
    PrintFile a, b;
    ASSERT_TRUE(a.open(viaEcho));
    ASSERT_TRUE(b.open(viaFormat));
    for (const std::string& text : texts) {
      a.echo(text);
      for (const std::string& rec : fmt::records("(1X,A)", std::string(trimRight(text)))) b.line(rec);
    }
  }
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  const std::string echoed = slurp(viaEcho);
  EXPECT_EQ(echoed, slurp(viaFormat));
  EXPECT_EQ(echoed.substr(0, 26), "\n\n define A (4,4)\n type x\n");
  std::remove(viaEcho.c_str());
  std::remove(viaFormat.c_str());
}

// Records across the blocks the file is read in: a record split by a block
// boundary, a CR LF split by one, and steps back over boundaries.
TEST(CommandFile, RecordsAcrossItsReadingBlocksReadAsTheyStand) {
  std::string bytes;
  std::vector<std::string> records;
  for (int k = 0; bytes.size() < 3 * 65536; ++k) {
    std::string r = "line " + std::to_string(k) + std::string(static_cast<size_t>(k % 97), k % 2 ? 'a' : 'b');
    records.push_back(r.substr(0, 80));
    bytes += r + (k % 3 ? "\n" : "\r\n");
  }
  const std::string path = tempFile("velor-files-blocks.dat", bytes);
  CommandFile f;
  ASSERT_TRUE(f.open(path));
  Line<80> l;
  for (size_t k = 0; k < records.size(); ++k) {
    ASSERT_EQ(f.next(l), CommandFile::Read::Ok) << k;
    ASSERT_EQ(text(l), records[k]) << k;
    if (k % 50 == 49) {
      f.stepBack();
      ASSERT_EQ(f.next(l), CommandFile::Read::Ok) << k;
      ASSERT_EQ(text(l), records[k]) << "again " << k;
    }
  }
  EXPECT_EQ(f.next(l), CommandFile::Read::End);
  const int n = static_cast<int>(records.size());
  EXPECT_EQ(f.pos(), n);
  for (int k : {n - 1, 1, n / 2, 0}) {
    ASSERT_TRUE(f.seekRecord(k));
    ASSERT_EQ(f.next(l), CommandFile::Read::Ok) << k;
    EXPECT_EQ(text(l), records[static_cast<size_t>(k)]) << "after seeking record " << k;
  }
  f.close();
  std::remove(path.c_str());
}

// The marker written in UTF-8 reads as the marker byte and takes one column,
// also when its bytes straddle two reading blocks; any other use of its
// bytes stays as it stands.
TEST(CommandFile, TheMarkerInUtf8IsTheMarker) {
  const std::string m = "\xE2\x96\x84", marker(1, kMarker);
  struct Case {
    std::string written, read;
  } cases[] = {
      {"add F" + m + " F F", "add F" + marker + " F F"},
      {m + m, marker + marker},
      {"x\xE2\x96" "A", "x\xE2\x96" "A"},          // not the marker: kept
      {"x\xE2" + m, "x\xE2" + marker},          // a stray lead byte before it
      {"y\xE2", "y\xE2"},                      // cut at the end of the line
      {std::string(79, 'a') + m, std::string(79, 'a') + marker},  // 80 columns, not more
      {"old " + marker, "old " + marker},        // the single byte as before
  };
  // The first record ends two bytes before the end of the first reading
  // block (65536 bytes), so that the next line's marker straddles it.
  const std::string filler(65536 - 2 - 1, 'p');
  std::string bytes = filler + "\n" + "q" + m + "\n";
  std::vector<std::string> records = {filler.substr(0, 80), "q" + marker};
  for (const Case& c : cases) {
    bytes += c.written + "\n";
    records.push_back(c.read);
  }
  const std::string path = tempFile("velor-files-marker.dat", bytes);
  CommandFile f;
  ASSERT_TRUE(f.open(path));
  Line<80> l;
  for (size_t k = 0; k < records.size(); ++k) {
    bool overlong = false;
    ASSERT_EQ(f.next(l, &overlong), CommandFile::Read::Ok) << k;
    EXPECT_EQ(text(l), records[k]) << k;
    EXPECT_EQ(overlong, k == 0) << k;
  }
  f.close();
  std::remove(path.c_str());
}

TEST(FileConfinement, OnlyNamesBelowTheCurrentFolderPassWhileItIsOn) {
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {{"a.dat", true},     {"sub/a.dat", true},  {"..a", true},       {"a..b/c", true},
               {"/etc/x", false},   {"../x", false},      {"a/../../x", false}, {"a/..", false},
               {"..", false},       {"", false}};
  confineFilesToCurrentFolder(true);
  for (const auto& c : cases) EXPECT_EQ(fileNameAllowed(c.name), c.allowed) << c.name;
  PrintFile p;
  EXPECT_FALSE(p.open("/tmp/velor-confined.prt"));
  confineFilesToCurrentFolder(false);
  for (const auto& c : cases) EXPECT_TRUE(fileNameAllowed(c.name)) << c.name;
}

}  // namespace
}  // namespace velor
