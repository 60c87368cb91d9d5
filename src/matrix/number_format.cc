#include "matrix/number_format.h"

#include <cmath>

#include "core/control.h"

namespace velor {

namespace {
// 10^e for any integer e, exact for the small exponents the chooser uses;
// repeated multiplication by 0.1 would drift across the decision bounds.
double power10(int e) {
  double p = 1.0;
  for (int k = 0; k < e; ++k) p *= 10.0;
  for (int k = 0; k < -e; ++k) p /= 10.0;
  return p;
}
}  // namespace

NumberFormat chooseNumberFormat(std::span<const float> values, int width) {
  NumberFormat r;
  int d = width - 3;
  double b = 0.0;
  for (float v : values) b = std::max(b, std::fabs(static_cast<double>(v)));
  const double t = 0.1 * b;
  if (!(t > kTiny)) {
    // Everything is (next to) zero.  A negative zero still prints its sign,
    // which would fill the field and join it to the value before.
    for (float v : values)
      if (std::signbit(v) && d > 1) {
        --d;
        break;
      }
    r.decimals = d;
    return r;
  }

  // A sign costs one column, but only for a value large enough to matter.
  bool sign = false;
  for (float v : values) {
    if (v < 0.0f && std::fabs(static_cast<double>(v)) > t) {
      sign = true;
      d = width - 4;
      break;
    }
  }

  int limitExp = d;
  if (b > power10(limitExp)) {
    r.decimals = d;
    r.verdict = NumberFormat::kExponent;
    return r;
  }

  const int available = sign ? width - 3 : width - 2;
  if (b < 1.0) {
    d = available;
  } else {
    d = 0;
    for (int k = 0; k < available && power10(limitExp) > b; ++k) {
      --limitExp;
      ++d;
    }
  }

  const double significant = power10(-(d - 2));
  const double negligible = 0.001 * significant;
  int n1 = 0, n2 = 0;
  for (float v : values) {
    const double m = std::fabs(static_cast<double>(v));
    if (m > negligible) {
      ++n1;
      if (m > significant) ++n2;
    }
  }

  r.decimals = d;
  if (d < 1)
    r.verdict = NumberFormat::kExponent;
  else if (n1 == 0)
    // Every value would print as zero although the largest is not zero (a
    // matrix of values like 1.0E-9): only the exponent form shows them.
    r.verdict = NumberFormat::kExponent;
  else if (2 * n2 < n1)
    r.verdict = NumberFormat::kExponent;
  else
    r.verdict = NumberFormat::kFixed;
  // Below 1 the leading zero fills the column a larger value leaves blank,
  // so fields of w characters would run together ("0.26785710.0714286"):
  // one decimal fewer keeps a blank before every value.
  if (r.verdict == NumberFormat::kFixed && b < 1.0 && r.decimals > 1) --r.decimals;
  return r;
}

}  // namespace velor
