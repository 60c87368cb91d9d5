// Small dense helpers shared by the solver kernel tests: matrices are given
// row by row for readability and stored column by column like the library.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

namespace velor::testmat {

struct Dense {
  int rows = 0, cols = 0;
  std::vector<float> v;  // column-major
  float& operator()(int i, int j) { return v[(j - 1) * rows + (i - 1)]; }
  float operator()(int i, int j) const { return v[(j - 1) * rows + (i - 1)]; }
};

inline Dense fromRows(std::initializer_list<std::initializer_list<double>> rows) {
  Dense d;
  d.rows = static_cast<int>(rows.size());
  d.cols = static_cast<int>(rows.begin()->size());
  d.v.assign(d.rows * d.cols, 0.0f);
  int i = 1;
  for (auto& r : rows) {
    int j = 1;
    for (double x : r) d(i, j++) = static_cast<float>(x);
    ++i;
  }
  return d;
}

inline Dense zeros(int r, int c) {
  Dense d;
  d.rows = r;
  d.cols = c;
  d.v.assign(r * c, 0.0f);
  return d;
}

inline Dense hilbert(int n) {
  Dense d = zeros(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) d(i, j) = static_cast<float>(1.0 / (i + j - 1));
  return d;
}

// Frobenius norm.
inline double norm(const Dense& a) {
  double s = 0;
  for (float x : a.v) s += double(x) * x;
  return std::sqrt(s);
}

// ||A*X - B|| / (||A|| * ||X||), products in double.
inline double relativeResidual(const Dense& a, const Dense& x, const Dense& b) {
  double s = 0;
  for (int c = 1; c <= b.cols; ++c)
    for (int i = 1; i <= a.rows; ++i) {
      double r = -double(b(i, c));
      for (int k = 1; k <= a.cols; ++k) r += double(a(i, k)) * x(k, c);
      s += r * r;
    }
  return std::sqrt(s) / (norm(a) * norm(x));
}

}  // namespace velor::testmat
