#include "tools/help_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>

#include "core/files.h"

namespace velor::help {

namespace {
std::shared_ptr<const std::string> limited(std::string bytes) {
  size_t maxBytes = static_cast<size_t>(kMaxRecords) * kRecordSize;
  if (bytes.size() > maxBytes) bytes.resize(maxBytes);
  return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace

// The messages of one file's bytes, by code, as far as they were looked up.
struct HelpFile::MessageCache {
  enum : uint8_t { kNone, kFound };
  std::vector<uint8_t> state;  // kIndexEntries entries once used
  std::vector<Message> found;
};

namespace {
// The file read last: its identity, bytes and messages.
struct ReadCache {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::shared_ptr<const std::string> bytes;
  std::shared_ptr<HelpFile::MessageCache> messages;
};
ReadCache& readCache() {
  static ReadCache cache;
  return cache;
}
}  // namespace

HelpFile::HelpFile() : messages_(std::make_shared<MessageCache>()) {}

HelpFile::HelpFile(std::string bytes) : HelpFile(limited(std::move(bytes)), std::make_shared<MessageCache>()) {}

HelpFile::HelpFile(std::shared_ptr<const std::string> bytes, std::shared_ptr<MessageCache> messages)
    : bytes_(std::move(bytes)), messages_(std::move(messages)) {
  records_ = static_cast<int>(bytes_->size() / kRecordSize);
  if (records_ >= 1) {
    h1_ = u16At(offsetof(RawHeader, titles));
    h2_ = u16At(offsetof(RawHeader, starts));
    h3_ = u16At(offsetof(RawHeader, index));
    h4_ = u16At(offsetof(RawHeader, topicsPlusOne));
  }
}

std::optional<HelpFile> HelpFile::read(std::FILE* f) {
  if (!f) return std::nullopt;
  struct stat st {};
  ReadCache& cache = readCache();
  const bool known = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  if (known && cache.bytes && cache.dev == st.st_dev && cache.ino == st.st_ino && cache.size == st.st_size &&
      cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return HelpFile(cache.bytes, cache.messages);
  if (std::fseek(f, 0, SEEK_SET) != 0) return std::nullopt;
  std::string bytes;
  const size_t maxBytes = static_cast<size_t>(kMaxRecords) * kRecordSize;
  char buf[8192];
  while (bytes.size() < maxBytes) {
    size_t want = std::min(sizeof buf, maxBytes - bytes.size());
    size_t got = std::fread(buf, 1, want, f);
    bytes.append(buf, got);
    if (got < want) break;
  }
  if (std::ferror(f)) {
    std::clearerr(f);
    return std::nullopt;
  }
  std::clearerr(f);
  HelpFile file(std::move(bytes));
  if (known) cache = ReadCache{st.st_dev, st.st_ino, st.st_size, st.st_mtim, file.bytes_, file.messages_};
  return file;
}

std::optional<HelpFile> HelpFile::readPath(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return std::nullopt;
  return read(f.get());
}

int HelpFile::u16At(size_t offset) const {
  // Only whole records count as part of the file.
  size_t limit = static_cast<size_t>(records_) * kRecordSize;
  if (offset + 2 > limit || offset + 2 < offset) return 0;
  auto lo = static_cast<uint8_t>((*bytes_)[offset]);
  auto hi = static_cast<uint8_t>((*bytes_)[offset + 1]);
  return lo | (hi << 8);
}

std::string HelpFile::textAt(int r, int from, int len) const {
  std::string out(static_cast<size_t>(len), ' ');
  if (r < 1 || r > records_ || from < 0 || from + len > kRecordSize) return out;
  size_t base = recordOffset(r) + static_cast<size_t>(from);
  for (int i = 0; i < len; ++i) {
    char c = (*bytes_)[base + i];
    // A zero byte in a text field is an unwritten byte: show it as a blank.
    out[i] = c == '\0' ? ' ' : c;
  }
  return out;
}

int HelpFile::startEntry(int k) const {
  // A table at record 0 must be refused here: its base lies 60 bytes before the file, so entry 31
  // would land on offset 0 and read the header.
  if (k < 1 || k > kStartEntries || h2_ < 1) return 0;
  return u16At(recordOffset(h2_) + static_cast<size_t>(k - 1) * 2);
}

int HelpFile::indexEntry(int code) const {
  if (code < 0 || code >= kIndexEntries || h3_ < 1) return 0;
  return u16At(recordOffset(h3_) + static_cast<size_t>(code) * 2);
}

int HelpFile::topicCount() const { return std::clamp(h4_ - 1, 0, kMaxTopics); }

std::string HelpFile::title(int k) const {
  std::string out(kTitleLen, ' ');
  if (k < 1 || k > kMaxTopics || h1_ < 1) return out;
  size_t base = recordOffset(h1_) + static_cast<size_t>(k - 1) * kTitleLen;
  size_t limit = static_cast<size_t>(records_) * kRecordSize;
  for (int i = 0; i < kTitleLen; ++i) {
    size_t at = base + static_cast<size_t>(i);
    if (at >= limit) break;
    char c = (*bytes_)[at];
    out[i] = c == '\0' ? ' ' : c;
  }
  return out;
}

int HelpFile::topicStart(int k) const {
  if (k < 1 || k > topicCount()) return 0;
  int start = startEntry(k);
  if (start < 1 || start > records_) return 0;
  return start;
}

// If the last topic starts at record 25 and the titles at 30, it ends before 28 and has 3 lines.
// The next entry is read with startEntry, not topicStart, so one past the file still lets this
// topic run to the last record.
int HelpFile::topicLength(int k) const {
  int start = topicStart(k);
  if (start == 0) return 0;
  // The last topic ends at the gap before the titles; the others where the
  // next one begins.
  int end = k < topicCount() ? startEntry(k + 1) : h1_ - kGapBeforeTitles;
  if (end <= start) return 0;
  end = std::min(end, records_ + 1);
  return end - start;
}

std::string HelpFile::topicLine(int k, int i) const {
  if (i < 1 || i > topicLength(k)) return std::string(kTopicLineLen, ' ');
  return textAt(topicStart(k) + i - 1, 0, kTopicLineLen);
}

std::optional<Message> HelpFile::message(int code) const { return readMessage(code); }

const Message* HelpFile::messageFor(int code) const {
  if (code < 0 || code >= kIndexEntries) return nullptr;
  MessageCache& c = *messages_;
  if (c.state.empty()) {
    // Every message at once: a file's messages are then made in one go,
    // not a few more at each error menu of a long run.
    c.state.assign(kIndexEntries, MessageCache::kNone);
    c.found.resize(kIndexEntries);
    for (int k = 0; k < kIndexEntries; ++k)
      if (std::optional<Message> m = readMessage(k)) {
        c.state[static_cast<size_t>(k)] = MessageCache::kFound;
        c.found[static_cast<size_t>(k)] = std::move(*m);
      }
  }
  const auto at = static_cast<size_t>(code);
  return c.state[at] == MessageCache::kFound ? &c.found[at] : nullptr;
}

std::optional<Message> HelpFile::readMessage(int code) const {
  if (code < 0 || code >= kIndexEntries) return std::nullopt;
  int start = indexEntry(code);
  if (start < 1 || start > records_) return std::nullopt;
  // The last code's message runs to the end of the file.
  int end = code + 1 < kIndexEntries ? indexEntry(code + 1) : records_ + 1;
  if (end <= start) return std::nullopt;
  end = std::min({end, records_ + 1, start + kMaxMessageLines});
  Message m;
  size_t base = recordOffset(start) + offsetof(RawMessageLine, related);
  for (int j = 0; j < kRelatedPerMessage; ++j) m.related[j] = u16At(base + 2 * j);
  for (int r = start; r < end; ++r) m.lines.push_back(textAt(r, 0, kMessageLineLen));
  return m;
}

}  // namespace velor::help

namespace velor {

namespace {
// Directory of the running program ("" when it cannot be told).
std::filesystem::path programDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path();
}

bool isInside(const std::filesystem::path& dir, const std::filesystem::path& root) {
  std::error_code ec;
  auto d = std::filesystem::weakly_canonical(dir, ec);
  if (ec) return false;
  auto r = std::filesystem::weakly_canonical(root, ec);
  if (ec) return false;
  auto [ri, di] = std::mismatch(r.begin(), r.end(), d.begin(), d.end());
  return ri == r.end();
}
// The places that follow from where the program lies.  The program does not
// move while it runs, so they are worked out once (a path walk of system
// calls that a process starting many sessions would pay for each).
const std::vector<std::string>& placesBesideTheProgram() {
  static const std::vector<std::string> places = [] {
    std::vector<std::string> list;
    std::filesystem::path exeDir = programDir();
#ifdef VELOR_BUILD_DIR
    if (!exeDir.empty() && isInside(exeDir, VELOR_BUILD_DIR)) list.push_back(std::string(VELOR_BUILD_DIR) + "/velor.hlp");
#endif
    // An installed tree that was moved (or unpacked elsewhere) keeps the file
    // beside the program.
    if (!exeDir.empty()) list.push_back((exeDir.parent_path() / "share" / "velor" / "velor.hlp").string());
#ifdef VELOR_DATA_DIR
    std::string installed = std::string(VELOR_DATA_DIR) + "/velor.hlp";
    if (std::find(list.begin(), list.end(), installed) == list.end()) list.push_back(installed);
#endif
    return list;
  }();
  return places;
}
}  // namespace

std::vector<std::string> helpFilePlaces(std::string_view named, bool beyondCurrentDir) {
  std::vector<std::string> places;
  if (!named.empty()) places.emplace_back(named);
  places.emplace_back("velor.hlp");
  places.emplace_back("VELOR.HLP");
  if (!beyondCurrentDir) return places;
  for (const std::string& p : placesBesideTheProgram())
    if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
  return places;
}

std::string findHelpFile(std::string_view named) {
  for (const std::string& place : helpFilePlaces(named))
    if (fileExists(place)) return place;
  return {};
}

std::string helpFileNotFound(const std::vector<std::string>& places) {
  std::string msg = " No help file found; looked for";
  for (size_t k = 0; k < places.size(); ++k) msg += (k == 0 ? " " : ", ") + places[k];
  return msg + ".";
}

}  // namespace velor
