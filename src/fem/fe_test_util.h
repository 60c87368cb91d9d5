// Test helpers of the finite-element modules: a bare session whose model
// block is filled directly, and small dense linear algebra in double for
// checking element matrices against closed forms.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "core/platform.h"
#include "core/session.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"

namespace velor::fetest {

// A temporary directory, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/velor_fem_XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A session without files: the block in slot 3 is written directly.
struct BareModel {
  std::istringstream in;
  FixedClock clock;
  NoShell shell;
  HeadlessConsole con{in, nullptr};
  Session s{con, clock, shell};
  FeModel m{s};

  explicit BareModel(int space = 2) { s.fe.ndspace() = static_cast<int16_t>(space); }

  // Opens a library file in a temporary directory (for the model store).
  TempDir dir;
  bool openLibrary() { return !dir.path.empty() && s.lib.file.open(dir.path + "/t.mlb"); }

  int node(int number, float x, float y = 0, float z = 0) {
    EXPECT_EQ(findNodepoint(s, number), 0);
    int n = s.fe.foundNode;
    m.nodeDefCount(n) = 1;
    m.nodeXYZ(1, n) = x;
    m.nodeXYZ(2, n) = y;
    m.nodeXYZ(3, n) = z;
    return n;
  }
  int material(int number, float E, float D = 0, float G = 0) {
    EXPECT_EQ(findMaterial(s, number), 0);
    int i = s.fe.foundMat;
    m.matDefCount(i) = 1;
    m.matProp(1, i) = E;
    m.matProp(3, i) = D;
    m.matProp(5, i) = G;
    return i;
  }
  // Area, Jx, Iy, Iz in table order.
  int geo(int number, float area, float jx = 0, float iy = 0, float iz = 0) {
    EXPECT_EQ(findGeoProperty(s, number), 0);
    int i = s.fe.foundGeo;
    m.geoDefCount(i) = 1;
    m.geoProp(1, i) = area;
    m.geoProp(2, i) = jx;
    m.geoProp(3, i) = iy;
    m.geoProp(4, i) = iz;
    return i;
  }
  int element(int number, int type, int mat, int geo, std::initializer_list<int> nodes) {
    EXPECT_EQ(findElement(s, number), 0);
    int e = s.fe.foundElem;
    m.elemType(e) = static_cast<int8_t>(type);
    m.elemMat(e) = static_cast<int8_t>(mat);
    m.elemGeo(e) = static_cast<int8_t>(geo);
    int p = 1;
    for (int n : nodes) m.elemNode(p++, e) = static_cast<int8_t>(n);
    return e;
  }
  std::vector<int> errors() const {
    std::vector<int> v;
    for (int k = 1; k <= s.ctl.nErrors; ++k) v.push_back(s.ctl.errCodes[k]);
    return v;
  }
};

// A dense matrix in double, 1-based.
struct Mat {
  int n = 0, c = 0;
  std::vector<double> v;
  Mat(int rows, int cols) : n(rows), c(cols), v(static_cast<size_t>(rows * cols), 0.0) {}
  double& operator()(int i, int j) { return v[static_cast<size_t>((j - 1) * n + (i - 1))]; }
  double operator()(int i, int j) const { return v[static_cast<size_t>((j - 1) * n + (i - 1))]; }
};

// The leading order x order part of EK.
inline Mat ekOf(const ElementMatrices& em) {
  Mat k(em.order, em.order);
  for (int j = 1; j <= em.order; ++j)
    for (int i = 1; i <= em.order; ++i) k(i, j) = em.ek(i, j);
  return k;
}

inline double maxAbs(const Mat& a) {
  double m = 0;
  for (double x : a.v) m = std::max(m, std::fabs(x));
  return m;
}

inline Mat mul(const Mat& a, const Mat& b) {
  Mat r(a.n, b.c);
  for (int i = 1; i <= a.n; ++i)
    for (int j = 1; j <= b.c; ++j) {
      double s = 0;
      for (int k = 1; k <= a.c; ++k) s += a(i, k) * b(k, j);
      r(i, j) = s;
    }
  return r;
}

inline Mat transpose(const Mat& a) {
  Mat r(a.c, a.n);
  for (int i = 1; i <= a.n; ++i)
    for (int j = 1; j <= a.c; ++j) r(j, i) = a(i, j);
  return r;
}

// Numerical rank with a tolerance relative to the largest entry.
inline int rankOf(Mat a, double rel = 1e-5) {
  const double tol = rel * std::max(maxAbs(a), 1e-300);
  int rank = 0;
  std::vector<bool> used(static_cast<size_t>(a.n + 1), false);
  for (int j = 1; j <= a.c; ++j) {
    int piv = 0;
    double best = tol;
    for (int i = 1; i <= a.n; ++i)
      if (!used[static_cast<size_t>(i)] && std::fabs(a(i, j)) > best) best = std::fabs(a(i, j)), piv = i;
    if (piv == 0) continue;
    used[static_cast<size_t>(piv)] = true;
    ++rank;
    for (int i = 1; i <= a.n; ++i) {
      if (i == piv) continue;
      double f = a(i, j) / a(piv, j);
      for (int k = j; k <= a.c; ++k) a(i, k) -= f * a(piv, k);
    }
  }
  return rank;
}

inline void expectSymmetric(const Mat& k, double rel = 1e-6) {
  const double tol = rel * std::max(maxAbs(k), 1e-30);
  for (int i = 1; i <= k.n; ++i)
    for (int j = 1; j < i; ++j) EXPECT_NEAR(k(i, j), k(j, i), tol) << "(" << i << "," << j << ")";
}

// Rigid-body motion of one node: translation t and small rotation w, given
// as the node's DOF values for a DOF mask (0x40 dx .. 0x02 rz).
inline std::vector<double> nodeMotion(uint8_t mask, const double t[3], const double w[3], const double r[3]) {
  const double u[7] = {0,
                       t[0] + w[1] * r[2] - w[2] * r[1],
                       t[1] + w[2] * r[0] - w[0] * r[2],
                       t[2] + w[0] * r[1] - w[1] * r[0],
                       w[0], w[1], w[2]};
  std::vector<double> v;
  for (int d = 1; d <= 6; ++d)
    if (mask & (0x80 >> d)) v.push_back(u[d]);
  return v;
}

}  // namespace velor::fetest
