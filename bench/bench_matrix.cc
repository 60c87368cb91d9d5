// Matrix command timings on full-size operands, measured through the real
// program.  The largest square matrix the library holds is 100 x 100 (a
// matrix has at most 10112 values); the other commands use 127 x 79.  For
// each command for each command a generated command file repeats it many times
// after a set-up, and the time of the set-up alone is subtracted.  Also the
// cost of mult against the same triple loop with double accumulation
// written directly here.
//   bench_matrix [path/to/velor]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double runSeconds(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int st = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (st == -1) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

// Square operands A, B of 100 x 100, tall ones G, H of 127 x 79, and a
// source S made by a command (so that partition accepts it).
constexpr const char* kSetUp =
    "define A (100,100) 1.5\n"
    "define B (100,100) 0.25\n"
    "define G (127,79) 1.5\n"
    "define H (127,79) 0.25\n"
    "scale G S 2.0\n";

struct Case {
  const char* name;
  const char* command;
  int repeats;
};

const Case kCases[] = {
    {"mult 100 x 100 by 100 x 100", "mult A B C", 300},
    {"add 127 x 79", "add G H C", 2000},
    {"transpose 127 x 79 into a new 79 x 127", "transpose G T", 2000},
    {"print 127 x 79 (fixed layout)", "print G", 200},
    {"partition 127 x 79 into four blocks", "partition S P(64,63|40,39)", 1000},
};

// Best of `tries` runs of the command file (seconds); a run whose print
// file shows an error menu does not count as a timing.
double best(const fs::path& dir, const std::string& bin, const std::string& file, int tries) {
  const std::string cmd = "cd '" + dir.string() + "' && rm -f *.prt velor.mlb && '" + bin + "' " + file +
                          " out.prt nohelp.hlp </dev/null >/dev/null 2>&1";
  double t = 1e9;
  for (int k = 0; k < tries; ++k) t = std::min(t, runSeconds(cmd));
  std::ifstream in(dir / "out.prt");
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (printed.find("Error_Code") != std::string::npos) {
    std::fprintf(stderr, "%s failed:\n%s\n", file.c_str(), printed.c_str());
    std::exit(2);
  }
  return t;
}

// The same product as the mult command computes, written directly.
double directMultSeconds(int repeats) {
  const int n = 100;
  std::vector<float> a(n * n, 1.5f), b(n * n, 0.25f), c(n * n);
  double checksum = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) {
    a[r % (n * n)] += 1.0f;  // keeps the compiler from hoisting the work
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += static_cast<double>(a[k * n + i]) * b[j * n + k];
        c[j * n + i] = static_cast<float>(sum);
      }
    checksum += c[r % (n * n)];
  }
  auto t1 = std::chrono::steady_clock::now();
  if (checksum == 42.0) std::printf(" ");
  return std::chrono::duration<double>(t1 - t0).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : "build/velor";
  bin = fs::absolute(bin).string();
  const fs::path dir = fs::temp_directory_path() / "velor-bench-matrix";
  fs::create_directories(dir);
  std::ofstream(dir / "setup.dat") << kSetUp << "stop\n";
  const double setUp = best(dir, bin, "setup.dat", 5);

  double multMicros = 0;
  std::printf("%-40s %12s\n", "command (through the program)", "us/command");
  for (const Case& c : kCases) {
    {
      std::ofstream f(dir / "case.dat");
      f << kSetUp;
      for (int k = 0; k < c.repeats; ++k) f << c.command << "\n";
      f << "stop\n";
    }
    const double t = best(dir, bin, "case.dat", 3);
    const double micros = (t - setUp) / c.repeats * 1e6;
    if (std::string(c.command).rfind("mult", 0) == 0) multMicros = micros;
    std::printf("%-40s %12.1f\n", c.name, micros);
  }
  const double direct = directMultSeconds(300) * 1e6;
  const double ratio = multMicros / direct;
  std::printf("direct triple loop, double accumulation  %12.1f\n", direct);
  std::printf("mult / direct loop: %.2f (limit 3.00) %s\n", ratio, ratio <= 3.0 ? "ok" : "TOO SLOW");
  fs::remove_all(dir);
  return ratio <= 3.0 ? 0 : 1;
}
