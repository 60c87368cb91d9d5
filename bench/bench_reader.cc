// Reader throughput: a generated 100,000-line command file run headless
// through the real program, and the start-up time to the first command.
//   bench_reader [path/to/velor]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
// Times shell commands that start the program on generated input. One large file gives the reading
// rate from a single run, and a file holding just "stop" gives the start-up cost as the best of
// 20. Both figures include the shell, the cd and the rm that precede the program.
double runSeconds(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int st = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (st == -1) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : "build/velor";
  bin = std::filesystem::absolute(bin).string();
  // A folder of this run's own: benchmarks started side by side must not
  // remove each other's print files.
  auto dir = std::filesystem::temp_directory_path() / ("velor-bench-reader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int lines = 100000;
  {
    std::ofstream f(dir / "big.dat");
    for (int i = 0; i < lines; ++i) {
      switch (i % 4) {
        case 0: f << "* comment line " << i << "\n"; break;
        case 1: f << "type A" << i % 7 << " 12 -3 2.5 x.dat 2#101 (4,5)\n"; break;
        case 2: f << "define M" << i % 5 << " (4,4) 1.5\n"; break;
        default: f << "define V" << i % 3 << " (12,1)\n"; break;
      }
    }
    std::ofstream(dir / "one.dat") << "stop\n";
  }
  std::string base = "cd '" + dir.string() + "' && rm -f *.prt && '" + bin + "' ";
  double t = runSeconds(base + "big.dat big.prt </dev/null >/dev/null 2>&1");
  std::uintmax_t printBytes = std::filesystem::file_size(dir / "big.prt");
  double best = 1e9;
  for (int i = 0; i < 20; ++i) best = std::min(best, runSeconds(base + "one.dat one.prt </dev/null >/dev/null 2>&1"));
  std::printf("reader: %d lines in %.3f s = %.0f lines/s (print file %ju bytes)\n", lines, t, lines / t,
              printBytes);
  std::printf("start-up to stop (whole process, best of 20): %.2f ms\n", best * 1000);
  std::filesystem::remove_all(dir);
  return 0;
}
