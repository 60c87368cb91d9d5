#include "core/files.h"

#include <sys/stat.h>

#include <cerrno>

#include "console/console.h"

namespace velor {

bool fileExists(const std::string& path) {
  struct stat st {};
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
  if (!f_) return;
  std::string_view t = trimRight(text);
  bool plain = true;
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 127 || static_cast<unsigned char>(c) < 32) {
      plain = false;
      break;
    }
  if (t.empty()) {
    // (an empty view may carry no buffer at all)
  } else if (plain) {
    std::fwrite(t.data(), 1, t.size(), f_);
  } else {
    std::string u = cp437ToUtf8(t);
    std::fwrite(u.data(), 1, u.size(), f_);
  }
  std::fputc('\n', f_);
}

void PrintFile::flush() {
  if (!f_) return;
  errno = 0;
  if (std::fflush(f_) != 0 || std::ferror(f_)) noteFailure();
}

bool CommandFile::open(const std::string& path) {
  close();
  if (!fileNameAllowed(path)) return false;
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) return false;
  path_ = path;
  starts_.assign(1, 0);
  offset_ = 0;
  return true;
}

void CommandFile::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  starts_.assign(1, 0);
  offset_ = 0;
}

CommandFile::Read CommandFile::next(Line<80>& line, bool* overlong) {
  line.clear();
  if (overlong) *overlong = false;
  if (!f_) return Read::End;
  int col = 0;
  int ch;
  bool any = false;
  // One thread reads the file: the unlocked read is safe, and the position
  // is counted here instead of asking the kernel for it line by line.
  while ((ch = getc_unlocked(f_)) != EOF) {
    any = true;
    ++offset_;
    if (ch == '\n') break;
    if (ch == '\r') continue;
    if (col < 80) {
      // Tabs and other control bytes would break the fixed columns; they
      // read as blanks.
      line(col + 1) = (ch < 32 || ch == 127) ? ' ' : static_cast<char>(ch);
      ++col;
    } else if (overlong && ch != ' ') {
      *overlong = true;
    }
  }
  if (!any) {
    if (std::ferror(f_)) return Read::Error;
    return Read::End;
  }
  starts_.push_back(offset_);
  return Read::Ok;
}

void CommandFile::stepBack() {
  if (!f_ || starts_.size() < 2) return;
  starts_.pop_back();
  std::clearerr(f_);
  if (std::fseek(f_, starts_.back(), SEEK_SET) == 0) offset_ = starts_.back();
}

bool CommandFile::seekRecord(int n) {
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
  if (std::fseek(f_, 0, SEEK_SET) == 0) offset_ = 0;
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
