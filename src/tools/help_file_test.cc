#include "tools/help_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/files.h"
#include "core/test_harness.h"
#include "tools/help_compiler.h"

namespace velor::help {
namespace {

// The topics have 2, 1 and 3 lines, so a wrong boundary shows up as a wrong length. Codes 0 and
// 303 are the two ends of the error index, and 24 has unused codes on both sides.
const char kSource[] =
    "@topic First\n"
    "line one of the first topic\n"
    "line two\n"
    "@topic Second\n"
    "only line\n"
    "@topic Third\n"
    "third a\n"
    "third b\n"
    "third c\n"
    "@message 0\n"
    "@see Second\n"
    "code zero\n"
    "@message 24\n"
    "@see First, Third\n"
    "message 24 line 1\n"
    "message 24 line 2\n"
    "@message 303\n"
    "the last code\n";

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. A parse
// failure is therefore recorded, but the calling test goes on.
std::string compiled() {
  HelpSource src;
  std::vector<CompileError> errors;
  EXPECT_TRUE(parseHelpSource(kSource, src, errors));
  return buildHelpFile(src);
}

// A folder of this test's own holding `t.hlp` with the given bytes; removed
// with everything in it at the end of the test.
struct HelpFolder {
  std::filesystem::path dir;
  std::string path;
  HelpFolder(const std::string& tag, const std::string& bytes)
      : dir(std::filesystem::temp_directory_path() / ("velor_" + tag + "_" + std::to_string(::getpid()))),
        path((dir / "t.hlp").string()) {
    std::filesystem::create_directories(dir);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~HelpFolder() { std::filesystem::remove_all(dir); }
};

// Low byte first, the order in which the reader takes it: 7000 is 0x1B58 and is stored as 0x58,
// 0x1B. The string must already reach off + 1, since nothing is appended.
void set16(std::string& b, size_t off, int v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Records count from 1, so record 3 starts at byte 120.
size_t recOff(int r) { return static_cast<size_t>(r - 1) * kRecordSize; }

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(HelpFile, ReadsEveryPartOfAWellFormedFile) {
  HelpFile f(compiled());
  ASSERT_TRUE(f.hasHeader());
  EXPECT_EQ(f.topicCount(), 3);
  EXPECT_EQ(f.title(1), padded("First", 20));
  EXPECT_EQ(f.title(3), padded("Third", 20));
  EXPECT_EQ(f.title(4), std::string(20, ' '));
  EXPECT_EQ(f.topicLength(1), 2);
  EXPECT_EQ(f.topicLength(2), 1);
  EXPECT_EQ(f.topicLength(3), 3);
  EXPECT_EQ(f.topicLine(1, 1), padded("line one of the first topic", 60));
  EXPECT_EQ(f.topicLine(3, 3), padded("third c", 60));
  EXPECT_EQ(f.topicLine(3, 4), std::string(60, ' '));
  EXPECT_EQ(f.topicLine(3, 0), std::string(60, ' '));

  auto m = f.message(24);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->lines.size(), 2u);
  EXPECT_EQ(m->lines[1], padded("message 24 line 2", 50));
  // Related topics are numbered by their order in the source, so First and Third become 1 and 3;
  // the unused places stay 0.
  EXPECT_EQ(m->related, (std::array<int, 5>{1, 3, 0, 0, 0}));
  ASSERT_TRUE(f.message(0));
  EXPECT_EQ(f.message(0)->related[0], 2);
  // The last code's message runs to the end of the file.
  ASSERT_TRUE(f.message(303));
  EXPECT_EQ(f.message(303)->lines, std::vector<std::string>{padded("the last code", 50)});
  // Codes without a message, and codes beyond the index.
  EXPECT_FALSE(f.message(1));
  // Code 25 directly follows a message with text, so this also shows that message 24 does not
  // spill into the next code.
  EXPECT_FALSE(f.message(25));
  EXPECT_FALSE(f.message(-1));
  EXPECT_FALSE(f.message(304));
  EXPECT_FALSE(f.message(30000));
}

TEST(HelpFile, LastTopicLengthComesFromTheTitleTable) {
  std::string b = compiled();
  HelpFile good(b);
  // Entry 4 of the start table is not part of a three-topic file: garbage
  // there must not change the last topic.
  set16(b, recOff(good.h2()) + 2 * 3, 7000);
  // Taking entry 4 as the end would stretch topic 3 to the last record of the file instead of 3
  // lines.
  HelpFile f(b);
  EXPECT_EQ(f.topicLength(3), 3);
  EXPECT_EQ(f.topicLine(3, 1), padded("third a", 60));
}

TEST(HelpFile, EmptyAndTinyFilesHaveNothing) {
  // 59 bytes is one short of a record. The eight 0xFF bytes would fill all four header numbers
  // with 65535 if a partial record counted.
  for (std::string bytes : {std::string(), std::string(59, 'x'), std::string(8, '\xff')}) {
    HelpFile f(bytes);
    EXPECT_FALSE(f.hasHeader());
    EXPECT_EQ(f.topicCount(), 0);
    EXPECT_EQ(f.topicLength(1), 0);
    EXPECT_EQ(f.title(1), std::string(20, ' '));
    for (int c : {0, 24, 303}) EXPECT_FALSE(f.message(c));
  }
}

TEST(HelpFile, EveryTruncationStaysInsideTheFile) {
  const std::string full = compiled();
  // 7 and 60 share no factor, so the cuts fall at every position within a record, whole-record
  // boundaries included.
  for (size_t n = 0; n <= full.size(); n += 7) {
    HelpFile f(full.substr(0, n));
    int records = f.records();
    EXPECT_EQ(records, static_cast<int>(n / kRecordSize));
    for (int k = 1; k <= f.topicCount(); ++k) {
      int len = f.topicLength(k);
      if (len > 0) {
        // start + len - 1 is the topic's last record, which must still exist in the shortened
        // file.
        EXPECT_LE(f.topicStart(k) + len - 1, records);
      }
      for (int i = 1; i <= len; ++i) EXPECT_EQ(f.topicLine(k, i).size(), 60u);
    }
    for (int c = 0; c < kIndexEntries; ++c) {
      auto m = f.message(c);
      if (m) {
        // A message cut down to no lines must come back as nothing, not as an empty Message.
        EXPECT_FALSE(m->lines.empty());
        EXPECT_LE(m->lines.size(), static_cast<size_t>(kMaxMessageLines));
      }
    }
  }
}

TEST(HelpFile, CorruptedTablesAreBounded) {
  const std::string good = compiled();
  HelpFile g(good);
  struct Case {
    const char* what;
    size_t offset;
    int value;
  };
  // Offsets 0, 2, 4 and 6 are the header numbers. The others are single table entries: entry k of
  // the start table is at 2 * (k - 1), and code c of the index at 2 * c.
  const Case cases[] = {
      {"titles past the end", 0, 65535},
      {"start table past the end", 2, 65535},
      {"index past the end", 4, 65535},
      {"tables at record 0", 2, 0},
      {"topic count beyond 120", 6, 500},
      {"no topics", 6, 0},
      {"topic start past the end", recOff(g.h2()), 60000},
      {"descending start table", recOff(g.h2()) + 2, 1},
      {"message start past the end", recOff(g.h3()) + 2 * 24, 60000},
      {"message end past the end", recOff(g.h3()) + 2 * 25, 60000},
      {"message end before its start", recOff(g.h3()) + 2 * 25, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the faults do not add up.
    std::string b = good;
    set16(b, c.offset, c.value);
    HelpFile f(b);
    EXPECT_LE(f.topicCount(), kMaxTopics);
    // Runs from 0 to 121, one step outside the valid topic numbers at each end.
    for (int k = 0; k <= kMaxTopics + 1; ++k) {
      int len = f.topicLength(k);
      EXPECT_GE(len, 0);
      if (len > 0) {
        EXPECT_LE(f.topicStart(k) + len - 1, f.records());
      }
      EXPECT_EQ(f.title(k).size(), 20u);
      EXPECT_EQ(f.topicLine(k, 1).size(), 60u);
    }
    for (int code = 0; code < kIndexEntries; ++code) {
      auto m = f.message(code);
      if (m) {
        EXPECT_LE(m->lines.size(), static_cast<size_t>(kMaxMessageLines));
      }
    }
  }
}

TEST(HelpFile, CorruptionEffectsAreTheSoundOnes) {
  const std::string good = compiled();
  HelpFile g(good);
  {
    std::string b = good;
    set16(b, 6, 500);  // H4
    // 500 - 1 is 499, which is cut to 120.
    EXPECT_EQ(HelpFile(b).topicCount(), 120);
  }
  {
    std::string b = good;
    set16(b, recOff(g.h2()) + 2, 1);  // topic 2 starts before topic 1
    HelpFile f(b);
    EXPECT_EQ(f.topicLength(1), 0);   // ends before it starts: skipped
    EXPECT_EQ(f.topicLength(3), 3);   // others unaffected
  }
  {
    std::string b = good;
    // The entry of code 25 is the end of message 24, so changing it leaves the start of 24 intact.
    set16(b, recOff(g.h3()) + 2 * 25, 60000);  // message 24 ends past the file
    HelpFile f(b);
    auto m = f.message(24);
    ASSERT_TRUE(m);
    // It runs to the end of the file (the records of code 303 follow it).
    ASSERT_EQ(m->lines.size(), 3u);
    EXPECT_EQ(m->lines[2], padded("the last code", 50));
  }
  {
    // A message that runs over 16 records is cut to the list's 16 lines.
    std::string text = "@topic T\nx\n@message 1\n";
    for (int i = 1; i <= 16; ++i) text += "one " + std::to_string(i) + "\n";
    text += "@message 2\n";
    for (int i = 1; i <= 16; ++i) text += "two " + std::to_string(i) + "\n";
    HelpSource src;
    std::vector<CompileError> errors;
    ASSERT_TRUE(parseHelpSource(text, src, errors));
    std::string b = buildHelpFile(src);
    HelpFile h(b);
    // The entry of code 2 is where message 1 ends. Moving it to one past the last record makes
    // message 1 span both texts, 32 records, so the limit of 16 has something to cut.
    set16(b, recOff(h.h3()) + 2 * 2, HelpFile(b).records() + 1);  // code 1 runs to the end
    auto m = HelpFile(b).message(1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lines.size(), 16u);
    EXPECT_EQ(m->lines[15], padded("one 16", 50));
  }
  {
    std::string b = good;
    // Here the start itself is out of range, so there is no message at all, whereas a bad end is
    // only cut back.
    set16(b, recOff(g.h3()) + 2 * 24, 60000);
    EXPECT_FALSE(HelpFile(b).message(24));
  }
  {
    // A partial last record is not part of the file.
    std::string b = good.substr(0, good.size() - 30);
    // Dropping 30 bytes halves the last record, the only line of code 303, whose index entry then
    // points past the last whole record.
    HelpFile f(b);
    EXPECT_EQ(f.records(), g.records() - 1);
    EXPECT_FALSE(f.message(303));
  }
}

TEST(HelpFile, ReadsFromAnOpenFile) {
  const HelpFolder folder("help_file", compiled());
  auto f = HelpFile::readPath(folder.path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->topicCount(), 3);
  EXPECT_FALSE(HelpFile::readPath((folder.dir / "missing.hlp").string()));
}

TEST(HelpFile, AFileChangedWhileOpenIsReadAgain) {
  // The bytes of an unchanged file are kept between reads; a file written
  // anew (other size) or replaced is read afresh.
  const std::string b = compiled();
  const HelpFolder folder("help_reread", b);
  const std::string& path = folder.path;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(HelpFile::read(f)->topicCount(), 3);
  ASSERT_EQ(HelpFile::read(f)->topicCount(), 3);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), kRecordSize);
  EXPECT_EQ(HelpFile::read(f)->records(), 1);
  std::fclose(f);
  std::string other = (folder.dir / "u.hlp").string();
  std::ofstream(other, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
  std::filesystem::rename(other, path);
  f = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(HelpFile::read(f)->topicCount(), 3);
  std::fclose(f);
}

TEST(HelpFile, TheMessagesKeptForAFileFollowItsBytes) {
  // The messages looked up once are those of the file as it stands: the
  // same for a copy and a second read, new ones once the file changed.
  const std::string b = compiled();
  const HelpFolder folder("help_messages", b);
  const std::string& path = folder.path;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  {
    std::optional<HelpFile> first = HelpFile::read(f);
    ASSERT_TRUE(first);
    for (int code : {0, 1, 24, 25, 303}) {
      const Message* m = first->messageFor(code);
      const std::optional<Message> again = HelpFile::read(f)->message(code);
      ASSERT_EQ(m != nullptr, again.has_value()) << code;
      if (m) {
        EXPECT_EQ(m->lines, again->lines) << code;
      }
    }
    ASSERT_NE(first->messageFor(24), nullptr);
    EXPECT_EQ(first->messageFor(24)->lines.size(), 2u);
  }
  // Written anew in place: one line of message 24 changed, a message added.
  std::string text = kSource;
  text.replace(text.find("message 24 line 2"), 17, "message 24 LINE 2");
  HelpSource src;
  std::vector<CompileError> errors;
  ASSERT_TRUE(parseHelpSource(text + "@message 301\nadded later\n", src, errors));
  const std::string changed = buildHelpFile(src);
  ASSERT_NE(changed.size(), b.size());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(changed.data(), static_cast<std::streamsize>(changed.size()));
  std::optional<HelpFile> now = HelpFile::read(f);
  ASSERT_TRUE(now);
  ASSERT_NE(now->messageFor(24), nullptr);
  EXPECT_EQ(now->messageFor(24)->lines.at(1), padded("message 24 LINE 2", 50));
  ASSERT_NE(now->messageFor(301), nullptr);
  EXPECT_EQ(now->messageFor(301)->lines.at(0), padded("added later", 50));
  std::fclose(f);
}

TEST(FindHelpFile, PrefersTheNamedFileThenTheCurrentDirectory) {
  auto dir = std::filesystem::temp_directory_path() / ("velor_find_help_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("mine.hlp") << "x";
  EXPECT_EQ(findHelpFile("mine.hlp"), "mine.hlp");
  // A named file that does not exist falls back to the default search.
  std::string fallback = findHelpFile("absent.hlp");
  // What the search finds here depends on whether a built or installed help file exists, so only
  // the missing name is ruled out.
  EXPECT_NE(fallback, "absent.hlp");
  std::ofstream("velor.hlp") << "x";
  EXPECT_EQ(findHelpFile(""), "velor.hlp");
  EXPECT_EQ(findHelpFile("absent.hlp"), "velor.hlp");
  // The current directory belongs to the whole process, so it is put back for later tests before
  // the temporary one is removed.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

// The places are tried in this order, and the message that names them when
// none holds a help file lists them in the same order.
TEST(FindHelpFile, ThePlacesTriedAreNamedInOrder) {
  std::vector<std::string> local = helpFilePlaces("mine.hlp", false);
  EXPECT_EQ(local, (std::vector<std::string>{"mine.hlp", "velor.hlp", "VELOR.HLP"}));
  std::vector<std::string> all = helpFilePlaces();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], "velor.hlp");
  EXPECT_EQ(all[1], "VELOR.HLP");
  // Beside the program: share/velor of the directory above its own.
  EXPECT_NE(std::find_if(all.begin() + 2, all.end(),
                         [](const std::string& p) { return p.ends_with("/share/velor/velor.hlp"); }),
            all.end());
  EXPECT_EQ(helpFileNotFound(local), " No help file found; looked for mine.hlp, velor.hlp, VELOR.HLP.");
}

}  // namespace
}  // namespace velor::help

namespace velor::help {
namespace {

// The real program run from the build tree, with no help file named and none
// in its directory, uses the help file built beside it.
TEST(FindHelpFile, TheProgramFromTheBuildTreeUsesTheBuiltHelpFile) {
  if (!fileExists(std::string(VELOR_BUILD_DIR) + "/velor.hlp")) GTEST_SKIP() << "no help file built";
  auto r = velor::testing::runProgram("nosuch\n", "q\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.printFile.find(std::string(VELOR_BUILD_DIR) + "/velor.hlp"), std::string::npos) << r.printFile;
  EXPECT_NE(r.printFile.find("     ----------------------------- << Error Messages >>\n     error 24: unknown command word."),
            std::string::npos)
      << r.printFile;
}

}  // namespace
}  // namespace velor::help
