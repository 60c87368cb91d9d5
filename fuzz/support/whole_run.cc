#include "support/whole_run.h"

#include "support/invariants.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <streambuf>

#include "core/files.h"
#include "core/main_loop.h"
#include "core/platform.h"
#include "core/session.h"

namespace velor::fuzz {

namespace {

// Accepts and drops everything: the transcript is produced (and costs what
// it costs) but not kept.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The files of a run are small and read or written once: plain system
// calls, without the buffers and locale of a file stream for each.
std::string slurp(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  // One byte more than the file holds: the read that finds its end needs room.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(std::max<size_t>(2 * bytes.size(), 4096));
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

constexpr std::string_view kBasePrefix = "velor-fuzz-";

// Removes the folders of earlier processes that ended without removing
// theirs (a finding ends the process at once): their names carry the
// process number, and a process that no longer exists needs nothing there.
void removeFoldersOfEndedProcesses(const std::string& where) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, kBasePrefix.size(), kBasePrefix) != 0) continue;
    const std::string rest = name.substr(kBasePrefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// One folder per process holds the scratch folders of its inputs; it goes
// when the process ends normally, or at the start of a later process when
// this one ended at a finding.  It lies in memory (/dev/shm) where the
// machine has that: a file system on disk costs more per input in creating
// and removing files than the whole run.  VELOR_FUZZ_TMP names another place.
// (Kept on the heap for good: the exit handler that removes it runs after
// the static objects are gone.)
const std::string& baseFolder() {
  static const std::string* base = [] {
    const char* chosen = std::getenv("VELOR_FUZZ_TMP");
    const char* tmp = std::getenv("TMPDIR");
    std::string where = chosen && *chosen                          ? chosen
                        : ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                        : tmp && *tmp                           ? tmp
                                                                : "/tmp";
    removeFoldersOfEndedProcesses(where);
    auto* t = new std::string(where + "/" + std::string(kBasePrefix) + std::to_string(::getpid()) + "-XXXXXX");
    if (!mkdtemp(t->data())) {
      std::perror("velor fuzz: cannot make a scratch folder");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(baseFolder(), ec);
    });
    return t;
  }();
  return *base;
}

void writeFile(const std::string& name, const std::string& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Empties and removes a run's folder, open as `dir` (closed here).  What a
// run leaves there is a few files (the program's file names are confined
// to the folder), so one read of the folder and an unlinkat for each does
// it; should anything be left (a folder, more entries than one read
// returns), the general removal takes the rest.
void removeRunFolder(int dir, const std::string& folder) {
  if (dir >= 0) {
    alignas(8) char buffer[8192];
    const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      ::unlinkat(dir, name, 0);
    }
    ::close(dir);
  }
  if (::rmdir(folder.c_str()) == 0) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  // Inputs that left their folders behind would fill the memory they lie in.
  require(!std::filesystem::exists(folder, ec) && !ec, "the scratch folder of an input was not removed");
}

// The folder the process works in, where every run returns (open for good).
int homeFolder() {
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return home;
}

}  // namespace

Split splitAtNul(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t nul = all.find('\0');
  if (nul == std::string_view::npos) return {all, {}, false};
  return {all.substr(0, nul), all.substr(nul + 1), true};
}

RunInput splitInput(const uint8_t* data, size_t size) {
  RunInput in;
  auto [commands, rest, hasKeys] = splitAtNul(data, size);
  in.commandFile = std::string(commands);
  size_t nul = rest.find('\0');
  in.keys = std::string(rest.substr(0, nul));
  if (nul != std::string_view::npos) {
    in.args.clear();
    std::string_view list = rest.substr(nul + 1);
    size_t start = 0;
    // A handful of arguments is all start-up looks at.
    while (start < list.size() && in.args.size() < 16) {
      size_t end = list.find('\n', start);
      if (end == std::string_view::npos) end = list.size();
      in.args.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return in;
}

std::string joinInput(const RunInput& in) {
  std::string out = in.commandFile;
  out += '\0';
  out += in.keys;
  out += '\0';
  for (size_t k = 0; k < in.args.size(); ++k) {
    if (k > 0) out += '\n';
    out += in.args[k];
  }
  return out;
}

RunResult runWhole(const RunInput& in, const std::function<void(Session&)>& check,
                   const std::function<void(Session&, int)>& afterCommand) {
  confineFilesToCurrentFolder(true);
  std::string folder = baseFolder() + "/run-XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::perror("velor fuzz: cannot make a scratch folder");
    std::abort();
  }
  const int home = homeFolder();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (home < 0 || dir < 0 || ::fchdir(dir) != 0) {
    std::perror("velor fuzz: cannot enter the scratch folder");
    std::abort();
  }
  writeFile("run.dat", in.commandFile);
  for (const auto& [name, bytes] : in.files) writeFile(name, bytes);

  RunResult r;
  std::istringstream keys(in.keys);
  NullBuffer drop;
  std::ostream out(&drop);
  std::ostringstream err;
  FixedClock clock(TimeOfDay{10, 20, 30, 0, 24, 12, 2026});
  // Runs nothing: inputs may type any command, and each one "succeeds".
  NoShell shell(0);
  std::string printPath;
  ProgramIo io{keys, out, err, clock, shell, false, [&](Session& s) {
                 printPath = s.files.print.path();
                 if (check) check(s);
               },
               afterCommand};
  // The folder goes whatever happens in the run, also when an exception
  // passes through on its way to end the process.
  struct Cleanup {
    int home, dir;
    std::string folder;
    ~Cleanup() {
      if (::fchdir(home) != 0) std::perror("velor fuzz: cannot leave the scratch folder");
      removeRunFolder(dir, folder);
    }
  } cleanup{home, dir, folder};
  r.status = runVelor(in.args, io);
  if (!printPath.empty()) r.printFile = slurp(printPath);
  r.output = err.str();
  // Every run: its exit status agrees with what its print file tells.
  const std::string why = statusVerdict(r.status, r.printFile);
  require(why.empty(), "exit status: " + why);
  return r;
}

}  // namespace velor::fuzz

// The fuzzing engine writes the input of a finding while the run is still
// in its scratch folder: a path it was given relative to where it started
// (the default is the current folder) is made absolute first, so that the
// input lands there and survives the folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  std::string here;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    here = cwd;
    std::free(cwd);
  }
  if (here.empty()) return 0;
  bool named = false;
  for (int k = 0; k < *argc; ++k) {
    std::string a = (*argv)[k];
    for (std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (a.compare(0, flag.size(), flag) != 0) continue;
      named = true;
      if (a.size() > flag.size() && a[flag.size()] != '/') a.insert(flag.size(), here + "/");
    }
    args.push_back(a);
  }
  if (!named) args.push_back("-artifact_prefix=" + here + "/");
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
  return 0;
}

namespace velor::fuzz {

void require(bool condition, std::string_view what) {
  if (condition) return;
  std::fprintf(stderr, "velor fuzz: invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  __builtin_trap();
}

}  // namespace velor::fuzz
