// The help file: 60-byte direct-access records holding the topic titles, the
// topic texts and the error messages.  The layout is defined here once; the
// reader bounds every access by the tables and by the end of the file, so a
// truncated or corrupted file yields missing entries, never a bad read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velor::help {

constexpr int kRecordSize = 60;
constexpr int kMaxTopics = 120;
constexpr int kTitleLen = 20;
constexpr int kTopicLineLen = 60;
constexpr int kMessageLineLen = 50;
constexpr int kRelatedPerMessage = 5;
constexpr int kStartEntries = 240;       // topic start table
constexpr int kIndexEntries = 304;       // error index: codes 0..303
constexpr int kMaxTopicLines = 120;      // longer topics end the viewer
constexpr int kMaxMessageLines = 16;     // the error menu's message list
constexpr int kMaxRecords = 65535;       // record numbers are 16-bit
// Blank records between the last topic text and the title table: the last
// topic's length is its start's distance to the titles less these two.
constexpr int kGapBeforeTitles = 2;

// Record 1: the four header numbers, 16-bit little-endian.
struct RawHeader {
  uint8_t titles[2];         // H1: first record of the title table
  uint8_t starts[2];         // H2: first record of the topic start table
  uint8_t index[2];          // H3: first record of the error index
  uint8_t topicsPlusOne[2];  // H4: number of topics + 1
  char unused[52];
};
static_assert(sizeof(RawHeader) == kRecordSize);
static_assert(offsetof(RawHeader, starts) == 2 && offsetof(RawHeader, index) == 4);
static_assert(offsetof(RawHeader, topicsPlusOne) == 6);

// A topic text record: one line.
struct RawTopicLine {
  char text[kTopicLineLen];
};
static_assert(sizeof(RawTopicLine) == kRecordSize);

// A message record: one line; the first record of a message also carries the
// five related topic numbers (0 = none).
struct RawMessageLine {
  char text[kMessageLineLen];
  uint8_t related[kRelatedPerMessage][2];
};
static_assert(sizeof(RawMessageLine) == kRecordSize);
static_assert(offsetof(RawMessageLine, related) == 50);

// Sizes of the three tables in bytes and in whole records.
constexpr int kTitleTableBytes = kMaxTopics * kTitleLen;  // 2400
constexpr int kStartTableBytes = kStartEntries * 2;       // 480
constexpr int kIndexTableBytes = kIndexEntries * 2;       // 608
constexpr int recordsFor(int bytes) { return (bytes + kRecordSize - 1) / kRecordSize; }
static_assert(kTitleTableBytes == 2400 && recordsFor(kTitleTableBytes) == 40);
static_assert(recordsFor(kStartTableBytes) == 8 && recordsFor(kIndexTableBytes) == 11);

// One error message as the file holds it.
struct Message {
  std::vector<std::string> lines;  // 50 characters each
  std::array<int, kRelatedPerMessage> related{};
};

// Read-only view of a help file's bytes.
class HelpFile {
 public:
  HelpFile();
  // Takes the bytes of a file, whatever they hold.
  explicit HelpFile(std::string bytes);
  // Reads an open file from its start (at most kMaxRecords records);
  // nothing when the file cannot be read.  The bytes of the file read last
  // are kept and shared while the file is unchanged (same file, size and
  // modification time): every error menu reads the help file.
  static std::optional<HelpFile> read(std::FILE* f);
  static std::optional<HelpFile> readPath(const std::string& path);

  // Whole records in the file (a partial last record does not count).
  int records() const { return records_; }
  // True when the file has a header record.
  bool hasHeader() const { return records_ >= 1; }
  int h1() const { return h1_; }
  int h2() const { return h2_; }
  int h3() const { return h3_; }
  int h4() const { return h4_; }

  // Number of topics: H4 - 1, limited to 0..120.
  int topicCount() const;
  // Title of topic k (20 characters, blank padded; blanks when unreadable).
  std::string title(int k) const;
  // Lines of topic k as far as the file holds them (0 when k is beyond the
  // topic count or its entry in the start table is unusable).
  int topicLength(int k) const;
  // Line i (1-based) of topic k, 60 characters (blanks beyond its length).
  std::string topicLine(int k, int i) const;
  // The first record of topic k (0 when unusable).
  int topicStart(int k) const;

  // The message of error code c; nothing for a code beyond the index, an
  // index entry outside the file, or a message without lines.  At most
  // kMaxMessageLines lines are returned.
  std::optional<Message> message(int code) const;
  // The same message kept for the bytes of this file (null when there is
  // none): the messages are worked out at the first use, and shared by every
  // copy of the file and every later read of the same unchanged file.
  const Message* messageFor(int code) const;
  // The messages worked out so far for one file's bytes (kept by the reader).
  struct MessageCache;

 private:
  // 16-bit little-endian value at a byte offset (0 beyond the file).
  int u16At(size_t offset) const;
  // Byte offset of record r (1-based).
  static size_t recordOffset(int r) { return static_cast<size_t>(r - 1) * kRecordSize; }
  // Text of `len` bytes of record r from byte `from` (blanks beyond the file).
  std::string textAt(int r, int from, int len) const;
  // Table entries (1-based entry numbers, 0 when outside the file).
  int startEntry(int k) const;
  int indexEntry(int code) const;

  HelpFile(std::shared_ptr<const std::string> bytes, std::shared_ptr<MessageCache> messages);
  std::optional<Message> readMessage(int code) const;

  std::shared_ptr<const std::string> bytes_ = std::make_shared<const std::string>();
  std::shared_ptr<MessageCache> messages_;
  int records_ = 0;
  int h1_ = 0, h2_ = 0, h3_ = 0, h4_ = 0;
};

}  // namespace velor::help

namespace velor {

// Where the help file of a run is: `named` when given and existing; else
// "velor.hlp" or "VELOR.HLP" in the current directory; else the one in the
// build tree when the program runs from there; else the installed one.
// Returns "" when there is none.
std::string findHelpFile(std::string_view named = {});

// The places findHelpFile tries, in order (only the named file and the
// current directory's when beyondCurrentDir is false).
std::vector<std::string> helpFilePlaces(std::string_view named = {}, bool beyondCurrentDir = true);

// The line that tells the user where a help file was looked for.
std::string helpFileNotFound(const std::vector<std::string>& places);

}  // namespace velor
