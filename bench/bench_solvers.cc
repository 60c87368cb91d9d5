// Solver commands on 100 x 100 matrices through the real program, against
// the same kernels in a plain loop over in-memory arrays.
//   bench_solvers [path/to/velor]
// Each command's cost is the run time of a command file that repeats it,
// less the run time of the same file with the command replaced by "type",
// divided by the repetitions: microseconds per command, the reading and
// logging of its line included.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "solvers/cholesky_kernel.h"
#include "solvers/eigen_kernel.h"
#include "solvers/householder.h"
#include "solvers/lu_kernel.h"

using namespace velor;

namespace {

constexpr int kN = 100;
// Repetitions per command file: cheap commands need many, so that their
// total stands well above the run-to-run jitter of reading the setup.
constexpr int kReps = 200;
constexpr int kManyReps = 2000;
constexpr int kRuns = 7;

double runSeconds(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  int st = std::system(cmd.c_str());
  auto t1 = std::chrono::steady_clock::now();
  if (st == -1) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

// A deterministic, diagonally dominant matrix and a symmetric positive
// definite one, column-major.
std::vector<float> general() {
  std::vector<float> a(kN * kN);
  uint32_t seed = 7;
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      seed = seed * 1664525u + 1013904223u;
      a[j * kN + i] = static_cast<float>((seed >> 8) % 1000) / 1000.0f - 0.5f + (i == j ? 20.0f : 0.0f);
    }
  return a;
}
std::vector<float> spd() {
  std::vector<float> g = general(), s(kN * kN);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      double t = 0;
      for (int k = 0; k < kN; ++k) t += double(g[i * kN + k]) * g[j * kN + k];
      s[j * kN + i] = static_cast<float>(t / kN);
    }
  return s;
}

// The right-hand sides B (first column) and B10, column-major.
std::vector<float> rightHandSides() {
  std::vector<float> b(kN * 10);
  for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<float>(k % 13) - 6.0f;
  return b;
}

// read NAME (rows,cols) and its data lines, eight values per line.
void writeRead(std::ostream& f, const std::string& name, int rows, int cols, const std::vector<float>& v) {
  f << "read " << name << " (" << rows << "," << cols << ")\n";
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; j += 8) {
      char buf[32];
      f << " " << i << " " << j;
      for (int k = j; k < std::min(j + 8, cols + 1); ++k) {
        std::snprintf(buf, sizeof buf, " %.5f", v[(k - 1) * rows + (i - 1)]);
        f << buf;
      }
      f << "\n";
    }
}

std::string setup() {
  std::ostringstream f;
  writeRead(f, "A", kN, kN, general());
  writeRead(f, "S", kN, kN, spd());
  const std::vector<float> b = rightHandSides();
  writeRead(f, "B", kN, 1, b);
  writeRead(f, "B10", kN, 10, b);
  f << "factor S U\n";
  return f.str();
}

struct Bench {
  std::string bin, dir;
  double perCommandMicros(const std::string& prefix, const std::string& body, const std::string& baseBody,
                           int reps = kReps) {
    auto file = [&](const std::string& name, const std::string& b) {
      std::ofstream f(dir + "/" + name);
      f << setup() << prefix;
      for (int r = 0; r < reps; ++r) f << b;
      f << "stop\n";
    };
    file("t.dat", body);
    file("b.dat", baseBody);
    std::string base = "cd '" + dir + "' && rm -f *.prt *.mlb && '" + bin + "' ";
    double best = 1e9, bestBase = 1e9;
    for (int k = 0; k < kRuns; ++k) {
      best = std::min(best, runSeconds(base + "t.dat t.prt nohelp.hlp </dev/null >/dev/null 2>&1"));
      bestBase = std::min(bestBase, runSeconds(base + "b.dat b.prt nohelp.hlp </dev/null >/dev/null 2>&1"));
    }
    return (best - bestBase) / reps * 1e6;
  }
};

// Best time of one call; at least 20 calls and about 0.2 s in all.
double kernelMicros(const std::function<void()>& f) {
  double best = 1e9, total = 0;
  for (int k = 0; k < 20 || total < 2e5; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double, std::micro>(t1 - t0).count();
    best = std::min(best, t);
    total += t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  Bench b;
  b.bin = std::filesystem::absolute(argc > 1 ? argv[1] : "build/velor").string();
  auto dir = std::filesystem::temp_directory_path() / "velor-bench-solvers";
  std::filesystem::create_directories(dir);
  b.dir = dir.string();

  // The kernels alone, on copies of the same matrices and right-hand sides
  // (each call starts from B itself: a zero right-hand side would let the
  // forward substitution skip its work).
  const std::vector<float> a0 = general(), s0 = spd(), b0 = rightHandSides();
  std::vector<float> a, work(kN * kN), rhs(kN * 10), scale(kN), d(kN), e(kN);
  std::vector<int16_t> piv(kN);
  int16_t sign;
  const double kInvert = kernelMicros([&] {
    a = a0;
    lu::decompose(kN, a.data(), piv.data(), sign, scale.data());
    lu::invert(kN, a.data(), piv.data(), work.data());
  });
  a = a0;
  lu::decompose(kN, a.data(), piv.data(), sign, scale.data());
  const double kFirstSolve = kernelMicros([&] {
    a = a0;
    lu::decompose(kN, a.data(), piv.data(), sign, scale.data());
    std::copy_n(b0.begin(), kN, rhs.begin());
    lu::substitute(kN, a.data(), piv.data(), 1, rhs.data(), kN);
  });
  a = a0;
  lu::decompose(kN, a.data(), piv.data(), sign, scale.data());
  const double kSubst1 = kernelMicros([&] {
    std::copy_n(b0.begin(), kN, rhs.begin());
    lu::substitute(kN, a.data(), piv.data(), 1, rhs.data(), kN);
  });
  const double kSubst10 = kernelMicros([&] {
    rhs = b0;
    lu::substitute(kN, a.data(), piv.data(), 10, rhs.data(), kN);
  });
  const double kFactor = kernelMicros([&] { cholesky::factorise(kN, s0.data(), work.data()); });
  const double kSolveC = kernelMicros([&] {
    std::vector<float> u = work;
    std::copy_n(b0.begin(), kN, rhs.begin());
    cholesky::solve(kN, u.data(), 1, rhs.data(), kN);
  });
  const double kHouse = kernelMicros([&] {
    std::vector<double> aw(a0.begin(), a0.end()), bw(b0.begin(), b0.begin() + kN);
    householder::leastSquares(kN, kN, aw.data(), kN, 1, bw.data(), kN);
  });
  const double kEigen = kernelMicros([&] {
    a = s0;
    eigen::symmetricEigen(kN, a.data(), d.data(), e.data());
  });

  struct Row {
    const char* what;
    double command, kernel;
  };
  const std::string none = "type\n";
  std::vector<Row> rows = {
      {"invert A AI (factorising)", b.perCommandMicros("", "invert A AI\ndelete/s A\n", "type\ndelete/s A\n"), kInvert},
      {"solve A X B, first (factorising)", b.perCommandMicros("", "solve A X B\ndelete/s A\n", "type\ndelete/s A\n"),
       kFirstSolve},
      {"solve A X B, stored factorisation", b.perCommandMicros("decomposit A\n", "solve A X B\n", none, kManyReps),
       kSubst1},
      {"solve A X B10, stored factorisation", b.perCommandMicros("decomposit A\n", "solve A X B10\n", none, kManyReps),
       kSubst10},
      {"factor S F", b.perCommandMicros("", "factor S F\n", none), kFactor},
      {"solve/c U X B", b.perCommandMicros("", "solve/c U X B\n", none, kManyReps), kSolveC},
      {"solve/h A X B", b.perCommandMicros("", "solve/h A X B\n", none), kHouse},
      {"eigen S V L", b.perCommandMicros("", "eigen S V L\n", none), kEigen},
  };
  std::printf("%-40s %14s %14s %8s\n", "100 x 100", "command (us)", "kernel (us)", "ratio");
  for (const auto& r : rows)
    std::printf("%-40s %14.0f %14.0f %8.1f\n", r.what, r.command, r.kernel, r.command / r.kernel);
  std::printf("first solve / repeated solve: %.1f\n", rows[1].command / rows[2].command);
  std::filesystem::remove_all(dir);
  return 0;
}
