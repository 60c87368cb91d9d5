#include "core/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console.h"

namespace velor {

bool fileExists(const std::string& path) {
  struct stat st {};
  // Directories and devices do not count, even though stat succeeds on them.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
bool confined = false;
}  // namespace

void confineFilesToCurrentFolder(bool on) { confined = on; }

bool fileNameAllowed(std::string_view path) {
  if (!confined) return true;
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool PrintFile::open(const std::string& path) {
  close();
  path_ = path;
  failure_ = 0;
  if (!fileNameAllowed(path)) {
    errno = EACCES;
    noteFailure();
    return false;
  }
  f_ = std::fopen(path.c_str(), "a");
  if (!f_) {
    noteFailure();
    return false;
  }
  // Written in large blocks; the file is flushed before every wait for the
  // keyboard and at the end, so a run stopped while it waits keeps its log.
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
  // Where this run's output begins: the size the file had.
  lines_ = 0;
  bytes_ = std::fseek(f_, 0, SEEK_END) == 0 ? std::max(std::ftell(f_), 0L) : 0;
  runStart_ = bytes_;
  return true;
}

void PrintFile::noteFailure() {
  if (!failure_) failure_ = errno ? errno : EIO;
}

void PrintFile::close() {
  if (f_) {
    errno = 0;
    if (std::ferror(f_)) noteFailure();
    if (std::fclose(f_) != 0) noteFailure();
  }
  f_ = nullptr;
}

void PrintFile::line(std::string_view text) {
  if (f_) put({}, trimRight(text));
}

void PrintFile::echo(std::string_view text) {
  if (!f_) return;
  std::string_view t = trimRight(text);
  // A blank line stays empty: the leading blank is trailing then.
  put(t.empty() ? std::string_view{} : std::string_view(" "), t);
}

// Writes lead + t and the line end; t has no trailing blanks.  One thread
// writes the print file, so the stream is used unlocked.
void PrintFile::put(std::string_view lead, std::string_view t) {
  bool plain = true;
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 127 || static_cast<unsigned char>(c) < 32) {
      plain = false;
      break;
    }
  if (!lead.empty()) fwrite_unlocked(lead.data(), 1, lead.size(), f_);
  bytes_ += static_cast<long>(lead.size()) + 1;
  if (t.empty()) {
    // (an empty view may carry no buffer at all)
  } else if (plain) {
    fwrite_unlocked(t.data(), 1, t.size(), f_);
    bytes_ += static_cast<long>(t.size());
  } else {
    std::string u = cp437ToUtf8(t);
    fwrite_unlocked(u.data(), 1, u.size(), f_);
    bytes_ += static_cast<long>(u.size());
  }
  fputc_unlocked('\n', f_);
  ++lines_;
}

void PrintFile::flush() {
  if (!f_) return;
  errno = 0;
  if (std::fflush(f_) != 0 || std::ferror(f_)) noteFailure();
}

namespace {
constexpr size_t kCommandBlock = 1 << 16;
}  // namespace

bool CommandFile::open(const std::string& path) {
  close();
  if (!fileNameAllowed(path)) return false;
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) return false;
  // The blocks are read here; the stream's own buffer would only copy them.
  std::setvbuf(f_, nullptr, _IONBF, 0);
  path_ = path;
  starts_.assign(1, 0);
  // A file smaller than a block gets a block of its size (and a byte for the
  // read that finds its end): most command files are a few lines, and a
  // fresh block is a fresh allocation filled with zeros.
  size_t block = kCommandBlock;
  struct stat st {};
  if (::fstat(::fileno(f_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<size_t>(st.st_size) < kCommandBlock)
    block = static_cast<size_t>(st.st_size) + 1;
  block_.resize(block);
  blockStart_ = 0;
  at_ = filled_ = 0;
  return true;
}

void CommandFile::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  starts_.assign(1, 0);
  blockStart_ = 0;
  at_ = filled_ = 0;
}

bool CommandFile::refill() {
  blockStart_ += static_cast<long>(filled_);
  at_ = filled_ = 0;
  filled_ = std::fread(block_.data(), 1, block_.size(), f_);
  return filled_ > 0;
}

bool CommandFile::seekTo(long offset) {
  std::clearerr(f_);
  if (offset >= blockStart_ && offset <= blockStart_ + static_cast<long>(filled_)) {
    at_ = static_cast<size_t>(offset - blockStart_);
    return true;
  }
  if (std::fseek(f_, offset, SEEK_SET) != 0) return false;
  blockStart_ = offset;
  at_ = filled_ = 0;
  return true;
}

CommandFile::Read CommandFile::next(Line<80>& line, bool* overlong) {
  line.clear();
  if (overlong) *overlong = false;
  if (!f_) return Read::End;
  int col = 0;
  bool any = false;
  auto put = [&](unsigned char ch) {
    if (col < 80) {
      // Tabs and other control bytes would break the fixed columns; they
      // read as blanks.
      line(col + 1) = (ch < 32 || ch == 127) ? ' ' : static_cast<char>(ch);
      ++col;
    } else if (overlong && ch != ' ') {
      *overlong = true;
    }
  };
  // The marker written in UTF-8 is the marker: its three bytes (which may
  // straddle two blocks) take one column.
  size_t held = 0;
  auto flushHeld = [&] {
    for (size_t k = 0; k < held; ++k) put(static_cast<unsigned char>(kMarkerUtf8[k]));
    held = 0;
  };
  // A carriage return ends a CR LF line with its line feed; one inside the
  // line is a blank like any control byte.  Which it is shows only at the
  // next byte, which may be in the next block.
  int returns = 0;
  auto flushReturns = [&] {
    for (; returns > 0; --returns) put('\r');
  };
  for (;;) {
    if (at_ == filled_ && !refill()) {
      if (!any) return std::ferror(f_) ? Read::Error : Read::End;
      break;
    }
    any = true;
    const char* from = block_.data() + at_;
    const size_t left = filled_ - at_;
    const char* nl = static_cast<const char*>(std::memchr(from, '\n', left));
    const size_t n = nl ? static_cast<size_t>(nl - from) : left;
    for (size_t k = 0; k < n; ++k) {
      const auto ch = static_cast<unsigned char>(from[k]);
      if (ch == '\r') {
        flushHeld();
        ++returns;
        continue;
      }
      flushReturns();
      if (ch == static_cast<unsigned char>(kMarkerUtf8[held])) {
        if (++held == kMarkerUtf8.size()) {
          held = 0;
          put(static_cast<unsigned char>(kMarker));
        }
        continue;
      }
      flushHeld();
      if (ch == static_cast<unsigned char>(kMarkerUtf8[0])) {
        held = 1;
        continue;
      }
      put(ch);
    }
    at_ += n;
    if (nl) {
      ++at_;
      break;
    }
  }
  flushHeld();
  // The position is counted here instead of asking the kernel for it.
  starts_.push_back(blockStart_ + static_cast<long>(at_));
  return Read::Ok;
}

void CommandFile::stepBack() {
  if (!f_ || starts_.size() < 2) return;
  starts_.pop_back();
  seekTo(starts_.back());
}

bool CommandFile::seekRecord(int n) {
  // From 5 to 3 pops two offsets; going forward must read, and fails if the records run out.
  if (!f_ || n < 0) return false;
  while (pos() > n) stepBack();
  Line<80> skip;
  while (pos() < n)
    if (next(skip) != Read::Ok) return false;
  return true;
}

void CommandFile::rewind() {
  if (!f_) return;
  starts_.assign(1, 0);
  std::clearerr(f_);
  // The file may have changed: nothing of the last block is kept.
  if (std::fseek(f_, 0, SEEK_SET) == 0) {
    blockStart_ = 0;
    at_ = filled_ = 0;
  }
}

void Files::closeHelp() {
  if (help) std::fclose(help);
  help = nullptr;
}

void Files::closeUnit3() {
  if (unit3) std::fclose(unit3);
  unit3 = nullptr;
}

}  // namespace velor
