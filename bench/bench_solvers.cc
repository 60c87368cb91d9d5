// Solver commands on 100 x 100 matrices through the real program, against
// the same kernels in a plain loop over in-memory arrays.
//   bench_solvers [--smoke] [path/to/velor]
// Each command's cost is the run time of a command file that repeats it,
// less the run time of the same file with the command replaced by "type",
// divided by the repetitions: microseconds per command, the reading and
// logging of its line included.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
  int runs = kRuns;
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
    for (int k = 0; k < runs; ++k) {
      best = std::min(best, runSeconds(base + "t.dat t.prt nohelp.hlp </dev/null >/dev/null 2>&1"));
      bestBase = std::min(bestBase, runSeconds(base + "b.dat b.prt nohelp.hlp </dev/null >/dev/null 2>&1"));
    }
    // Jitter can make the difference of two short runs negative: it is
    // reported as zero, never as a negative cost.
    return std::max(0.0, (best - bestBase) / reps * 1e6);
  }
};

// Best time of one call; at least `calls` calls and about `budget` us in all.
double kernelMicros(const std::function<void()>& f, int calls = 20, double budget = 2e5) {
  double best = 1e9, total = 0;
  for (int k = 0; k < calls || total < budget; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    const double t = std::chrono::duration<double, std::micro>(t1 - t0).count();
    best = std::min(best, t);
    total += t;
  }
  return best;
}

// A matrix of any order, as general() and spd() make them for kN.
std::vector<float> generalOf(int n) {
  std::vector<float> a(static_cast<size_t>(n) * n);
  uint32_t seed = 7;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      a[static_cast<size_t>(j) * n + i] =
          static_cast<float>((seed >> 8) % 1000) / 1000.0f - 0.5f + (i == j ? 20.0f : 0.0f);
    }
  return a;
}
std::vector<float> spdOf(int n) {
  if (n == kN) return spd();  // the matrix the command runs use
  // Larger orders: the symmetric part of generalOf(n), made diagonally
  // dominant (so positive definite) in O(n^2) instead of G'G's O(n^3).
  std::vector<float> g = generalOf(n), s(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      s[static_cast<size_t>(j) * n + i] = 0.5f * (g[static_cast<size_t>(j) * n + i] + g[static_cast<size_t>(i) * n + j]) +
                                          (i == j ? 0.25f * n : 0.0f);
  return s;
}

// The kernels of the four operations on matrices of order n.
struct KernelSet {
  int n;
  std::vector<float> a0, s0, b0, a, work, rhs, scale, d, e;
  std::vector<int16_t> piv;
  int16_t sign = 1;
  explicit KernelSet(int order)
      : n(order), a0(generalOf(order)), s0(spdOf(order)), b0(order), a(a0), work(a0.size()), rhs(order),
        scale(order), d(order), e(order), piv(order) {
    for (int k = 0; k < n; ++k) b0[k] = static_cast<float>(k % 13) - 6.0f;
  }
  void invert() {
    a = a0;
    lu::decompose(n, a.data(), piv.data(), sign, scale.data());
    lu::invert(n, a.data(), piv.data(), work.data());
  }
  void solve() {
    a = a0;
    lu::decompose(n, a.data(), piv.data(), sign, scale.data());
    rhs = b0;
    lu::substitute(n, a.data(), piv.data(), 1, rhs.data(), n);
  }
  void factor() { cholesky::factorise(n, s0.data(), work.data()); }
  void eigen() {
    a = s0;
    eigen::symmetricEigen(n, a.data(), d.data(), e.data());
  }
};

#ifdef VELOR_BENCH_LAPACK
// LAPACK's single-precision routines of the same families, one thread.
extern "C" {
void sgetrf_(const int*, const int*, float*, const int*, int*, int*);
void sgetri_(const int*, float*, const int*, const int*, float*, const int*, int*);
void sgesv_(const int*, const int*, float*, const int*, int*, float*, const int*, int*);
void spotrf_(const char*, const int*, float*, const int*, int*);
void ssyev_(const char*, const char*, const int*, float*, const int*, float*, float*, const int*, int*);
void openblas_set_num_threads(int);
}
struct LapackSet {
  int n, info = 0, lwork;
  std::vector<float> a0, s0, b0, a, b, w, work;
  std::vector<int> ipiv;
  explicit LapackSet(const KernelSet& k)
      : n(k.n), lwork(64 * k.n), a0(k.a0), s0(k.s0), b0(k.b0), a(a0), b(b0), w(n), work(lwork), ipiv(n) {}
  void invert() {
    a = a0;
    sgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
    sgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
  }
  void solve() {
    a = a0;
    b = b0;
    const int one = 1;
    sgesv_(&n, &one, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  }
  void factor() {
    a = s0;
    spotrf_("U", &n, a.data(), &n, &info);
  }
  void eigen() {
    a = s0;
    ssyev_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  // --smoke: one pass of everything at the smallest size, to show that the
  // benchmark runs (the test suite's use); its figures mean nothing.
  bool smoke = false;
  std::string bin = "build/velor";
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--smoke")
      smoke = true;
    else
      bin = argv[k];
  }
  Bench b;
  b.bin = std::filesystem::absolute(bin).string();
  auto dir = std::filesystem::temp_directory_path() / ("velor-bench-solvers-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  b.dir = dir.string();
  if (smoke) b.runs = 1;
  const int reps = smoke ? 2 : kReps, manyReps = smoke ? 2 : kManyReps;
  const int calls = smoke ? 1 : 20;
  const double budget = smoke ? 0.0 : 2e5;
#ifdef VELOR_BENCH_LAPACK
  openblas_set_num_threads(1);
#endif

  // The kernels alone, on copies of the same matrices and right-hand sides
  // (each call starts from B itself: a zero right-hand side would let the
  // forward substitution skip its work).
  KernelSet k100(kN);
  std::vector<float>& a = k100.a;
  const std::vector<float> b0 = rightHandSides();
  std::vector<float> work(kN * kN), rhs(kN * 10);
  auto time = [&](const std::function<void()>& f) { return kernelMicros(f, calls, budget); };
  const double kInvert = time([&] { k100.invert(); });
  const double kFirstSolve = time([&] { k100.solve(); });
  a = k100.a0;
  lu::decompose(kN, a.data(), k100.piv.data(), k100.sign, k100.scale.data());
  const double kSubst1 = time([&] {
    std::copy_n(b0.begin(), kN, rhs.begin());
    lu::substitute(kN, a.data(), k100.piv.data(), 1, rhs.data(), kN);
  });
  const double kSubst10 = time([&] {
    rhs = b0;
    lu::substitute(kN, a.data(), k100.piv.data(), 10, rhs.data(), kN);
  });
  const double kFactor = time([&] { k100.factor(); });
  cholesky::factorise(kN, k100.s0.data(), work.data());
  const double kSolveC = time([&] {
    std::vector<float> u = work;
    std::copy_n(b0.begin(), kN, rhs.begin());
    cholesky::solve(kN, u.data(), 1, rhs.data(), kN);
  });
  const double kHouse = time([&] {
    std::vector<double> aw(k100.a0.begin(), k100.a0.end()), bw(b0.begin(), b0.begin() + kN);
    householder::leastSquares(kN, kN, aw.data(), kN, 1, bw.data(), kN);
  });
  const double kEigen = time([&] { k100.eigen(); });

  struct Row {
    const char* what;
    double command, kernel, lapack;
    const char* lapackName;
  };
  const double none = -1;
  double lInvert = none, lSolve = none, lFactor = none, lEigen = none;
#ifdef VELOR_BENCH_LAPACK
  LapackSet l100(k100);
  lInvert = time([&] { l100.invert(); });
  lSolve = time([&] { l100.solve(); });
  lFactor = time([&] { l100.factor(); });
  lEigen = time([&] { l100.eigen(); });
#endif
  const std::string typeLine = "type\n";
  std::vector<Row> rows = {
      {"invert A AI (factorising)", b.perCommandMicros("", "invert A AI\ndelete/s A\n", "type\ndelete/s A\n", reps),
       kInvert, lInvert, "sgetrf+sgetri"},
      {"solve A X B, first (factorising)",
       b.perCommandMicros("", "solve A X B\ndelete/s A\n", "type\ndelete/s A\n", reps), kFirstSolve, lSolve,
       "sgesv"},
      {"solve A X B, stored factorisation", b.perCommandMicros("decomposit A\n", "solve A X B\n", typeLine, manyReps),
       kSubst1, none, ""},
      {"solve A X B10, stored factorisation",
       b.perCommandMicros("decomposit A\n", "solve A X B10\n", typeLine, manyReps), kSubst10, none, ""},
      {"factor S F", b.perCommandMicros("", "factor S F\n", typeLine, reps), kFactor, lFactor, "spotrf"},
      {"solve/c U X B", b.perCommandMicros("", "solve/c U X B\n", typeLine, manyReps), kSolveC, none, ""},
      {"solve/h A X B", b.perCommandMicros("", "solve/h A X B\n", typeLine, reps), kHouse, none, ""},
      {"eigen S V L", b.perCommandMicros("", "eigen S V L\n", typeLine, reps), kEigen, lEigen, "ssyev"},
  };
  std::printf("%-38s %9s %9s %9s %8s %8s  %s\n", "100 x 100, microseconds", "command", "kernel", "LAPACK",
              "cmd/LAP", "ker/LAP", "LAPACK routine (one thread)");
  for (const auto& r : rows) {
    std::printf("%-38s %9.1f %9.1f", r.what, r.command, r.kernel);
    if (r.lapack > 0)
      std::printf(" %9.1f %8.2f %8.2f  %s\n", r.lapack, r.command / r.lapack, r.kernel / r.lapack, r.lapackName);
    else
      std::printf(" %9s %8s %8s\n", "-", "-", "-");
  }
  if (rows[2].command > 0) std::printf("first solve / repeated solve: %.1f\n", rows[1].command / rows[2].command);

  // How the kernels' cost grows with the order: the exponent between
  // consecutive sizes, log(t2 / t1) / log(n2 / n1).
  std::vector<int> sizes = {100, 200, 400, 800, 1600};
  if (smoke) sizes = {100};
  std::printf("\n%-10s %12s %12s %12s %12s   (kernels, microseconds; exponent of growth after each)\n", "order",
              "invert", "solve", "factor", "eigen");
  double prev[4] = {0, 0, 0, 0};
  int prevN = 0;
  for (int n : sizes) {
    KernelSet k(n);
    const int c = smoke ? 1 : (n <= 200 ? 10 : n <= 400 ? 3 : 1);
    const double t[4] = {kernelMicros([&] { k.invert(); }, c, 0), kernelMicros([&] { k.solve(); }, c, 0),
                         kernelMicros([&] { k.factor(); }, c, 0), kernelMicros([&] { k.eigen(); }, c, 0)};
    std::printf("%-10d", n);
    for (int q = 0; q < 4; ++q) {
      std::printf(" %12.0f", t[q]);
      if (prevN) std::printf(" (%.2f)", std::log(t[q] / prev[q]) / std::log(double(n) / prevN));
      prev[q] = t[q];
    }
    std::printf("\n");
    prevN = n;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
