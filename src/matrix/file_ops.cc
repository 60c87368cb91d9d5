/*
 * Reads and writes whole files for the file commands, and settles which file a typed name means
 * and whether the run already has it open. A write fills a temporary file beside the target, syncs
 * it to disk and only then gives it the final name by link or rename. The caller's `unit` holds
 * the stream during a transfer and is null again once that stream is closed. Failures come back as
 * result codes, with a reason in the optional `why` that explain can print.
 */
#include "matrix/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/session.h"

namespace velor::fileops {

namespace {

// "d/a" gives "d", "/a" gives "/" and a bare "a" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void setWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// Reads errno, so it must be called before any clean-up call that could overwrite it.
std::string systemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// An inode number is unique only within its device, so both must agree.
bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statPath(const std::string& path, struct stat& st) {
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool statOpen(std::FILE* f, struct stat& st) { return f && ::fstat(fileno(f), &st) == 0; }

// The permissions an ordinary new file gets here (0666 less the umask).
mode_t newFileMode() {
  // The umask can be read only by setting it, so it is put back at once. A umask of 022 gives
  // 0644; without this the file would keep the owner-only mode mkstemp gives it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Moves tmp to path only when path does not exist.  A hard link is atomic
// and refuses an existing name on every local file system; where links are
// not supported the no-replace rename does the same.
WriteResult placeNew(const std::string& tmp, const std::string& path, std::string* why) {
  if (::link(tmp.c_str(), path.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return WriteResult::Ok;
  }
  if (errno == EEXIST) {
    ::unlink(tmp.c_str());
    return WriteResult::Exists;
  }
#ifdef RENAME_NOREPLACE
  // Unlike the link above, a successful rename uses up the temporary name, so nothing is left to
  // unlink.
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
    return WriteResult::Ok;
  if (errno == EEXIST) {
    ::unlink(tmp.c_str());
    return WriteResult::Exists;
  }
#endif
  setWhy(why, systemReason("cannot place the new file"));
  ::unlink(tmp.c_str());
  return WriteResult::Failed;
}

}  // namespace

bool entryExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string spelling(const FileName& lowerCase, const FileName& asTyped) {
  std::string lower = lowerCase.str();
  std::string typed = asTyped.str();
  if (typed.empty() || typed == lower) return lower;
  // The file of exactly the name typed is the one meant; the lower-case file
  // stands in for it only when there is none (names written for systems
  // that ignore case).
  if (entryExists(typed)) return typed;
  if (entryExists(lower)) return lower;
  return typed;
}

WriteResult writeAtomically(const std::string& path, std::string_view bytes, bool mustBeNew,
                            std::FILE*& unit, std::string* why) {
  if (path.empty()) {
    setWhy(why, "no file name");
    return WriteResult::Failed;
  }
  if (!fileNameAllowed(path)) {
    setWhy(why, "outside the folder this run is confined to");
    return WriteResult::Failed;
  }
  // In the target's own directory, because neither link nor rename can cross file systems.
  std::string tmp = directoryOf(path) + "/.velor-XXXXXX";
  // mkstemp writes the name it chose over the X's in tmp, which the later steps then use.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    setWhy(why, systemReason("cannot create a file in the directory"));
    return WriteResult::Failed;
  }
  ::fchmod(fd, newFileMode());
  unit = ::fdopen(fd, "wb");
  if (!unit) {
    setWhy(why, systemReason("cannot open the new file"));
    ::close(fd);
    ::unlink(tmp.c_str());
    return WriteResult::Failed;
  }
  // Each step runs only if the one before succeeded, so errno still belongs to the first failure
  // when the reason is composed. The sync puts the data on disk before the final name leads to it.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), unit) == bytes.size();
  ok = ok && std::fflush(unit) == 0;
  ok = ok && ::fsync(fileno(unit)) == 0;
  if (!ok) setWhy(why, systemReason("cannot write the file"));
  // Closed even after a failed write, but a close error is reported only when there was no earlier
  // one.
  if (std::fclose(unit) != 0 && ok) {
    ok = false;
    setWhy(why, systemReason("cannot close the file"));
  }
  unit = nullptr;
  if (!ok) {
    ::unlink(tmp.c_str());
    return WriteResult::Failed;
  }
  if (mustBeNew) return placeNew(tmp, path, why);
  // The rename replaces an existing file in one step: other readers see the old content or the
  // new, not a mixture.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    setWhy(why, systemReason("cannot replace the file"));
    ::unlink(tmp.c_str());
    return WriteResult::Failed;
  }
  return WriteResult::Ok;
}

ReadResult readWhole(const std::string& path, size_t maxBytes, std::string& out, std::FILE*& unit,
                     std::string* why) {
  out.clear();
  struct stat st {};
  // A directory or device counts as Missing too, and no reason is set for it.
  if (!statPath(path, st) || !S_ISREG(st.st_mode)) return ReadResult::Missing;
  if (!fileNameAllowed(path)) {
    setWhy(why, "outside the folder this run is confined to");
    return ReadResult::Failed;
  }
  unit = std::fopen(path.c_str(), "rb");
  if (!unit) {
    setWhy(why, systemReason("cannot open the file"));
    return ReadResult::Failed;
  }
  ReadResult result = ReadResult::Ok;
  char buf[8192];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, unit);
    if (n > 0) {
      // Tested before appending, so `out` does not grow past the bound. With a bound of 10000, a
      // first block of 8192 fits and a second of 2000 gives TooLarge; exactly 10000 bytes pass.
      if (out.size() + n > maxBytes) {
        result = ReadResult::TooLarge;
        setWhy(why, "the file is larger than any file of this kind");
        break;
      }
      out.append(buf, n);
    }
    // A short block means the end or an error. A file of exactly 8192 bytes takes a second read,
    // which returns 0.
    if (n < sizeof buf) {
      if (std::ferror(unit)) {
        result = ReadResult::Failed;
        setWhy(why, systemReason("cannot read the file"));
      }
      break;
    }
  }
  std::fclose(unit);
  unit = nullptr;
  if (result != ReadResult::Ok) out.clear();
  return result;
}

bool fileArgumentCut(const Session& s, int k) {
  const ControlRecord& c = s.ctl;
  if (k < 1 || k > c.nFiles) return false;
  // c.size() is the fixed room of a name, not the length of its text. With room for 30, a recorded
  // length of 34 means cut, while 30 still fits.
  const FileName& typed = c.argFilesAsTyped[static_cast<size_t>(k)];
  // The reader records each file-name token's full length, on the command
  // line and on every continuation line alike.
  return c.argFileLen[static_cast<size_t>(k)] > static_cast<int>(typed.c.size());
}

int firstCutFileArgument(const Session& s) {
  for (int k = 1; k <= s.ctl.nFiles; ++k)
    if (fileArgumentCut(s, k)) return k;
  return 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Two names without a file are not the same file, even when spelt alike.
  return statPath(a, sa) && statPath(b, sb) && sameIdentity(sa, sb);
}

bool openOnAnyUnit(const Session& s, const std::string& path) {
  struct stat target {};
  // The comparison needs an existing file, so a name that leads to none is reported as not open.
  if (!statPath(path, target)) return false;
  struct stat st {};
  if (statPath(s.lib.file.path(), st) && s.lib.file.isOpen() && sameIdentity(st, target)) return true;
  // Help and unit 3 are bare streams, so their identity comes from the open descriptor; the
  // library, print and command files are compared through their stored paths.
  if (statOpen(s.files.help, st) && sameIdentity(st, target)) return true;
  if (statOpen(s.files.unit3, st) && sameIdentity(st, target)) return true;
  if (s.files.print.isOpen() && statPath(s.files.print.path(), st) && sameIdentity(st, target)) return true;
  if (s.files.command.isOpen() && statPath(s.files.command.path(), st) && sameIdentity(st, target))
    return true;
  return false;
}

Unit3Closer::~Unit3Closer() { s.files.closeUnit3(); }

std::string fileArgument(const Session& s, int k) {
  // k is not checked here, so the caller must keep it within 1..nFiles.
  return spelling(s.ctl.argFiles[k], s.ctl.argFilesAsTyped[k]);
}

void explain(Session& s, std::string_view command, const std::string& why) {
  if (!why.empty()) printf77(s, "(1X,A,A,A)", command, ": ", why);
}

}  // namespace velor::fileops
