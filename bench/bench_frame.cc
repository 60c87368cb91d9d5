// End-to-end analysis of a plane frame through the real program: 4 bays of
// 6 m, 4 storeys of 3.5 m (25 nodepoints, 36 beam2 elements), fixed bases,
// a lateral load at every floor and gravity loads at every floor node;
// nodepoints to member forces (setdof, femassembly/P, setbc, femsolve,
// printdispl, reactions, memberforc).  Reports the whole-process wall time
// (best and median of the runs) and the peak resident memory.
//   bench_frame [path/to/velor] [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Measures how long the program takes to analyse one generated frame, and how much memory it
// needs. The command text built here is written once to a directory named after the process id,
// and each run reads that same file in a fresh child process. Every run must exit with status 0,
// or the benchmark stops at once. Times and memory peaks are gathered across the runs, while the
// check for member forces reads the print file left by the last one.
std::string frameCommands() {
  std::ostringstream out;
  // Reals need a decimal point to be read as reals.
  out << std::fixed << std::setprecision(1);
  out << "* 4-bay, 4-storey plane frame\n";
  const int bays = 4, storeys = 4;
  // Numbers run along a level first, then upwards: node(0, 0) is 1, node(4, 0) is 5 and node(4, 4)
  // is 4 * 5 + 4 + 1 = 25.
  auto node = [&](int col, int level) { return level * (bays + 1) + col + 1; };
  for (int level = 0; level <= storeys; ++level)
    for (int col = 0; col <= bays; ++col)
      out << "nodepoint " << node(col, level) << " " << col * 6.0 << " " << level * 3.5 << "\n";
  out << "material 1 2.1E8 0.3 7.85\n";
  out << "geoproperty 1 0.02 2.0E-4\n";   // columns
  out << "geoproperty 2 0.015 3.5E-4\n";  // beams
  // Columns take elements 1 to 20 (4 storeys of 5) and beams 21 to 36 (4 levels of 4), so the last
  // beam is the 36 that main searches for.
  int e = 0;
  for (int level = 0; level < storeys; ++level)
    for (int col = 0; col <= bays; ++col)
      out << "beam2 " << ++e << " 1 1 " << node(col, level) << " " << node(col, level + 1) << "\n";
  for (int level = 1; level <= storeys; ++level)
    for (int col = 0; col < bays; ++col)
      out << "beam2 " << ++e << " 1 2 " << node(col, level) << " " << node(col + 1, level) << "\n";
  for (int col = 0; col <= bays; ++col) {
    out << "dbc " << node(col, 0) << " 0.0 0.0\n";
    out << "rbc/z " << node(col, 0) << " 0.0\n";
  }
  for (int level = 1; level <= storeys; ++level) {
    out << "f/x " << node(0, level) << " " << 5.0 * level << "\n";
    for (int col = 0; col <= bays; ++col) out << "f/y " << node(col, level) << " -40.0\n";
  }
  out << "setdof\n"
         "femassembly/P K\n"
         "setbc U F\n"
         "femsolve Kaa U F\n"
         "printdispl U\n"
         "reactions Kba U R\n"
         "memberforc U\n"
         "stop\n";
  return out.str();
}

struct Run {
  double seconds = 0;
  long maxRssKiB = 0;
  int status = -1;
};

Run runOnce(const fs::path& dir, const std::string& bin) {
  // Without this, output from an earlier run could pass for this one's; a file that does not exist
  // yet is no error here.
  fs::remove(dir / "frame.prt");
  fs::remove(dir / "velor.mlb");
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child changes directory, so the bare file names below resolve in dir while the
    // parent stays put. This is why main makes bin absolute first.
    if (chdir(dir.c_str()) != 0) _exit(127);
    FILE* devnull = std::fopen("/dev/null", "r+");
    if (devnull) {
      dup2(fileno(devnull), 0);
      dup2(fileno(devnull), 1);
      dup2(fileno(devnull), 2);
    }
    execl(bin.c_str(), bin.c_str(), "frame.dat", "frame.prt", "nohelp.hlp", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the stdio flush and exit handlers copied from the
    // parent, and 127 makes main stop.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, so an earlier run's peak cannot leak into the
  // figure.
  wait4(pid, &status, 0, &usage);
  const auto t1 = std::chrono::steady_clock::now();
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.maxRssKiB = usage.ru_maxrss;
  // A child ended by a signal has no exit code and gives -1, which main also counts as a failure.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : "./velor";
  // Text that is not a number reads as 0 and is raised to 1, so times is never empty below.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  bin = fs::absolute(bin).string();
  const fs::path dir = fs::temp_directory_path() / ("velor-bench-frame-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "frame.dat") << frameCommands();

  std::vector<double> times;
  long peak = 0;
  for (int k = 0; k < runs; ++k) {
    const Run r = runOnce(dir, bin);
    if (r.status != 0) {
      std::fprintf(stderr, "run %d: exit status %d (see %s)\n", k + 1, r.status, (dir / "frame.prt").c_str());
      // The directory stays in place here so that the print file named in the message can be read.
      return 1;
    }
    times.push_back(r.seconds);
    peak = std::max(peak, r.maxRssKiB);
  }
  std::ifstream prt(dir / "frame.prt");
  std::stringstream text;
  text << prt.rdbuf();
  const bool complete = text.str().find("ELEMENT  36") != std::string::npos;
  std::sort(times.begin(), times.end());
  std::printf("4-bay, 4-storey frame (25 nodepoints, 36 beam2, 75 equations), %d runs\n", runs);
  // With an even count this median is the upper of the two middle times: for 50 runs, times[25],
  // the 26th smallest.
  std::printf("  whole-process wall time: best %.2f ms, median %.2f ms\n", times.front() * 1e3,
              times[times.size() / 2] * 1e3);
  std::printf("  peak resident memory:    %.1f MiB\n", peak / 1024.0);
  std::printf("  member forces reported:  %s\n", complete ? "yes" : "NO");
  fs::remove_all(dir);
  return complete ? 0 : 1;
}
